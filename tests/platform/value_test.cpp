#include "platform/value.h"

#include <gtest/gtest.h>

namespace xr {
namespace {

TEST(Value, TypesFromConstructionAndFactories) {
  struct Case { Value v; Value::Type type; } cases[] = {
      {Value(), Value::Type::Absent},
      {Value("a"), Value::Type::Text},
      {Value(std::string("a")), Value::Type::Text},
      {Value::long_text("a"), Value::Type::LongText},
      {Value(3), Value::Type::Number},
      {Value(3LL), Value::Type::Number},
      {Value::number(1.5, 2), Value::Type::Number},
      {Value::date({2026, 1, 2}), Value::Type::Date},
      {Value(true), Value::Type::Logical},
      {Value::array({Value(1)}), Value::Type::Array},
      {Value::object(), Value::Type::Object},
      {Value::action("F()"), Value::Type::Action},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.type(), c.type);
  EXPECT_TRUE(Value::long_text("a").is_text());
  EXPECT_FALSE(Value::action("a").is_text());
}

TEST(Value, NumbersCarryTheirDisplayDecimals) {
  EXPECT_EQ(Value(7).decimals(), 0);
  EXPECT_EQ(Value::number(7.25, 2).decimals(), 2);
  EXPECT_EQ(Value::number(7, -3).decimals(), 0);
  EXPECT_DOUBLE_EQ(Value::number(7.25, 2).as_number(), 7.25);
}

TEST(Value, EqualityByTypeAndContent) {
  EXPECT_EQ(Value(), Value());
  EXPECT_EQ(Value("a"), Value("a"));
  EXPECT_NE(Value("a"), Value::long_text("a"));   // same text, other type
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_EQ(Value::array({Value(1), Value("x")}), Value::array({Value(1), Value("x")}));
  EXPECT_NE(Value::array({Value(1)}), Value::array({Value(2)}));
  EXPECT_TRUE(Value::date({}).as_date().empty());
  Value list = Value::array();
  list.items().push_back(Value(true));
  EXPECT_EQ(list.items().size(), 1u);
}

}  // namespace
}  // namespace xr
