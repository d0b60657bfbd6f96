// Rich text conversions, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrgui/richtext.h"

XR_EVAL_FUNCTIONS(richtext) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_RTF2TXT", [](Args& a) { return Value::long_text(XR_RTF2TXT(a.text(1))); });
  define("XR_RTF2RTF", [](Args& a) { return Value::long_text(XR_RTF2RTF(a.text(1))); });
  define("XR_GETRICHEDITVALUE",
         [](Args& a) { return Value::long_text(XR_GETRICHEDITVALUE(a.text(1), a.text(2), a.text(3))); });
  define("XR_GETRTFCLIPBOARD", [](Args&) { return Value::long_text(XR_GETRTFCLIPBOARD()); });
  define("XR_GETRTFCLIPBOARDPASTE", [](Args& a) { XR_GETRTFCLIPBOARDPASTE(a.integer(1)); });
  define("PASTERTF", [](Args& a) { PASTERTF(a.integer(1)); });
  define("STREAMOUT", [](Args& a) { STREAMOUT(a.integer(1), a.text(2), static_cast<int>(a.integer(3))); });
  define("COPYTOCLIPBOARD", [](Args& a) { COPYTOCLIPBOARD(a.text(1)); });
  define("COPYRTFTOCLIPBOARD", [](Args& a) { COPYRTFTOCLIPBOARD(a.text(1)); });
  define("XR_RTF2MEMOPOS", [](Args& a) {
    return Value(static_cast<long long>(XR_RTF2MEMOPOS(a.text(1), a.integer(2))));
  });
  define("XR_TXT2RTF", [](Args& a) { return Value::long_text(XR_TXT2RTF(a.text(1))); });
}
