// The log, callable by name from action texts. An entry written from an
// action text names the evaluator as its routine.
#include <optional>

#include "platform/eval/eval.h"
#include "xrlib/log.h"

namespace {

using xr::Value;
using xr::eval::Args;

std::optional<int> opt_int(const Args& a, std::size_t n) {
  if (!a.given(n)) return std::nullopt;
  return static_cast<int>(a.integer(n));
}

}  // namespace

XR_EVAL_FUNCTIONS(log) {
  using namespace xr;
  using eval::define;
  define("XR_LOG", [](Args& a) {
    Frame frame("XREVAL");
    return Value(XR_LOG(a(1), a.logical(2, true), a.logical(3, false)));
  });
  define("XR_LOGAUXILIAR", [](Args& a) {
    return Value::number(XR_LOGAUXILIAR(a.text(1), static_cast<int>(a.integer(2))));
  });
  define("XR_LOGSTACKNUM", [](Args&) {
    Frame frame("XREVAL");
    return Value::number(XR_LOGSTACKNUM());
  });
  define("XR_LOGSTACKCHAR", [](Args&) {
    Frame frame("XREVAL");
    std::vector<Value> list;
    for (std::string& e : XR_LOGSTACKCHAR()) list.push_back(Value(std::move(e)));
    return Value::array(std::move(list));
  });
  define("XR_LOGTODOSTR", [](Args& a) { return Value(XR_LOGTODOSTR(a(1))); });
  define("XR_LOGSTRCERO", [](Args& a) {
    if (!a(1).is_number()) a.fail(1, "number expected");
    return Value(XR_LOGSTRCERO(a(1), opt_int(a, 2), opt_int(a, 3)));
  });
}
