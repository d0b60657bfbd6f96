// Permutations, call-stack lists and small helpers, callable by name from
// action texts. Entries of the stack lists name the evaluator as the routine
// that runs the action text.
#include <cmath>

#include "platform/eval/eval.h"
#include "xrlib/log.h"
#include "xrlib/misc.h"

XR_EVAL_FUNCTIONS(misc) {
  using namespace xr;
  using eval::Args;
  using eval::define;
  define("XR_COMBINATORIA", [](Args& a) {
    Value* table = a.ref(2);
    if (!table) a.fail(2, "the table must be passed by reference (@name)");
    if (!XR_COMBINATORIA(a.text(1), *table, a.integer(3, 1), a.integer(4, 1)))
      a.fail(2, "the table lacks the rows or columns of the orderings");
  });
  define("XR_FACTORIAL", [](Args& a) {
    const double f = XR_FACTORIAL(a.number(1));
    if (f < 0) a.fail(1, "a whole number of 0 or more expected");
    return Value::number(f);
  });
  define("XR_STACKLIST", [](Args&) {
    Frame frame("XREVAL");
    return Value(XR_STACKLIST());
  });
  define("XR_STACKLISTARRAY", [](Args&) {
    Frame frame("XREVAL");
    std::vector<Value> list;
    for (std::string& e : XR_STACKLISTARRAY()) list.push_back(Value(std::move(e)));
    return Value::array(std::move(list));
  });
  define("XR_STACK", [](Args&) {
    Frame frame("XREVAL");
    return Value(XR_STACK());
  });
  define("XR_ISINTERNET", [](Args&) { return Value(XR_ISINTERNET()); });
  define("XR_ISDLLACCESS", [](Args& a) { return Value(XR_ISDLLACCESS(a.text(1))); });
  define("XR_ABEND", [](Args&) { return Value(XR_ABEND()); });
  define("XR_DEBUG", [](Args& a) { XR_DEBUG(a.logical(1)); });
  define("XR_RAND", [](Args& a) { return Value::number(XR_RAND(a.number(1))); });
}
