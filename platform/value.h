// The dynamically typed value the libraries pass around: text, long text,
// number with its display decimals, date, logical, array, object, action or
// absent. Functions with fixed argument types take plain C++ types instead.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace xr {

// The longest text a function builds from a count it is given (a repeat
// count, a field width, a number of decimals): one bound for all of them, so
// that no count can make a function fill the memory.
constexpr long kMaxBuiltText = 64L << 20;

// A calendar date; all fields 0 is the empty date.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  bool empty() const { return year == 0 && month == 0 && day == 0; }
  bool operator==(const Date&) const = default;
};

class Value {
 public:
  enum class Type { Absent, Text, LongText, Number, Date, Logical, Array, Object, Action };

  Value() = default;  // absent
  Value(const char* s) : type_(Type::Text), text_(s) {}
  Value(std::string s) : type_(Type::Text), text_(std::move(s)) {}
  Value(int n) : type_(Type::Number), number_(n) {}
  Value(long long n) : type_(Type::Number), number_(static_cast<double>(n)) {}
  Value(bool b) : type_(Type::Logical), logical_(b) {}
  Value(std::vector<Value> items) : type_(Type::Array), items_(std::move(items)) {}

  static Value text(std::string s) { return Value(std::move(s)); }
  static Value long_text(std::string s) {
    Value v(std::move(s));
    v.type_ = Type::LongText;
    return v;
  }
  // A number and the count of decimals it is shown with (0 for whole numbers,
  // 2 for quotients and clock readings).
  static Value number(double n, int decimals = 0) {
    Value v;
    v.type_ = Type::Number;
    v.number_ = n;
    v.decimals_ = decimals < 0 ? 0 : decimals;
    return v;
  }
  static Value date(Date d) {
    Value v;
    v.type_ = Type::Date;
    v.date_ = d;
    return v;
  }
  static Value logical(bool b) { return Value(b); }
  static Value array(std::vector<Value> items = {}) { return Value(std::move(items)); }
  // An object is opaque to the libraries; only its presence matters to them.
  static Value object(std::shared_ptr<void> o = {}) {
    Value v;
    v.type_ = Type::Object;
    v.object_ = std::move(o);
    return v;
  }
  // An action holds the text of the expression evaluated when it fires.
  static Value action(std::string expression) {
    Value v(std::move(expression));
    v.type_ = Type::Action;
    return v;
  }

  Type type() const { return type_; }
  bool is_absent() const { return type_ == Type::Absent; }
  bool is_text() const { return type_ == Type::Text || type_ == Type::LongText; }
  bool is_number() const { return type_ == Type::Number; }
  bool is_date() const { return type_ == Type::Date; }
  bool is_logical() const { return type_ == Type::Logical; }
  bool is_array() const { return type_ == Type::Array; }
  bool is_object() const { return type_ == Type::Object; }
  bool is_action() const { return type_ == Type::Action; }

  // Accessors answer a neutral value when the type does not match, so callers
  // that were handed the wrong type degrade instead of failing.
  const std::string& as_text() const { return text_; }
  double as_number() const { return number_; }
  int decimals() const { return decimals_; }
  Date as_date() const { return date_; }
  bool as_logical() const { return logical_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::shared_ptr<void>& as_object() const { return object_; }

  bool operator==(const Value& o) const {
    if (type_ != o.type_) return false;
    switch (type_) {
      case Type::Absent: return true;
      case Type::Text:
      case Type::LongText:
      case Type::Action: return text_ == o.text_;
      case Type::Number: return number_ == o.number_;
      case Type::Date: return date_ == o.date_;
      case Type::Logical: return logical_ == o.logical_;
      case Type::Array: return items_ == o.items_;
      case Type::Object: return object_ == o.object_;
    }
    return false;
  }

 private:
  Type type_ = Type::Absent;
  std::string text_;
  double number_ = 0;
  int decimals_ = 0;
  Date date_;
  bool logical_ = false;
  std::vector<Value> items_;
  std::shared_ptr<void> object_;
};

}  // namespace xr
