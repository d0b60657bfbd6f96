// The grid, the option window, choices and menus, callable by name.
#include "platform/eval/eval.h"
#include "xrgui/grid.h"
#include "xrgui/option.h"

namespace {

using xr::Value;
using xr::eval::Args;

std::optional<xr::toolkit::Rgb> colour(Args& a, std::size_t n) {
  const Value& v = a(n);
  if (v.is_absent()) return std::nullopt;
  if (!v.is_array() || v.items().size() != 3) a.fail(n, "a colour {red, green, blue} expected");
  for (const Value& c : v.items())
    if (!c.is_number()) a.fail(n, "a colour {red, green, blue} expected");
  return xr::toolkit::Rgb{static_cast<int>(v.items()[0].as_number()),
                          static_cast<int>(v.items()[1].as_number()),
                          static_cast<int>(v.items()[2].as_number())};
}

std::vector<std::string> texts(Args& a, std::size_t n) {
  const Value& v = a(n);
  std::vector<std::string> out;
  if (v.is_absent()) return out;
  if (!v.is_array()) a.fail(n, "a list of texts expected");
  for (const Value& item : v.items()) {
    if (!item.is_text()) a.fail(n, "a list of texts expected");
    out.push_back(item.as_text());
  }
  return out;
}

Value num(double d) { return Value::number(d, d == static_cast<long long>(d) ? 0 : 2); }

}  // namespace

XR_EVAL_FUNCTIONS(option) {
  using namespace xr;
  eval::define("XR_OPCION", [](Args& a) {
    OpcionArgs o;
    o.text = a.text(1);
    o.choices = a.text(2);
    o.row = a.number(3, 0);
    o.deflt = a.text(4);
    o.title = a.opt_text(5);
    o.help = a.text(6);
    o.style = a.opt_text(7);
    o.close_key = static_cast<int>(a.integer(8, -1));
    o.wait = a.logical(9, true);
    o.title_back = colour(a, 10);
    o.title_fore = colour(a, 11);
    o.msg_back = colour(a, 12);
    o.msg_fore = colour(a, 13);
    return Value(XR_OPCION(o));
  });
  eval::define("XRIOPCION", [](Args& a) { XRIOPCION(a.logical(1, true)); });
  eval::define("XRROPCION", [](Args& a) { XRROPCION(static_cast<int>(a.integer(1))); });
  eval::define("XR_ACHOICE", [](Args& a) {
    return Value(XR_ACHOICE(texts(a, 1), static_cast<int>(a.integer(2, 0)),
                            a.text(3, "Please, select")));
  });
  eval::define("XR_MGMENU", [](Args& a) {
    return Value(XR_MGMENU(a.number(1), a.number(2), a.number(3), a.number(4), texts(a, 5)));
  });
  eval::define("XR_MENU", [](Args& a) {
    return Value(XR_MENU(a.number(1), a.number(2), a.number(3), a.number(4), texts(a, 5)));
  });
  eval::define("XR_MENUELECCION", [](Args& a) { XR_MENUELECCION(a.logical(1, false)); });
  eval::define("XR_SEGURO", [](Args& a) {
    return Value(XR_SEGURO(a.text(1), a.number(2, 0), a.text(3)));
  });
  eval::define("XR_CARTEL", [](Args& a) { return Value(XR_CARTEL(a.text(1), a.number(2, 10))); });
  eval::define("XR_TOTCOL", [](Args&) { return Value(XR_TOTCOL()); });
  eval::define("XR_TOTFIL", [](Args&) { return Value(XR_TOTFIL()); });
  eval::define("XR_PANCHO", [](Args& a) { return num(XR_PANCHO(a.number(1))); });
  eval::define("XR_PCOL", [](Args& a) { return num(XR_PCOL(a.number(1))); });
  eval::define("XR_PALTO", [](Args& a) { return num(XR_PALTO(a.number(1))); });
  eval::define("XR_PFIL", [](Args& a) { return num(XR_PFIL(a.number(1))); });
  eval::define("XR_COLS", [](Args& a) { return num(XR_COLS(a.number(1))); });
  eval::define("XR_FILS", [](Args& a) { return num(XR_FILS(a.number(1))); });
  eval::define("XR_LCOL", [](Args& a) { return num(XR_LCOL(a.number(1))); });
  eval::define("XR_RCOL", [](Args& a) { return num(XR_RCOL(a.number(1))); });
  eval::define("XR_TFIL", [](Args& a) { return num(XR_TFIL(a.number(1))); });
  eval::define("XR_BFIL", [](Args& a) { return num(XR_BFIL(a.number(1))); });
  eval::define("XR_WFONT", [](Args& a) { return num(XR_WFONT(a.number(1))); });
  eval::define("XR_PORWINDOWANCHO",
               [](Args& a) { return num(XR_PORWINDOWANCHO(a.text(1), a.number(2))); });
  eval::define("XR_PORWINDOWALTO",
               [](Args& a) { return num(XR_PORWINDOWALTO(a.text(1), a.number(2))); });
}
