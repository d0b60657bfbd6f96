// The evaluator of action texts and its store of named variables.
//
// An action text is one expression: literals, variables, `name := expr`,
// calls of registered functions by name (case-insensitive), IIF, arithmetic,
// comparisons and logic. Evaluation never throws to its caller: a text that
// cannot be parsed or run gives a Result that carries the message.
//
// Library areas make their functions callable by name from a file of their
// own (xrlib/register_<area>.cpp), so no shared list needs editing:
//
//   #include "platform/eval/eval.h"
//   #include "xrlib/words.h"
//
//   XR_EVAL_FUNCTIONS(words) {
//     using xr::eval::Args;
//     xr::eval::define("XR_WORD", [](Args& a) {
//       return xr::Value(xr::XR_WORD(a.text(1), a.integer(2, 1)));
//     });
//     xr::eval::define("XR_DOEVENTS", [](Args&) { xr::XR_DOEVENTS(); });  // no result
//   }
//
// Argument numbers are 1-based, as the library's own texts count them.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/value.h"

namespace xr::eval {

// A run error raised inside a call (a wrong argument, a missing variable);
// the evaluator turns it into the Result's message.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments of one call. An argument written `@name` refers to the
// variable itself, so the function may assign it through ref().
class Args {
 public:
  Args(std::string name, std::vector<Value> values, std::vector<Value*> refs);

  const std::string& function() const { return name_; }  // upper case
  std::size_t count() const { return values_.size(); }

  // Argument n (1-based); an absent value past the end.
  const Value& operator()(std::size_t n) const;
  // True when argument n was given and is not NIL.
  bool given(std::size_t n) const { return !(*this)(n).is_absent(); }

  // Typed access: an absent argument gives the fallback, an argument of
  // another type raises an Error naming the function and the position.
  std::string text(std::size_t n, std::string_view fallback = {}) const;
  double number(std::size_t n, double fallback = 0) const;
  long integer(std::size_t n, long fallback = 0) const;  // truncated toward zero
  // An integer that is the length of a text the function builds: above
  // kMaxBuiltText it raises the Error "...: result too long".
  long length(std::size_t n, long fallback = 0) const;
  bool logical(std::size_t n, bool fallback = false) const;
  std::optional<std::string> opt_text(std::size_t n) const;
  std::optional<double> opt_number(std::size_t n) const;
  std::optional<bool> opt_logical(std::size_t n) const;

  // The variable passed as `@name` at position n, or nullptr when the
  // argument was passed by value.
  Value* ref(std::size_t n) const;

  // Raises the Error "<FUNCTION>: argument <n>: <what>".
  [[noreturn]] void fail(std::size_t n, std::string_view what) const;

 private:
  std::string name_;
  std::vector<Value> values_;
  std::vector<Value*> refs_;
};

// A registered function. nullopt means the call gives no result (a
// procedure), which a front end shows differently from NIL.
using Function = std::function<std::optional<Value>(Args&)>;

// Registers (or replaces) a function under its name, compared in upper case.
void define_function(std::string_view name, Function fn);

// define() takes a callable that returns a Value (or anything a Value is
// made from) or returns nothing.
template <class F>
void define(std::string_view name, F fn) {
  using R = std::invoke_result_t<F&, Args&>;
  if constexpr (std::is_void_v<R>) {
    define_function(name, [fn](Args& a) mutable -> std::optional<Value> {
      fn(a);
      return std::nullopt;
    });
  } else if constexpr (std::is_same_v<R, std::optional<Value>>) {
    define_function(name, Function(std::move(fn)));
  } else {
    define_function(name, [fn](Args& a) mutable -> std::optional<Value> { return Value(fn(a)); });
  }
}

bool is_defined(std::string_view name);
// Upper-case names of every registered function, sorted.
std::vector<std::string> function_names();

// Runs a registration function while static objects are built, so a file
// that holds one is registered by being linked in.
struct Registrar {
  explicit Registrar(void (*fn)()) { fn(); }
};

#define XR_EVAL_FUNCTIONS(area)                                                    \
  static void xr_eval_functions_##area();                                          \
  [[maybe_unused]] static const ::xr::eval::Registrar xr_eval_registrar_##area(    \
      &xr_eval_functions_##area);                                                  \
  static void xr_eval_functions_##area()

// The program-wide store of named variables. Names are compared in upper
// case. Element addresses stay valid until the variable is erased.
class Variables {
 public:
  bool exists(std::string_view name) const;
  Value* find(std::string_view name);  // nullptr when the variable does not exist
  const Value* find(std::string_view name) const;
  Value& set(std::string_view name, Value value);  // creates it when missing
  bool erase(std::string_view name);
  void clear();

 private:
  std::map<std::string, Value> vars_;
};

Variables& variables();

// Settings the expressions depend on. With exact comparison, "=" on texts
// compares whole texts; without, a text equals another that begins with the
// right-hand text.
struct Settings {
  bool exact = false;
};
Settings& settings();

// Outcome of one evaluation.
struct Result {
  Value value;            // absent after an error and after a call without result
  bool has_value = true;  // false: the text ended in a call that gives no result
  std::string error;      // empty on success
  bool ok() const { return error.empty(); }
};

Result evaluate(std::string_view text);

// Type letter of a value: C, M, N, D, L, A, O, B or U.
char type_letter(const Value& value);

// True when the text is a well-formed variable name (letters, digits and
// underscores, not starting with a digit).
bool is_name(std::string_view text);

// Dates: "YYYYMMDD" to a date (the empty date for a text that is not a valid
// calendar date) and back (eight blanks for the empty date).
Date date_from_stamp(std::string_view stamp);
std::string stamp_from_date(const Date& d);
// Days since 1970-01-01 of a valid date, and the date of such a day count.
long long day_number(const Date& d);
Date date_of_day(long long days);

// Upper case of the letters a-z only.
std::string upper_name(std::string_view name);

}  // namespace xr::eval
