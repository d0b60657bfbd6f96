// Value formatting and conversions, callable by name from action texts.
#include <optional>

#include "platform/eval/eval.h"
#include "xrlib/values.h"

namespace {

using xr::Value;
using xr::eval::Args;

Value whole(double n) { return Value::number(n); }

// A width or a number of decimals: the length of the text built from it is
// bounded as REPLICATE's is, and a very negative one counts as none.
std::optional<int> opt_length(const Args& a, std::size_t n) {
  if (!a.given(n)) return std::nullopt;
  const long v = a.length(n);
  return static_cast<int>(v < -1 ? -1 : v);
}

}  // namespace

XR_EVAL_FUNCTIONS(values) {
  using namespace xr;
  using eval::define;
  define("XR_TODOSTR", [](Args& a) { return Value(XR_TODOSTR(a(1))); });
  define("XR_STRCERO", [](Args& a) {
    if (!a(1).is_number()) a.fail(1, "number expected");
    return Value(XR_STRCERO(a(1), opt_length(a, 2), opt_length(a, 3)));
  });
  define("XR_UPPER", [](Args& a) { return XR_UPPER(a(1)); });
  define("XR_LOWER", [](Args& a) { return Value(XR_LOWER(a.text(1))); });
  define("XR_STRTRAN", [](Args& a) {
    const std::optional<std::string> text = a.opt_text(1);
    return Value(XR_STRTRAN(text ? std::optional<std::string_view>(*text) : std::nullopt,
                            a.text(2), a.text(3), a.integer(4), a.integer(5)));
  });
  define("XR_CENTER", [](Args& a) { return Value(XR_CENTER(a.length(1), a.text(2))); });
  // (80 - length) / 2 is a quotient: it is shown with two decimals.
  define("XR_POSCENTER", [](Args& a) { return Value::number(XR_POSCENTER(a.text(1)), 2); });
  define("XR_MENOSCERO", [](Args& a) {
    const double n = a.number(1);
    return Value::number(XR_MENOSCERO(n), a(1).decimals());
  });
  define("XR_C2H", [](Args& a) { return Value(XR_C2H(a.text(1))); });
  define("XR_C2B", [](Args& a) { return Value(XR_C2B(a.text(1))); });
  define("XR_C2BV", [](Args& a) {
    std::vector<Value> bits;
    for (int b : XR_C2BV(a.text(1))) bits.push_back(Value(b));
    return Value::array(std::move(bits));
  });
  define("XR_BIT", [](Args& a) {
    const Value& list = a(1);
    if (!list.is_array()) a.fail(1, "array expected");
    std::vector<int> bits;
    for (const Value& v : list.items()) bits.push_back(static_cast<int>(v.as_number()));
    return whole(XR_BIT(bits, static_cast<int>(a.integer(2))));
  });
  define("XR_SYNCHSAFE",
         [](Args& a) { return whole(static_cast<double>(XR_SYNCHSAFE(a.text(1)))); });
  define("XR_D2H", [](Args& a) { return Value(XR_D2H(a.number(1))); });
  define("XR_H2D", [](Args& a) { return whole(XR_H2D(a.text(1))); });
  define("XR_B2D", [](Args& a) { return whole(XR_B2D(a.text(1))); });
}
