// Registered functions, call arguments, the variable store and the few
// standard functions that action texts use besides the library's own.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/eval/eval.h"
#include "platform/eval/internal.h"
#include "platform/toolkit/toolkit.h"

namespace xr::eval {

const char* type_name(const Value& v) {
  switch (type_letter(v)) {
    case 'C': case 'M': return "text";
    case 'N': return "number";
    case 'D': return "date";
    case 'L': return "logical";
    case 'A': return "array";
    case 'O': return "object";
    case 'B': return "action";
    default: return "NIL";
  }
}

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

void add_standard(std::map<std::string, Function>& fns) {
  auto add = [&fns](const char* name, Function fn) { fns[name] = std::move(fn); };
  add("LOWER", [](Args& a) -> std::optional<Value> { return Value(lower_ascii(a.text(1))); });
  add("UPPER", [](Args& a) -> std::optional<Value> { return Value(upper_name(a.text(1))); });
  add("ISCAPSLOCKACTIVE", [](Args&) -> std::optional<Value> {
    return Value(toolkit::caps_lock_active());
  });
  add("STOD", [](Args& a) -> std::optional<Value> { return Value::date(date_from_stamp(a.text(1))); });
  add("DTOS", [](Args& a) -> std::optional<Value> {
    const Value& v = a(1);
    if (!v.is_date()) a.fail(1, "date expected");
    return Value(stamp_from_date(v.as_date()));
  });
  add("CHR", [](Args& a) -> std::optional<Value> {
    return Value(std::string(1, static_cast<char>(static_cast<unsigned long>(a.integer(1)) & 0xFF)));
  });
  add("ASC", [](Args& a) -> std::optional<Value> {
    const std::string s = a.text(1);
    return Value(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
  });
  add("LEN", [](Args& a) -> std::optional<Value> {
    const Value& v = a(1);
    if (v.is_text()) return Value::number(static_cast<double>(v.as_text().size()));
    if (v.is_array()) return Value::number(static_cast<double>(v.items().size()));
    a.fail(1, "text or array expected");
  });
  add("REPLICATE", [](Args& a) -> std::optional<Value> {
    const std::string s = a.text(1);
    const long n = a.integer(2);
    std::string out;
    // The size is reckoned in floating point: where long and size_t have 32
    // bits, the count or the product would wrap and slip past the bound.
    const double count = std::trunc(a.number(2));
    if (count > 0 && !s.empty() && static_cast<double>(s.size()) * count > static_cast<double>(kMaxBuiltText))
      a.fail(2, "result too long");
    if (n > 0 && !s.empty()) {
      out.reserve(s.size() * static_cast<unsigned long>(n));
      for (long i = 0; i < n; ++i) out += s;
    }
    return Value(out);
  });
  add("SUBSTR", [](Args& a) -> std::optional<Value> {
    const std::string s = a.text(1);
    long start = a.integer(2, 1);
    if (start < 0) start = static_cast<long>(s.size()) + start + 1;  // from the end
    if (start < 1) start = 1;
    if (static_cast<size_t>(start) > s.size()) return Value(std::string());
    std::string rest = s.substr(static_cast<size_t>(start - 1));
    if (a.given(3)) {
      const long len = a.integer(3);
      if (len <= 0) return Value(std::string());
      if (static_cast<size_t>(len) < rest.size()) rest.resize(static_cast<size_t>(len));
    }
    return Value(rest);
  });
  add("VALTYPE", [](Args& a) -> std::optional<Value> {
    return Value(std::string(1, type_letter(a(1))));
  });
  add("ARRAY", [](Args& a) -> std::optional<Value> {
    // ARRAY(rows [, columns]): a table of NIL cells.
    const long rows = a.integer(1), cols = a.integer(2, 0);
    if (rows < 0 || cols < 0 || rows > 1000000 || cols > 1000000 ||
        (cols > 0 && rows * cols > 4000000))
      a.fail(1, "size out of range");
    std::vector<Value> out(static_cast<size_t>(rows));
    if (cols > 0)
      for (Value& row : out) row = Value::array(std::vector<Value>(static_cast<size_t>(cols)));
    return Value::array(std::move(out));
  });
}

std::map<std::string, Function>& registry() {
  static std::map<std::string, Function> fns = [] {
    std::map<std::string, Function> m;
    add_standard(m);
    return m;
  }();
  return fns;
}

}  // namespace

std::string upper_name(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool is_name(std::string_view t) {
  if (t.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(t[0])) return false;
  return std::all_of(t.begin(), t.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

char type_letter(const Value& v) {
  switch (v.type()) {
    case Value::Type::Text: return 'C';
    case Value::Type::LongText: return 'M';
    case Value::Type::Number: return 'N';
    case Value::Type::Date: return 'D';
    case Value::Type::Logical: return 'L';
    case Value::Type::Array: return 'A';
    case Value::Type::Object: return 'O';
    case Value::Type::Action: return 'B';
    case Value::Type::Absent: return 'U';
  }
  return 'U';
}

// --- arguments ---------------------------------------------------------------

Args::Args(std::string name, std::vector<Value> values, std::vector<Value*> refs)
    : name_(std::move(name)), values_(std::move(values)), refs_(std::move(refs)) {
  refs_.resize(values_.size(), nullptr);
}

const Value& Args::operator()(std::size_t n) const {
  static const Value absent;
  if (n < 1 || n > values_.size()) return absent;
  return refs_[n - 1] ? *refs_[n - 1] : values_[n - 1];
}

Value* Args::ref(std::size_t n) const {
  if (n < 1 || n > refs_.size()) return nullptr;
  return refs_[n - 1];
}

void Args::fail(std::size_t n, std::string_view what) const {
  throw Error(name_ + ": argument " + std::to_string(n) + ": " + std::string(what));
}

std::string Args::text(std::size_t n, std::string_view fallback) const {
  const Value& v = (*this)(n);
  if (v.is_absent()) return std::string(fallback);
  if (!v.is_text()) fail(n, std::string("text expected, not ") + type_name(v));
  return v.as_text();
}

double Args::number(std::size_t n, double fallback) const {
  const Value& v = (*this)(n);
  if (v.is_absent()) return fallback;
  if (!v.is_number()) fail(n, std::string("number expected, not ") + type_name(v));
  return v.as_number();
}

long Args::integer(std::size_t n, long fallback) const {
  const double d = number(n, static_cast<double>(fallback));
  if (!std::isfinite(d) || std::fabs(d) > 9.0e15) fail(n, "number out of range");
  return static_cast<long>(std::trunc(d));
}

long Args::length(std::size_t n, long fallback) const {
  // Compared before the conversion: where long has 32 bits, a count such as
  // 10^10 would wrap to a small number and slip past the bound.
  const double d = number(n, static_cast<double>(fallback));
  if (std::isfinite(d) && d > static_cast<double>(kMaxBuiltText)) fail(n, "result too long");
  return integer(n, fallback);
}

bool Args::logical(std::size_t n, bool fallback) const {
  const Value& v = (*this)(n);
  if (v.is_absent()) return fallback;
  if (!v.is_logical()) fail(n, std::string("logical expected, not ") + type_name(v));
  return v.as_logical();
}

std::optional<std::string> Args::opt_text(std::size_t n) const {
  if (!given(n)) return std::nullopt;
  return text(n);
}

std::optional<double> Args::opt_number(std::size_t n) const {
  if (!given(n)) return std::nullopt;
  return number(n);
}

std::optional<bool> Args::opt_logical(std::size_t n) const {
  if (!given(n)) return std::nullopt;
  return logical(n);
}

// --- registry ----------------------------------------------------------------

void define_function(std::string_view name, Function fn) { registry()[upper_name(name)] = std::move(fn); }

bool is_defined(std::string_view name) { return registry().count(upper_name(name)) != 0; }

std::vector<std::string> function_names() {
  std::vector<std::string> names;
  for (const auto& [name, fn] : registry()) names.push_back(name);
  return names;
}

const Function* find_function(std::string_view upper) {
  auto& fns = registry();
  auto it = fns.find(std::string(upper));
  return it == fns.end() ? nullptr : &it->second;
}

// --- variables and settings --------------------------------------------------

bool Variables::exists(std::string_view name) const { return find(name) != nullptr; }

Value* Variables::find(std::string_view name) {
  auto it = vars_.find(upper_name(name));
  return it == vars_.end() ? nullptr : &it->second;
}

const Value* Variables::find(std::string_view name) const {
  auto it = vars_.find(upper_name(name));
  return it == vars_.end() ? nullptr : &it->second;
}

Value& Variables::set(std::string_view name, Value value) {
  Value& slot = vars_[upper_name(name)];
  slot = std::move(value);
  return slot;
}

bool Variables::erase(std::string_view name) { return vars_.erase(upper_name(name)) != 0; }

void Variables::clear() { vars_.clear(); }

Variables& variables() {
  static Variables store;
  return store;
}

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace xr::eval
