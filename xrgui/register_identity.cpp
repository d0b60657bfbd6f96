// The build identity check, callable by name from action texts. The base
// list is an array of {identity text, description} pairs, the exclude list
// an array of identity texts.
#include "platform/eval/eval.h"
#include "xrgui/identity.h"

XR_EVAL_FUNCTIONS(identity) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_COMPILERVERSION", [](Args&) { return Value(XR_COMPILERVERSION()); });
  define("XR_TOOLKITVERSION", [](Args&) { return Value(XR_TOOLKITVERSION()); });
  define("XR_MINIGUITYPE", [](Args&) { return Value(XR_MINIGUITYPE()); });
  define("XR_CHECKCOMPILER", [](Args& a) {
    std::vector<BaseVersion> base;
    std::vector<std::string> exclude;
    if (a.given(1)) {
      if (!a(1).is_array()) a.fail(1, "array expected");
      for (const Value& e : a(1).items()) {
        if (!e.is_array() || e.items().empty() || !e.items()[0].is_text())
          a.fail(1, "each entry must be {identity, description}");
        base.push_back({e.items()[0].as_text(),
                        e.items().size() > 1 && e.items()[1].is_text() ? e.items()[1].as_text() : ""});
      }
    }
    if (a.given(2)) {
      if (!a(2).is_array()) a.fail(2, "array expected");
      for (const Value& e : a(2).items()) {
        if (!e.is_text()) a.fail(2, "identity texts expected");
        exclude.push_back(e.as_text());
      }
    }
    return Value(XR_CHECKCOMPILER(base, exclude, a.text(3)));
  });
}
