// Word functions, callable by name from action texts.
#include "platform/eval/eval.h"
#include "xrlib/words.h"

namespace {

using xr::Value;
using xr::eval::Args;

Value count(long n) { return Value::number(static_cast<double>(n)); }

}  // namespace

XR_EVAL_FUNCTIONS(words) {
  using namespace xr;
  using eval::define;
  define("XR_WORDS", [](Args& a) { return count(XR_WORDS(a.text(1))); });
  define("XR_WORD", [](Args& a) { return Value(XR_WORD(a.text(1), a.integer(2, 1))); });
  define("XR_WORDIND", [](Args& a) { return count(XR_WORDIND(a.text(1), a.integer(2))); });
  define("XR_WORDSUBSTR", [](Args& a) { return Value(XR_WORDSUBSTR(a.text(1), a.integer(2))); });
  define("XR_WORDDEL", [](Args& a) { return Value(XR_WORDDEL(a.text(1), a.integer(2))); });
  define("XR_WORDINS",
         [](Args& a) { return Value(XR_WORDINS(a.text(1), a.text(2), a.integer(3))); });
  define("XR_WORDPOS", [](Args& a) { return count(XR_WORDPOS(a.text(1), a.text(2))); });
  define("XR_WORDSTRPOS", [](Args& a) { return count(XR_WORDSTRPOS(a.text(1), a.text(2))); });
}
