// Settings, parameter strings and named variables, callable by name from
// action texts.
#include "platform/eval/eval.h"
#include "xrlib/settings.h"

XR_EVAL_FUNCTIONS(settings) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_SETUP", [](Args&) { return Value(XR_SETUP()); });
  define("XR_PARSER", [](Args& a) {
    std::optional<Value> prefix, options;
    if (a.count() >= 1) prefix = a(1);
    if (a.count() >= 2) options = a(2);
    return Value::number(static_cast<double>(XR_PARSER(prefix, options)));
  });
  // A name that is not a text names no variable.
  define("XR_ISVAR", [](Args& a) { return Value(a(1).is_text() && XR_ISVAR(a(1).as_text())); });
  define("XR_ISVARDEFINED",
         [](Args& a) { return Value(a(1).is_text() && XR_ISVARDEFINED(a(1).as_text())); });
  define("XR_VARTYPE", [](Args& a) {
    return Value(a(1).is_text() ? XR_VARTYPE(a(1).as_text()) : std::string());
  });
}
