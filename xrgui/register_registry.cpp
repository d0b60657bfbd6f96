// Registry access, callable by name from action texts. Root keys are the
// platform's numbers (HKEY_CURRENT_USER is 2147483649).
#include "platform/eval/eval.h"
#include "xrgui/registry.h"

XR_EVAL_FUNCTIONS(registry) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_GETREG", [](Args& a) { return Value(XR_GETREG(a(1), a.text(2), a.text(3))); });
  define("XR_SETREG", [](Args& a) { XR_SETREG(a(1), a.text(2), a.text(3), a(4)); });
  define("XR_DELREGKEY", [](Args& a) { XR_DELREGKEY(a(1), a.text(2), a.text(3)); });
  define("XR_DELREGVAL", [](Args& a) { XR_DELREGVAL(a(1), a.text(2), a.text(3)); });
  define("XR_ISNT", [](Args&) { return Value(XR_ISNT()); });
  define("XR_NT_ADMINISTRATOR", [](Args&) { return Value(XR_NT_ADMINISTRATOR()); });
}
