#include "platform/eval/eval.h"

#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"

namespace xr::eval {
namespace {

// Functions the cases call, registered the way library areas do it.
XR_EVAL_FUNCTIONS(eval_test) {
  define("T_ECHO", [](Args& a) { return a(1); });
  define("T_COUNT", [](Args& a) { return Value::number(static_cast<double>(a.count())); });
  define("T_JOIN", [](Args& a) { return Value(a.text(1) + "|" + a.text(2, "dflt")); });
  define("T_SETREF", [](Args& a) {
    if (Value* v = a.ref(1)) *v = a(2);
    return Value(a.ref(1) != nullptr);
  });
  define("T_PROC", [](Args&) {});
  define("T_TWICE", [](Args& a) { return Value::number(a.number(1) * 2); });
  define("T_EVAL", [](Args& a) {
    Result r = evaluate(a.text(1));
    if (!r.ok()) throw Error(r.error);
    return r.value;
  });
}

Result ev(std::string_view text) { return evaluate(text); }

// Shape of a value for comparing: type letter, decimals of numbers, text.
std::string shape(const Value& v) {
  std::string s(1, type_letter(v));
  switch (v.type()) {
    case Value::Type::Number: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", v.decimals(), v.as_number());
      return s + ":" + buf;
    }
    case Value::Type::Text:
    case Value::Type::LongText: return s + ":" + v.as_text();
    case Value::Type::Logical: return s + (v.as_logical() ? ":T" : ":F");
    case Value::Type::Date: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", v.as_date().year, v.as_date().month,
                    v.as_date().day);
      return s + ":" + (v.as_date().empty() ? "empty" : buf);
    }
    case Value::Type::Array: {
      s += ":{";
      for (size_t i = 0; i < v.items().size(); ++i) s += (i ? "," : "") + shape(v.items()[i]);
      return s + "}";
    }
    default: return s;
  }
}

TEST(Eval, LiteralsAndOperators) {
  variables().clear();
  struct Case { const char* text; const char* shape; } cases[] = {
      {"'abc'", "C:abc"},
      {"\"it's\"", "C:it's"},
      {"''", "C:"},
      {"12", "N:12"},
      {"1.50", "N:1.50"},          // decimals as written
      {".5", "N:0.5"},
      {".T.", "L:T"}, {".f.", "L:F"}, {".y.", "L:T"},
      {"NIL", "U"}, {"nil", "U"},
      {"{}", "A:{}"},
      {"{1, 'a', {.T.}}", "A:{N:1,C:a,A:{L:T}}"},
      {"1 + 2 * 3", "N:7"},
      {"(1 + 2) * 3", "N:9"},
      {"10 - 2 - 3", "N:5"},       // left to right
      {"2 ^ 3 ^ 2", "N:64.00"},    // left to right as well
      {"-2 ^ 2", "N:4.00"},        // sign binds tighter than the power
      {"7 / 2", "N:3.50"},         // quotients show two decimals
      {"6 / 3", "N:2.00"},
      {"1.5 * 1.25", "N:1.875"},   // decimals add up in a product
      {"1.5 + 1.25", "N:2.75"},    // the larger count in a sum
      {"7 % 3", "N:1"},
      {"- - 3", "N:3"},
      {"'ab' + 'cd'", "C:abcd"},
      {"1 < 2 .AND. 'b' > 'a'", "L:T"},
      {".T. .OR. .F. .AND. .F.", "L:T"},      // .AND. binds tighter
      {".NOT. .F. .AND. .F.", "L:F"},         // .NOT. binds tighter than .AND.
      {".NOT. 1 = 2", "L:T"},                 // comparison binds tighter than .NOT.
      {"!.T.", "L:F"},
      {"'abc' = 'ab'", "L:T"},                // inexact: left begins with right
      {"'ab' = 'abc'", "L:F"},
      {"'abc' == 'ab'", "L:F"},
      {"'abc' != 'abd'", "L:T"}, {"1 <> 1", "L:F"}, {"2 # 3", "L:T"},
      {"'b' $ 'abc'", "L:T"},
      {"'\xE9' > 'z'", "L:T"},                // bytes compare unsigned
      {"NIL == NIL", "L:T"}, {"1 = NIL", "L:F"}, {"NIL != 'a'", "L:T"},
      {"1 <= 1 .AND. 2 >= 3", "L:F"},
      {"IIF(1 > 2, 'yes', 'no')", "C:no"},
      {"iif(.T., 1, T_UNKNOWN())", "N:1"},    // only the branch taken runs
      {"IF(.F., 1, 2)", "N:2"},
      {".F. .AND. T_UNKNOWN()", "L:F"},       // decided by the left side
      {".T. .OR. T_UNKNOWN()", "L:T"},
      {"{10, 20, 30}[2]", "N:20"},
      {"{{1, 2}, {3, 4}}[2][1]", "N:3"},
      {"STOD('20240131')", "D:20240131"},
      {"STOD('20240230')", "D:empty"},        // no such day
      {"STOD('')", "D:empty"},
      {"STOD('20240131') + 1", "D:20240201"},
      {"STOD('20240301') - STOD('20240228')", "N:2"},
      {"STOD('20240101') < STOD('20240102')", "L:T"},
      {"DTOS(STOD('19991231'))", "C:19991231"},
      {"LOWER('AbC1')", "C:abc1"}, {"UPPER('aBc\xE9')", "C:ABC\xE9"},
      {"t_echo('x')", "C:x"},                 // names in any case
      {"T_COUNT()", "N:0"}, {"T_COUNT(1,,3)", "N:3"},
      {"T_JOIN('a')", "C:a|dflt"}, {"T_JOIN('a',)", "C:a|dflt"},
      {"T_TWICE(T_TWICE(1.5))", "N:6"},
      {"LEN('abc')", "N:3"}, {"LEN({1,2})", "N:2"},
      {"ASC(CHR(200))", "N:200"},
      {"VALTYPE({})", "C:A"},
      {"SUBSTR('abcdef', 2, 3)", "C:bcd"},
      {"ARRAY(2, 1)", "A:{A:{U},A:{U}}"},
  };
  for (const auto& c : cases) {
    Result r = ev(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error;
    EXPECT_EQ(shape(r.value), c.shape) << c.text;
  }
}

TEST(Eval, ErrorsAreValues) {
  variables().clear();
  struct Case { const char* text; const char* error; } cases[] = {
      {"", "syntax error at position 1: unexpected end of text"},
      {"1 +", "syntax error at position 4: unexpected end of text"},
      {"'abc", "syntax error at position 1: text not closed"},
      {"(1", "syntax error at position 3: unexpected end of text, ')' expected"},
      {"1 2", "syntax error at position 3: unexpected number"},
      {"a :=", "syntax error at position 5: unexpected end of text"},
      {".X.", "syntax error at position 1: unexpected '.'"},
      {"1 ; 2", "syntax error at position 3: unexpected character ';'"},
      {"IIF(.T., 1)", "syntax error at position 1: IIF takes three arguments"},
      {"@x", "syntax error at position 1: unexpected '@'"},
      {"NOSUCH", "variable does not exist: NOSUCH (position 1)"},
      {"NOSUCHFN(1)", "unknown function: NOSUCHFN (position 1)"},
      {"1 + 'a'", "operator + cannot take number and text (position 3)"},
      {"'a' < 1", "operator < cannot take text and number (position 5)"},
      {"1 / 0", "division by zero (position 3)"},
      {"IIF(1, 2, 3)", "IIF: the condition is not logical (position 1)"},
      {".NOT. 1", ".NOT. cannot take a number (position 1)"},
      {"1 .AND. .T.", ".AND. cannot take a number (position 3)"},
      {"{1}[2]", "index out of range (position 4)"},
      {"T_JOIN(1)", "T_JOIN: argument 1: text expected, not number"},
      {"T_SETREF(@NOSUCH, 1)", "variable does not exist: NOSUCH (position 10)"},
      {"10 ^ 400", "numeric overflow"},
  };
  for (const auto& c : cases) {
    Result r = ev(c.text);
    EXPECT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_TRUE(r.value.is_absent()) << c.text;
  }
}

TEST(Eval, DeepNestingIsAnErrorNotACrash) {
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  const std::string error = ev(deep).error;
  EXPECT_EQ(error.rfind("syntax error at position ", 0), 0u) << error;
  EXPECT_NE(error.find(": expression nested too deeply"), std::string::npos) << error;
  EXPECT_FALSE(ev(std::string(100000, '-') + "1").ok());
  EXPECT_FALSE(ev(std::string(100000, '!') + ".T.").ok());
  // An action text that evaluates itself again and again.
  variables().set("SELF", Value("T_EVAL(SELF)"));
  EXPECT_EQ(ev("T_EVAL(SELF)").error, "action texts nested too deeply");
}

// Chains are parsed in loops but run (and freed) by recursion over their
// tree: a long chain of any operator, of indexes or of assignments gets the
// error a deep nesting of parentheses gets, and a chain within the bound
// still runs.
TEST(Eval, LongChainsAreBoundedLikeParentheses) {
  variables().clear();
  ASSERT_TRUE(ev("a := {1}").ok());
  ASSERT_TRUE(ev("b := .T.").ok());
  auto chain = [](const std::string& first, const std::string& link, int n) {
    std::string s = first;
    for (int i = 1; i < n; ++i) s += link;
    return s;
  };
  const std::string long_chains[] = {
      chain("1", "+1", 20000),   chain("2", "*1", 20000),   chain("2", "^1", 20000),
      chain("1", "=1", 20000),   chain("b", ".AND.b", 20000), chain("b", ".OR.b", 20000),
      chain("a", "[1]", 30000),  chain("x", ":=x", 20000) + ":=1",
  };
  for (const std::string& text : long_chains) {
    const std::string error = ev(text).error;
    EXPECT_EQ(error.rfind("syntax error at position ", 0), 0u) << text.substr(0, 20) << ": " << error;
    EXPECT_NE(error.find(": expression nested too deeply"), std::string::npos) << text.substr(0, 20) << ": " << error;
  }
  EXPECT_EQ(shape(ev(chain("1", "+1", 150)).value), "N:150");
  EXPECT_EQ(shape(ev(chain("a[1]", "+a[1]", 100)).value), "N:100");
}

TEST(Eval, VariablesAssignmentAndReferences) {
  variables().clear();
  EXPECT_EQ(shape(ev("x := 2 + 3").value), "N:5");
  EXPECT_EQ(shape(ev("X * 2").value), "N:10");  // names in any case
  EXPECT_EQ(shape(ev("a := b := 'v'").value), "C:v");
  EXPECT_EQ(shape(ev("a + b").value), "C:vv");
  ASSERT_TRUE(ev("r := 0").ok());
  EXPECT_EQ(shape(ev("T_SETREF(@r, 'set')").value), "L:T");
  EXPECT_EQ(shape(ev("r").value), "C:set");
  EXPECT_EQ(shape(ev("T_SETREF(r, 'no')").value), "L:F");  // by value: untouched
  EXPECT_EQ(shape(ev("r").value), "C:set");
  EXPECT_EQ(shape(ev("T_ECHO(@r)").value), "C:set");  // a reference reads as its value
  EXPECT_TRUE(variables().exists("x"));
  EXPECT_EQ(variables().find("R")->as_text(), "set");
}

TEST(Eval, CallWithoutResultAndCapsLock) {
  Result r = ev("T_PROC()");
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(r.has_value);
  EXPECT_TRUE(ev("T_ECHO(T_PROC())").value.is_absent());  // used as a value: NIL
  EXPECT_TRUE(ev("NIL").has_value);
  toolkit::set_caps_lock(true);
  EXPECT_EQ(shape(ev("IIF(IsCapsLockActive(),'A',LOWER('A'))").value), "C:A");
  toolkit::set_caps_lock(false);
  EXPECT_EQ(shape(ev("IIF(IsCapsLockActive(),'A',LOWER('A'))").value), "C:a");
}

TEST(Eval, ExactSettingDecidesTextEquality) {
  settings().exact = true;
  EXPECT_EQ(shape(ev("'abc' = 'ab'").value), "L:F");
  EXPECT_EQ(shape(ev("'abc' = 'abc'").value), "L:T");
  settings().exact = false;
  EXPECT_EQ(shape(ev("'abc' = ''").value), "L:T");
}

TEST(Eval, NamesAndTypeLetters) {
  EXPECT_TRUE(is_name("CFG_PATH1"));
  EXPECT_TRUE(is_name("_x"));
  EXPECT_FALSE(is_name("1A"));
  EXPECT_FALSE(is_name("A B"));
  EXPECT_FALSE(is_name("F()"));
  EXPECT_FALSE(is_name(""));
  EXPECT_EQ(type_letter(Value::long_text("m")), 'M');
  EXPECT_EQ(type_letter(Value::action("x")), 'B');
  EXPECT_EQ(type_letter(Value::object()), 'O');
  EXPECT_TRUE(is_defined("t_echo"));
}

}  // namespace
}  // namespace xr::eval
