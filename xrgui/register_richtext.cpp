// Rich text conversions, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/richtext.h"

XR_EVAL_FUNCTIONS(richtext) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_RTF2TXT", [](Args& a) { return Value::long_text(XR_RTF2TXT(a.text(1))); });
  define("XR_RTF2RTF", [](Args& a) { return Value::long_text(XR_RTF2RTF(a.text(1))); });
  define("XR_TXT2RTF", [](Args& a) { return Value::long_text(XR_TXT2RTF(a.text(1))); });
}
