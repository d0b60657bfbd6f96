// Opening files and help topics, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/shell.h"

XR_EVAL_FUNCTIONS(shell) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_EXECUTE", [](Args& a) { return Value(XR_EXECUTE(a.text(1), a.text(2))); });
  define("XR_DISPLAYHELPTOPIC", [](Args& a) { XR_DISPLAYHELPTOPIC(a.text(1), a(2), a(3)); });
}
