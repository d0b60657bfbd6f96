// Parsing and running action texts. A text is read into a small tree first,
// so IIF, .AND. and .OR. evaluate only the branch they need.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/eval/eval.h"
#include "platform/eval/internal.h"

namespace xr::eval {
namespace {

// Deeper texts than this are refused rather than risk the stack.
constexpr int kMaxDepth = 200;
// Action texts may run functions that evaluate action texts themselves.
constexpr int kMaxNesting = 64;
thread_local int t_nesting = 0;
// Running a text recurses once per level of its tree, and a text run from
// inside another adds its levels to those still open: the levels of all texts
// running at once are bounded too.
constexpr int kMaxOpenLevels = 1000;
thread_local int t_open_levels = 0;

enum class Tok { Number, String, Name, True, False, And, Or, Not, Op, End };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // operator, name or string contents
  double number = 0;
  int decimals = 0;
  size_t pos = 0;  // 1-based position in the text
};

std::string upper_ascii(std::string_view s) { return upper_name(s); }

[[noreturn]] void syntax_error(size_t pos, const std::string& what) {
  throw Error("syntax error at position " + std::to_string(pos) + ": " + what);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    Token t;
    t.pos = i + 1;
    if (i >= s.size()) {
      out.push_back(t);
      return out;
    }
    const char c = s[i];
    if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) {
      size_t j = i;
      while (j < s.size() && is_digit(s[j])) ++j;
      int decimals = 0;
      if (j + 1 < s.size() && s[j] == '.' && is_digit(s[j + 1])) {
        ++j;
        while (j < s.size() && is_digit(s[j])) ++j, ++decimals;
      }
      t.kind = Tok::Number;
      t.number = std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr);
      t.decimals = decimals;
      i = j;
    } else if (c == '\'' || c == '"') {
      const size_t end = s.find(c, i + 1);
      if (end == std::string_view::npos) syntax_error(t.pos, "text not closed");
      t.kind = Tok::String;
      t.text = std::string(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (is_name_start(c)) {
      size_t j = i;
      while (j < s.size() && (is_name_start(s[j]) || is_digit(s[j]))) ++j;
      t.kind = Tok::Name;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      const size_t end = s.find('.', i + 1);
      const std::string word =
          end == std::string_view::npos ? std::string() : upper_ascii(s.substr(i + 1, end - i - 1));
      if (word == "T" || word == "Y") t.kind = Tok::True;
      else if (word == "F" || word == "N") t.kind = Tok::False;
      else if (word == "AND") t.kind = Tok::And;
      else if (word == "OR") t.kind = Tok::Or;
      else if (word == "NOT") t.kind = Tok::Not;
      else syntax_error(t.pos, "unexpected '.'");
      i = end + 1;
    } else {
      static constexpr const char* kOps[] = {":=", "==", "!=", "<>", "<=", ">=", "**", "+", "-",
                                             "*",  "/",  "%",  "^",  "=",  "<",  ">",  "#", "$",
                                             "!",  "(",  ")",  "{",  "}",  "[",  "]",  ",", "@"};
      std::string op;
      for (const char* o : kOps)
        if (s.substr(i, std::char_traits<char>::length(o)) == o) {
          op = o;
          break;
        }
      if (op.empty()) syntax_error(t.pos, std::string("unexpected character '") + c + "'");
      t.kind = Tok::Op;
      t.text = op;
      i += op.size();
    }
    out.push_back(std::move(t));
  }
}

enum class Kind { Literal, Variable, Assign, Call, Iif, Array, Index, Negate, Binary, And, Or, Not, Ref, Empty };

struct Node {
  Kind kind;
  size_t pos = 0;
  Value literal;
  std::string name;  // variable or function (upper case), or binary operator
  std::vector<std::unique_ptr<Node>> kids;
  int height = 1;  // of the tree below and including this node
};
using NodePtr = std::unique_ptr<Node>;

// Hangs a subtree under a node. Running a tree (and freeing it) recurses once
// per level, so no tree may be higher than a nesting the parser accepts:
// operator chains (1+1+...) and index chains (a[1][1]...) are built in loops,
// not by recursion of the parser, and are bounded here.
void adopt(Node& parent, NodePtr kid) {
  const int height = kid->height + 1;
  if (height > parent.height) parent.height = height;
  parent.kids.push_back(std::move(kid));
  if (parent.height > kMaxDepth) syntax_error(parent.pos, "expression nested too deeply");
}

NodePtr make(Kind k, size_t pos) {
  auto n = std::make_unique<Node>();
  n->kind = k;
  n->pos = pos;
  return n;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> toks) : toks_(std::move(toks)) {}

  NodePtr parse_all() {
    NodePtr n = expression();
    if (peek().kind != Tok::End) unexpected();
    return n;
  }

 private:
  const Token& peek(size_t ahead = 0) const {
    const size_t k = std::min(at_ + ahead, toks_.size() - 1);
    return toks_[k];
  }
  bool is_op(const char* op, size_t ahead = 0) const {
    return peek(ahead).kind == Tok::Op && peek(ahead).text == op;
  }
  Token take() { return toks_[std::min(at_++, toks_.size() - 1)]; }
  void expect(const char* op) {
    if (!is_op(op)) unexpected(std::string("'") + op + "' expected");
    ++at_;
  }
  [[noreturn]] void unexpected(const std::string& hint = {}) const {
    const Token& t = peek();
    std::string what;
    switch (t.kind) {
      case Tok::End: what = "unexpected end of text"; break;
      case Tok::Number: what = "unexpected number"; break;
      case Tok::String: what = "unexpected text"; break;
      case Tok::Name: what = "unexpected name " + t.text; break;
      default: what = "unexpected '" + (t.kind == Tok::Op ? t.text : std::string("operator")) + "'";
    }
    syntax_error(t.pos, hint.empty() ? what : what + ", " + hint);
  }

  struct Deeper {
    explicit Deeper(Parser& p) : p_(p) {
      if (++p_.depth_ > kMaxDepth) syntax_error(p_.peek().pos, "expression nested too deeply");
    }
    ~Deeper() { --p_.depth_; }
    Parser& p_;
  };

  NodePtr expression() {
    Deeper guard(*this);
    if (peek().kind == Tok::Name && is_op(":=", 1)) {
      const Token name = take();
      take();
      NodePtr n = make(Kind::Assign, name.pos);
      n->name = upper_ascii(name.text);
      adopt(*n, expression());
      return n;
    }
    return or_level();
  }

  NodePtr or_level() {
    NodePtr left = and_level();
    while (peek().kind == Tok::Or) {
      NodePtr n = make(Kind::Or, take().pos);
      adopt(*n, std::move(left));
      adopt(*n, and_level());
      left = std::move(n);
    }
    return left;
  }

  NodePtr and_level() {
    NodePtr left = not_level();
    while (peek().kind == Tok::And) {
      NodePtr n = make(Kind::And, take().pos);
      adopt(*n, std::move(left));
      adopt(*n, not_level());
      left = std::move(n);
    }
    return left;
  }

  NodePtr not_level() {
    if (peek().kind == Tok::Not || is_op("!")) {
      Deeper guard(*this);
      NodePtr n = make(Kind::Not, take().pos);
      adopt(*n, not_level());
      return n;
    }
    return comparison();
  }

  NodePtr comparison() {
    NodePtr left = additive();
    static constexpr const char* kCmp[] = {"==", "!=", "<>", "<=", ">=", "=", "<", ">", "#", "$"};
    while (true) {
      const char* found = nullptr;
      for (const char* op : kCmp)
        if (is_op(op)) found = op;
      if (!found) return left;
      const Token op = take();
      left = binary(std::move(left), op, additive());
    }
  }

  NodePtr additive() {
    NodePtr left = multiplicative();
    while (is_op("+") || is_op("-")) {
      Token op = take();
      left = binary(std::move(left), op, multiplicative());
    }
    return left;
  }

  NodePtr multiplicative() {
    NodePtr left = power();
    while (is_op("*") || is_op("/") || is_op("%")) {
      Token op = take();
      left = binary(std::move(left), op, power());
    }
    return left;
  }

  NodePtr power() {
    NodePtr left = unary();
    while (is_op("^") || is_op("**")) {
      Token op = take();
      op.text = "^";
      left = binary(std::move(left), op, unary());
    }
    return left;
  }

  NodePtr binary(NodePtr left, const Token& op, NodePtr right) {
    NodePtr n = make(Kind::Binary, op.pos);
    n->name = op.text;
    adopt(*n, std::move(left));
    adopt(*n, std::move(right));
    return n;
  }

  NodePtr unary() {
    if (is_op("-") || is_op("+")) {
      Deeper guard(*this);
      const Token op = take();
      NodePtr operand = unary();
      if (op.text == "+") return operand;
      NodePtr n = make(Kind::Negate, op.pos);
      adopt(*n, std::move(operand));
      return n;
    }
    return postfix();
  }

  NodePtr postfix() {
    NodePtr n = primary();
    while (is_op("[")) {
      NodePtr idx = make(Kind::Index, take().pos);
      adopt(*idx, std::move(n));
      adopt(*idx, expression());
      expect("]");
      n = std::move(idx);
    }
    return n;
  }

  NodePtr primary() {
    Deeper guard(*this);
    const Token& t = peek();
    switch (t.kind) {
      case Tok::Number: {
        NodePtr n = make(Kind::Literal, t.pos);
        n->literal = Value::number(t.number, t.decimals);
        take();
        return n;
      }
      case Tok::String: {
        NodePtr n = make(Kind::Literal, t.pos);
        n->literal = Value(t.text);
        take();
        return n;
      }
      case Tok::True:
      case Tok::False: {
        NodePtr n = make(Kind::Literal, t.pos);
        n->literal = Value(t.kind == Tok::True);
        take();
        return n;
      }
      case Tok::Name: return name_or_call();
      case Tok::Op:
        if (t.text == "(") {
          take();
          NodePtr n = expression();
          expect(")");
          return n;
        }
        if (t.text == "{") {
          NodePtr n = make(Kind::Array, take().pos);
          if (is_op("}")) {
            take();
            return n;
          }
          while (true) {
            adopt(*n, expression());
            if (is_op("}")) break;
            expect(",");
          }
          take();
          return n;
        }
        unexpected();
      default: unexpected();
    }
  }

  NodePtr name_or_call() {
    const Token name = take();
    const std::string upper = upper_ascii(name.text);
    if (!is_op("(")) {
      if (upper == "NIL") return make(Kind::Literal, name.pos);
      NodePtr n = make(Kind::Variable, name.pos);
      n->name = upper;
      return n;
    }
    take();
    NodePtr n = make(upper == "IIF" || upper == "IF" ? Kind::Iif : Kind::Call, name.pos);
    n->name = upper;
    if (!is_op(")")) {
      while (true) {
        adopt(*n, argument());
        if (is_op(")")) break;
        expect(",");
      }
    }
    take();
    if (n->kind == Kind::Iif && n->kids.size() != 3)
      syntax_error(name.pos, name.text + " takes three arguments");
    return n;
  }

  // An argument may be left out (f(1,,3)) or name a variable by reference.
  NodePtr argument() {
    if (is_op(",") || is_op(")")) return make(Kind::Empty, peek().pos);
    if (is_op("@")) {
      const size_t pos = take().pos;
      if (peek().kind != Tok::Name) unexpected("a variable name must follow '@'");
      NodePtr n = make(Kind::Ref, pos);
      n->name = upper_ascii(take().text);
      return n;
    }
    return expression();
  }

  std::vector<Token> toks_;
  size_t at_ = 0;
  int depth_ = 0;
};

// --- running -----------------------------------------------------------------

[[noreturn]] void run_error(size_t pos, const std::string& what) {
  throw Error(what + " (position " + std::to_string(pos) + ")");
}

[[noreturn]] void mismatch(const Node& n, const Value& a, const Value& b) {
  run_error(n.pos, std::string("operator ") + n.name + " cannot take " + type_name(a) + " and " +
                       type_name(b));
}

Value number(double v, int decimals) {
  if (!std::isfinite(v)) throw Error("numeric overflow");
  return Value::number(v, decimals);
}

// Three-way comparison of two values of one type; `exact` decides whether a
// text equals a longer one that begins with it.
int compare(const Node& n, const Value& a, const Value& b, bool exact) {
  if (a.is_text() && b.is_text()) {
    const std::string& x = a.as_text();
    const std::string& y = b.as_text();
    if (!exact && y.size() <= x.size()) {
      const int c = x.compare(0, y.size(), y);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Bytes compare as unsigned values.
    const size_t m = std::min(x.size(), y.size());
    for (size_t i = 0; i < m; ++i) {
      const auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
      if (cx != cy) return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
  }
  if (a.is_number() && b.is_number())
    return a.as_number() < b.as_number() ? -1 : a.as_number() > b.as_number() ? 1 : 0;
  if (a.is_date() && b.is_date()) {
    const long long x = a.as_date().empty() ? -1LL << 40 : day_number(a.as_date());
    const long long y = b.as_date().empty() ? -1LL << 40 : day_number(b.as_date());
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.is_logical() && b.is_logical())
    return static_cast<int>(a.as_logical()) - static_cast<int>(b.as_logical());
  mismatch(n, a, b);
}

class Runner {
 public:
  Value run(const Node& n) {
    switch (n.kind) {
      case Kind::Literal: return n.literal;
      case Kind::Empty: return Value();
      case Kind::Variable: {
        const Value* v = variables().find(n.name);
        if (!v) run_error(n.pos, "variable does not exist: " + n.name);
        return *v;
      }
      case Kind::Ref: run_error(n.pos, "'@' is only allowed before an argument");
      case Kind::Assign: {
        Value v = run(*n.kids[0]);
        variables().set(n.name, v);
        return v;
      }
      case Kind::Call: return call(n).value_or(Value());
      case Kind::Iif: {
        const Value cond = run(*n.kids[0]);
        if (!cond.is_logical()) run_error(n.pos, n.name + ": the condition is not logical");
        return run(*n.kids[cond.as_logical() ? 1 : 2]);
      }
      case Kind::Array: {
        std::vector<Value> items;
        items.reserve(n.kids.size());
        for (const auto& k : n.kids) items.push_back(run(*k));
        return Value::array(std::move(items));
      }
      case Kind::Index: {
        const Value arr = run(*n.kids[0]);
        const Value idx = run(*n.kids[1]);
        if (!arr.is_array()) run_error(n.pos, std::string("cannot index a ") + type_name(arr));
        if (!idx.is_number()) run_error(n.pos, "the index is not a number");
        const double i = std::trunc(idx.as_number());
        if (i < 1 || i > static_cast<double>(arr.items().size()))
          run_error(n.pos, "index out of range");
        return arr.items()[static_cast<size_t>(i) - 1];
      }
      case Kind::Negate: {
        const Value v = run(*n.kids[0]);
        if (!v.is_number()) run_error(n.pos, std::string("cannot negate a ") + type_name(v));
        return number(-v.as_number(), v.decimals());
      }
      case Kind::Not: {
        const Value v = run(*n.kids[0]);
        if (!v.is_logical()) run_error(n.pos, std::string(".NOT. cannot take a ") + type_name(v));
        return Value(!v.as_logical());
      }
      case Kind::And:
      case Kind::Or: {
        const bool is_and = n.kind == Kind::And;
        const Value a = run(*n.kids[0]);
        if (!a.is_logical()) run_error(n.pos, std::string(is_and ? ".AND." : ".OR.") + " cannot take a " + type_name(a));
        if (a.as_logical() != is_and) return a;  // decided by the left side
        const Value b = run(*n.kids[1]);
        if (!b.is_logical()) run_error(n.pos, std::string(is_and ? ".AND." : ".OR.") + " cannot take a " + type_name(b));
        return b;
      }
      case Kind::Binary: return binary(n, run(*n.kids[0]), run(*n.kids[1]));
    }
    return Value();
  }

  std::optional<Value> call(const Node& n) {
    const Function* fn = find_function(n.name);
    if (!fn) run_error(n.pos, "unknown function: " + n.name);
    std::vector<Value> values;
    std::vector<Value*> refs;
    values.reserve(n.kids.size());
    refs.reserve(n.kids.size());
    for (const auto& k : n.kids) {
      if (k->kind == Kind::Ref) {
        Value* v = variables().find(k->name);
        if (!v) run_error(k->pos, "variable does not exist: " + k->name);
        values.emplace_back();
        refs.push_back(v);
      } else {
        values.push_back(run(*k));
        refs.push_back(nullptr);
      }
    }
    Args args(n.name, std::move(values), std::move(refs));
    return (*fn)(args);
  }

 private:
  Value binary(const Node& n, const Value& a, const Value& b) {
    const std::string& op = n.name;
    if (op == "+") {
      if (a.is_number() && b.is_number())
        return number(a.as_number() + b.as_number(), std::max(a.decimals(), b.decimals()));
      if (a.is_text() && b.is_text()) {
        std::string s = a.as_text() + b.as_text();
        return a.type() == Value::Type::LongText || b.type() == Value::Type::LongText
                   ? Value::long_text(std::move(s))
                   : Value(std::move(s));
      }
      if (a.is_date() && b.is_number()) return shift(n, a, b.as_number());
      if (a.is_number() && b.is_date()) return shift(n, b, a.as_number());
      mismatch(n, a, b);
    }
    if (op == "-") {
      if (a.is_number() && b.is_number())
        return number(a.as_number() - b.as_number(), std::max(a.decimals(), b.decimals()));
      if (a.is_date() && b.is_number()) return shift(n, a, -b.as_number());
      if (a.is_date() && b.is_date()) {
        if (a.as_date().empty() || b.as_date().empty()) run_error(n.pos, "empty date in a difference");
        return number(static_cast<double>(day_number(a.as_date()) - day_number(b.as_date())), 0);
      }
      mismatch(n, a, b);
    }
    if (op == "*" || op == "/" || op == "%" || op == "^") {
      if (!a.is_number() || !b.is_number()) mismatch(n, a, b);
      const double x = a.as_number(), y = b.as_number();
      if (op == "*") return number(x * y, std::min(a.decimals() + b.decimals(), 15));
      if ((op == "/" || op == "%") && y == 0) run_error(n.pos, "division by zero");
      // Quotients and powers are shown with two decimals.
      if (op == "/") return number(x / y, 2);
      if (op == "%") return number(std::fmod(x, y), std::max(a.decimals(), b.decimals()));
      return number(std::pow(x, y), 2);
    }
    if (op == "$") {
      if (!a.is_text() || !b.is_text()) mismatch(n, a, b);
      return Value(b.as_text().find(a.as_text()) != std::string::npos);
    }
    // Comparisons. NIL equals only NIL, and any value may be tested against it.
    const bool equality = op == "=" || op == "==" || op == "!=" || op == "<>" || op == "#";
    if (equality && (a.is_absent() || b.is_absent())) {
      const bool same = a.is_absent() && b.is_absent();
      return Value(op == "=" || op == "==" ? same : !same);
    }
    if (op == "==" && a.type() == b.type() && (a.is_array() || a.is_object() || a.is_action()))
      return Value(a == b);
    if (a.is_text() != b.is_text() || (!a.is_text() && a.type() != b.type())) mismatch(n, a, b);
    const int c = compare(n, a, b, op == "==" || settings().exact);
    if (op == "=" || op == "==") return Value(c == 0);
    if (op == "!=" || op == "<>" || op == "#") return Value(c != 0);
    if (op == "<") return Value(c < 0);
    if (op == "<=") return Value(c <= 0);
    if (op == ">") return Value(c > 0);
    return Value(c >= 0);
  }

  Value shift(const Node& n, const Value& date, double days) {
    if (date.as_date().empty()) return date;
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6) run_error(n.pos, "date out of range");
    const Date d = date_of_day(day_number(date.as_date()) + static_cast<long long>(std::trunc(days)));
    if (d.year < 1 || d.year > 9999) run_error(n.pos, "date out of range");
    return Value::date(d);
  }
};

}  // namespace

// Civil calendar (proleptic Gregorian) to and from a day count.
long long day_number(const Date& d) {
  const long long y = d.year - (d.month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (d.month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + d.day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Date date_of_day(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return Date{year, month, day};
}

Date date_from_stamp(std::string_view s) {
  if (s.size() < 8) return {};
  for (size_t i = 0; i < 8; ++i)
    if (!is_digit(s[i])) return {};
  auto num = [&](size_t at, size_t len) {
    int v = 0;
    for (size_t i = at; i < at + len; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  const Date d{num(0, 4), num(4, 2), num(6, 2)};
  if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return {};
  if (date_of_day(day_number(d)) != d) return {};  // 31 April and the like
  return d;
}

std::string stamp_from_date(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  return buf;
}

Result evaluate(std::string_view text) {
  Result r;
  if (t_nesting >= kMaxNesting) {
    r.error = "action texts nested too deeply";
    return r;
  }
  ++t_nesting;
  try {
    Parser parser(tokenize(text));
    NodePtr root = parser.parse_all();
    if (t_open_levels + root->height > kMaxOpenLevels) throw Error("action texts nested too deeply");
    struct Open {
      int levels;
      explicit Open(int n) : levels(n) { t_open_levels += n; }
      ~Open() { t_open_levels -= levels; }
    } open(root->height);
    Runner runner;
    if (root->kind == Kind::Call) {
      std::optional<Value> v = runner.call(*root);
      r.has_value = v.has_value();
      if (v) r.value = std::move(*v);
    } else {
      r.value = runner.run(*root);
    }
  } catch (const Error& e) {
    r = Result{};
    r.error = e.what();
  } catch (const std::bad_alloc&) {
    r = Result{};
    r.error = "out of memory";
  } catch (const std::exception& e) {
    r = Result{};
    r.error = std::string("run error: ") + e.what();
  }
  --t_nesting;
  return r;
}

}  // namespace xr::eval
