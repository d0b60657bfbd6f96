#include "xrgui/mgindex.h"

#include <cstdio>

#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/tables.h"

namespace xr {
namespace {

namespace tb = xr::table;
namespace tk = xr::toolkit;

constexpr const char* kWindow = "XR_MGIndexMenu";

void set_caption(const char* control, const std::string& text) {
  if (tk::Control* c = tk::find_control(kWindow, control)) c->caption = text;
}

tk::Control label(const char* name, int col, int row, int width, const std::string& text, tk::Rgb color) {
  tk::Control c;
  c.name = name;
  c.kind = tk::ControlKind::Label;
  c.col = col, c.row = row, c.width = width, c.height = 20;
  c.font = {"Courier New", 10};
  c.font_color = color;
  c.caption = text;
  return c;
}

std::uint32_t g_record = 0;  // the record the engine reports while it indexes

}  // namespace

long& INCREMENTO() {
  static long step = 1;
  return step;
}

MeterTexts XRMGMETER(std::uint32_t record, double total) {
  MeterTexts m;
  m.percent = total > 0 ? static_cast<int>(static_cast<double>(record) / total * 100) : 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%10u", record);
  m.record = buf;
  std::snprintf(buf, sizeof buf, "%9.2f%%", static_cast<double>(m.percent));
  m.percentage = buf;
  return m;
}

bool XR_MGINDEX_INDEXMETER(double total, const std::string& index) {
  const std::uint32_t r = g_record ? g_record : tb::session().recno();
  const MeterTexts m = XRMGMETER(r, total);
  if (tk::Control* bar = tk::find_control(kWindow, "PProgressIndex")) bar->value = m.percent;
  set_caption("TInxNombre", index);
  set_caption("TRegistro", m.record);
  set_caption("TPorcentaje", m.percentage);
  tk::trace_event("meter bar=" + std::to_string(m.percent) + " TInxNombre=\"" + index + "\" TRegistro=\"" +
                  m.record + "\" TPorcentaje=\"" + m.percentage + "\"");
  return true;
}

void XR_MGINDEX_CREACION(const std::string& table, const std::string& key, const std::string& index, bool pack) {
  tb::Session& s = tb::session();
  if (XR_DBUSEAREA(Value(true), Value(), Value(table), Value(), Value(false), Value(false))) {
    const std::uint32_t count = s.record_count();
    if (count > 100) INCREMENTO() = static_cast<long>(count / 100);
    if (pack) {
      set_caption("LOpcionPack", "Opcion PACK: SI");
      s.pack();
    } else {
      set_caption("LOpcionPack", "Opcion PACK: NO");
    }
    const double total = s.record_count();
    s.create_index(index, key,
                   [&](std::uint32_t record) {
                     g_record = record;
                     const bool go_on = XR_MGINDEX_INDEXMETER(total, index);
                     g_record = 0;
                     return go_on;
                   },
                   static_cast<std::uint32_t>(INCREMENTO()));
    s.close();
  }
  tk::release_window(kWindow);
}

void XR_MGINDEX(const std::string& table, const std::string& key, const std::string& index, const Value& option) {
  std::string o = option.is_text() ? option.as_text() : std::string();
  for (char& c : o)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const bool pack = !o.empty() && o == "PACK";
  INCREMENTO() = 1;
  tk::WindowSpec spec;
  spec.name = kWindow;
  spec.kind = tk::WindowKind::Modal;
  spec.title = " Creando Indices ";
  spec.width = 330, spec.height = 150;
  spec.center = true;
  spec.on_start = [=] { XR_MGINDEX_CREACION(table, key, index, pack); };
  tk::define_window(spec);
  const tk::Rgb blue{0, 0, 255}, red{255, 0, 0};
  tk::define_control(kWindow, label("LOpcionPack", 10, 10, 400, "Opcion PACK: NO", blue));
  tk::Control bar;
  bar.name = "PProgressIndex";
  bar.kind = tk::ControlKind::ProgressBar;
  bar.col = 10, bar.row = 30, bar.width = 300, bar.height = 15;
  bar.range_min = 0, bar.range_max = 100;
  tk::define_control(kWindow, bar);
  const std::string zero = "         0";
  tk::define_control(kWindow, label("LInxNombre", 10, 50, 100, "Indexando", blue));
  tk::define_control(kWindow, label("TInxNombre", 100, 50, 100, zero, red));
  tk::define_control(kWindow, label("LRegistro", 10, 70, 110, "Registro N\xb0:", red));
  tk::define_control(kWindow, label("TRegistro", 120, 70, 100, zero, red));
  tk::define_control(kWindow, label("LPorcentaje", 10, 90, 120, "Generado el ->", red));
  tk::define_control(kWindow, label("TPorcentaje", 120, 90, 100, zero, red));
  tk::activate(kWindow);
}

}  // namespace xr
