// The window stack and window helpers, callable by name.
#include "platform/eval/eval.h"
#include "xrgui/winstack.h"

namespace {

using xr::Value;
using xr::eval::Args;

Value& by_ref(Args& a, std::size_t n) {
  Value* v = a.ref(n);
  if (!v) a.fail(n, "must be passed by reference (@name)");
  return *v;
}

Value num(double d) { return Value::number(d, d == static_cast<long long>(d) ? 0 : 2); }

}  // namespace

XR_EVAL_FUNCTIONS(winstack) {
  using namespace xr;
  eval::define("XR_WINSTACKADD", [](Args& a) { XR_WINSTACKADD(by_ref(a, 1), a.text(2)); });
  eval::define("XR_WINSTACKDEL", [](Args& a) { XR_WINSTACKDEL(by_ref(a, 1), a.text(2)); });
  eval::define("XR_WINSTACKSTATUS",
               [](Args& a) { XR_WINSTACKSTATUS(by_ref(a, 1), a.text(2), a.text(3)); });
  eval::define("XR_WINMINIMIZEALL", [](Args& a) { return Value(XR_WINMINIMIZEALL(a(1))); });
  eval::define("XR_WINRESTOREALL", [](Args& a) { return Value(XR_WINRESTOREALL(a(1))); });
  eval::define("XR_WINHIDEALL", [](Args& a) { return Value(XR_WINHIDEALL(a(1))); });
  eval::define("XR_WINSHOWALL", [](Args& a) { return Value(XR_WINSHOWALL(a(1))); });
  eval::define("XR_MAXIMIZE", [](Args& a) {
    Value& fa = by_ref(a, 5);
    Value& fb = by_ref(a, 6);
    bool flag_a = fa.is_logical() && fa.as_logical(), flag_b = fb.is_logical() && fb.as_logical();
    const bool r = XR_MAXIMIZE(by_ref(a, 1), a.text(2), by_ref(a, 3), by_ref(a, 4), flag_a, flag_b);
    fa = Value(flag_a);
    fb = Value(flag_b);
    return Value(r);
  });
  eval::define("XR_REDRAW",
               [](Args& a) { return Value(XR_REDRAW(a.text(1), by_ref(a, 2), by_ref(a, 3))); });
  eval::define("XR_REDRAW2",
               [](Args& a) { return Value(XR_REDRAW2(a.text(1), by_ref(a, 2), by_ref(a, 3))); });
  eval::define("XR_AUTOSCROLL", [](Args& a) {
    return Value(XR_AUTOSCROLL(a.text(1), a.text(2), a.number(3)));
  });
  eval::define("XR_SETWINDOWRGN", [](Args& a) {
    return Value(XR_SETWINDOWRGN(a.text(1), a.integer(2), a.integer(3), a.integer(4),
                                 a.integer(5), a.integer(6)));
  });
  eval::define("XR_2SETWINDOWRGN", [](Args& a) {
    return Value(XR_2SETWINDOWRGN(a.integer(1), a.integer(2), a.integer(3), a.integer(4),
                                  a.integer(5), a.integer(6)));
  });
  eval::define("FLATBORDER", [](Args& a) { return Value(FLATBORDER(a.integer(1))); });
  eval::define("INTERACTIVEMOVEHANDLE", [](Args& a) { INTERACTIVEMOVEHANDLE(a.integer(1)); });
  eval::define("GETWINDOWLONG", [](Args& a) {
    return Value(static_cast<long long>(GETWINDOWLONG(a.integer(1), a.integer(2))));
  });
  eval::define("SETWINDOWPOS", [](Args& a) {
    return Value(SETWINDOWPOS(a.integer(1), a.integer(2), a.integer(3), a.integer(4),
                              a.integer(5), a.integer(6), a.integer(7)));
  });
  eval::define("GETDESKTOPREALWIDTH", [](Args&) { return Value(GETDESKTOPREALWIDTH()); });
  eval::define("GETDESKTOPREALHEIGHT", [](Args&) { return Value(GETDESKTOPREALHEIGHT()); });
  eval::define("XR_INITIALBARISOCULTA", [](Args&) { return Value(XR_INITIALBARISOCULTA()); });
  eval::define("XR_PORSCREENANCHO", [](Args& a) { return num(XR_PORSCREENANCHO(a.number(1))); });
  eval::define("XR_PORSCREENALTO", [](Args& a) { return num(XR_PORSCREENALTO(a.number(1))); });
  eval::define("XR_GETCURRENTWINDOW", [](Args&) { return Value(XR_GETCURRENTWINDOW()); });
  eval::define("XR_ISWINDOWMAINACTIVE", [](Args&) { return Value(XR_ISWINDOWMAINACTIVE()); });
  eval::define("XR_ISWINDOWMODALACTIVE", [](Args&) { return Value(XR_ISWINDOWMODALACTIVE()); });
  eval::define("XR_WINDOWNAMERANDOM",
               [](Args& a) { return Value(XR_WINDOWNAMERANDOM(a.text(1))); });
  eval::define("XR_TEMPMAINWINDOW", [](Args& a) { XR_TEMPMAINWINDOW(a.text(1)); });
  eval::define("XR_SEND_SELECTALL", [](Args& a) { XR_SEND_SELECTALL(a.text(1), a.text(2)); });
}
