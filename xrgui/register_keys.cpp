// Key capture, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/keys.h"

XR_EVAL_FUNCTIONS(keys) {
  using namespace xr;
  using eval::Args;
  eval::define("XR_SETKEY", [](Args& a) { XR_SETKEY(a(1), a(2), a(3)); });
  eval::define("XR_SETALLKEY",
               [](Args& a) { XR_SETALLKEY(a(1), a(2), a.text(3), a.text(4)); });
  eval::define("XRASETALLKEY", [](Args& a) { XRASETALLKEY(a.text(1), a.text(2), a.text(3)); });
  eval::define("XR_RELALLKEY", [](Args& a) { XR_RELALLKEY(a(1), a(2)); });
  eval::define("XR_ISESCDEFINED", [](Args& a) { return Value(XR_ISESCDEFINED(a(1))); });
}
