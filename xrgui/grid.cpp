#include "xrgui/grid.h"

#include <optional>

#include "platform/eval/eval.h"
#include "platform/toolkit/toolkit.h"

namespace xr {
namespace {

bool subwin() {
  const Value* v = eval::variables().find("XR_SUBWIN");
  return v && v->is_logical() && v->as_logical();
}

double number_var(std::string_view name) {
  const Value* v = eval::variables().find(name);
  return v && v->is_number() ? v->as_number() : 0;
}

}  // namespace

double XRGRIDSETTING(std::string_view name) {
  const Value* v = eval::variables().find(name);
  if (v && v->is_number()) return v->as_number();
  const std::string n = eval::upper_name(name);
  if (n == "XR_WANCHO") return toolkit::work_area_width();
  if (n == "XR_WALTO") return toolkit::work_area_height();
  if (n == "XR_WLIENZO") return XRGRIDSETTING("XR_WANCHO");
  return 0;
}

int XR_TOTCOL() { return 80; }
int XR_TOTFIL() { return 25; }
double XR_PANCHO(double p) { return XRGRIDSETTING("XR_WANCHO") * p / 100; }
double XR_PCOL(double p) { return XR_PANCHO(p); }
double XR_PALTO(double p) { return XRGRIDSETTING("XR_WALTO") * p / 100; }
double XR_PFIL(double p) { return XR_PALTO(p); }
double XR_COLS(double n) { return XR_PANCHO(n * 100 / 80); }
double XR_FILS(double n) { return XR_PALTO(n * 100 / 25); }
double XR_LCOL(double c) { return XR_COLS(c) - (subwin() ? number_var("XR_COLDES") : 0); }
double XR_RCOL(double c) { return XR_LCOL(c + 1); }
double XR_TFIL(double r) { return XR_FILS(r) - (subwin() ? number_var("XR_FILDES") : 0); }
double XR_BFIL(double r) { return XR_TFIL(r + 1); }
double XR_WFONT(double s) { return XRGRIDSETTING("XR_WLIENZO") * s / 640; }

double XR_PORWINDOWANCHO(std::string_view window, double p) {
  return toolkit::window(window).width() * p / 100;
}

double XR_PORWINDOWALTO(std::string_view window, double p) {
  return toolkit::window(window).height() * p / 100;
}

struct XRSubWindow::Saved {
  std::optional<Value> subwin, coldes, fildes;
};

XRSubWindow::XRSubWindow(double col_offset, double row_offset) : saved_(new Saved) {
  auto& vars = eval::variables();
  auto keep = [&](const char* name, std::optional<Value>& slot) {
    if (const Value* v = vars.find(name)) slot = *v;
  };
  keep("XR_SUBWIN", saved_->subwin);
  keep("XR_COLDES", saved_->coldes);
  keep("XR_FILDES", saved_->fildes);
  vars.set("XR_SUBWIN", Value(true));
  vars.set("XR_COLDES", Value::number(col_offset));
  vars.set("XR_FILDES", Value::number(row_offset));
}

XRSubWindow::~XRSubWindow() {
  auto& vars = eval::variables();
  auto give_back = [&](const char* name, std::optional<Value>& slot) {
    if (slot)
      vars.set(name, *slot);
    else
      vars.erase(name);
  };
  give_back("XR_SUBWIN", saved_->subwin);
  give_back("XR_COLDES", saved_->coldes);
  give_back("XR_FILDES", saved_->fildes);
  delete saved_;
}

}  // namespace xr
