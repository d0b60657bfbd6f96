#include "xrlib/misc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "xrlib/log.h"

namespace xr {
namespace {

Value table(size_t rows, size_t cols) {
  std::vector<Value> r(rows, Value::array(std::vector<Value>(cols)));
  return Value::array(std::move(r));
}

std::string row_text(const Value& t, size_t r) {
  std::string s;
  for (const Value& v : t.items()[r].items()) s += (s.empty() ? "" : " ") + (v.is_text() ? v.as_text() : "-");
  return s;
}

TEST(Combinatoria, EveryOrderingGroupedByFirstWord) {
  Value t2 = table(2, 2);
  ASSERT_TRUE(XR_COMBINATORIA("x y", t2));
  EXPECT_EQ(row_text(t2, 0), "x y");
  EXPECT_EQ(row_text(t2, 1), "y x");

  Value t3 = table(6, 3);
  ASSERT_TRUE(XR_COMBINATORIA("a b c", t3));
  const char* expected[] = {"a b c", "a c b", "b a c", "b c a", "c a b", "c b a"};
  for (size_t r = 0; r < 6; ++r) EXPECT_EQ(row_text(t3, r), expected[r]);

  Value t4 = table(24, 4);
  ASSERT_TRUE(XR_COMBINATORIA("a b c d", t4));
  std::set<std::string> rows;
  for (size_t r = 0; r < 24; ++r) {
    rows.insert(row_text(t4, r));
    EXPECT_EQ(row_text(t4, r)[0], "abcd"[r / 6]) << r;
  }
  EXPECT_EQ(rows.size(), 24u);

  Value t1 = table(1, 1);
  ASSERT_TRUE(XR_COMBINATORIA("solo", t1));
  EXPECT_EQ(row_text(t1, 0), "solo");

  // From row 2, column 2 of a larger table; the rest stays.
  Value off = table(3, 3);
  ASSERT_TRUE(XR_COMBINATORIA("p q", off, 2, 2));
  EXPECT_EQ(row_text(off, 0), "- - -");
  EXPECT_EQ(row_text(off, 1), "- p q");
  EXPECT_EQ(row_text(off, 2), "- q p");
}

TEST(Combinatoria, TableTooSmallIsLeftAlone) {
  Value small = table(5, 3);
  EXPECT_FALSE(XR_COMBINATORIA("a b c", small));
  EXPECT_EQ(small, table(5, 3));
  Value narrow = table(6, 2);
  EXPECT_FALSE(XR_COMBINATORIA("a b c", narrow));
  Value not_table = Value("x");
  EXPECT_FALSE(XR_COMBINATORIA("a b", not_table));
  Value past = table(2, 2);
  EXPECT_FALSE(XR_COMBINATORIA("a b", past, 2, 1));
}

TEST(Factorial, WholeNumbers) {
  EXPECT_EQ(XR_FACTORIAL(1), 1);
  EXPECT_EQ(XR_FACTORIAL(5), 120);
  EXPECT_EQ(XR_FACTORIAL(0), 1);
  EXPECT_EQ(XR_FACTORIAL(20), 2432902008176640000.0);
  EXPECT_EQ(XR_FACTORIAL(-1), -1);
  EXPECT_EQ(XR_FACTORIAL(2.5), -1);
  EXPECT_TRUE(std::isinf(XR_FACTORIAL(1e9)));  // ends: no recursion a billion deep
}

TEST(Rand, FromTheClock) {
  EXPECT_EQ(XRIRAND(0, 45296.12, 45296.12), 0);
  // j = 96.12, k = frac(ln(sqrt(452.9612))) * 100 = 5.7903..., z = frac(556.5659) = 0.5659,
  // v = 5.66, r = 5 + 1.
  EXPECT_EQ(XRIRAND(10, 45296.12, 45296.12), 6);
  EXPECT_EQ(XRIRAND(-10, 45296.12, 45296.12), -6);
  // At midnight the seconds read 0: no logarithm of 0, a result in range.
  EXPECT_EQ(XRIRAND(10, 0, 0), 1);
  EXPECT_EQ(XRIRAND(10, 0.5, 0), 1);
  for (double s = 100.01; s < 86400; s += 7.37) {
    const double r = XRIRAND(10, s, s);
    ASSERT_TRUE(r >= 1 && r <= 10 && r == std::trunc(r)) << s << " -> " << r;
  }
  const double r = XR_RAND(1000);
  EXPECT_TRUE(r == std::trunc(r) && r >= -1000 && r <= 1000);
}

std::string routine_b() {
  Frame frame("B");
  return XR_STACKLIST();
}

int depth_in_b() {
  Frame frame("B");
  return XR_STACK();
}

TEST(StackLists, FromTheCallersCaller) {
  Frame main_frame("MAIN");
  main_frame.at();
  const unsigned line = __LINE__ - 1;
  EXPECT_EQ(routine_b(), "Called from MAIN(" + std::to_string(line) + ")\r\n");
  EXPECT_EQ(depth_in_b(), 2);
  EXPECT_EQ(XR_STACKLISTARRAY(), std::vector<std::string>{});  // MAIN has no caller
}

TEST(Helpers, LibrariesAndConstants) {
  EXPECT_TRUE(XR_ISDLLACCESS("libc.so.6"));
  EXPECT_FALSE(XR_ISDLLACCESS("no_such_library_here.so"));
  EXPECT_FALSE(XR_ISDLLACCESS(""));
  EXPECT_EQ(XR_ABEND(), "A");
}

}  // namespace
}  // namespace xr
