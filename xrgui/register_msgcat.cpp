// The message catalogue, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/msgcat.h"

XR_EVAL_FUNCTIONS(msgcat) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_MSGUP", [](Args& a) { return Value(XR_MSGUP(a.text(1), a.text(2), a.text(3), a(4))); });
  define("XR_MSG", [](Args& a) { return XR_MSG(a(1), a(2), a(3), a(4)); });
  define("XR_MSGHELP", [](Args& a) { XR_MSGHELP(a(1), a(2)); });
  define("MSG_ERRORSEC", [](Args& a) { MSG_ERRORSEC(static_cast<int>(a.integer(1))); });
  define("MSG_ERRORVAL", [](Args& a) { MSG_ERRORVAL(a.text(1)); });
}
