#include <algorithm>
#include "xrlib/values.h"

#include <gtest/gtest.h>

#include <cmath>

namespace xr {
namespace {

TEST(ToDoStr, EveryType) {
  struct Case { Value value; const char* out; } cases[] = {
      {Value(), "*NIL*"},
      {Value("abc"), "abc"},
      {Value::long_text("memo\r\ntext"), "memo\r\ntext"},
      {Value::object(), "*OBJ*"},
      {Value::date({2026, 3, 7}), "20260307"},
      {Value::date({}), "        "},
      {Value(5), "0000000005"},
      {Value(-1), "00000000-1"},
      {Value(9), "0000000009"},
      {Value::number(45296.12, 2), "0000045296.12"},  // 10 + 1 + 2 positions
      {Value::number(12345678901.0), "00000000012345678901"},  // wide default field
      {Value::number(-1000000000.0), "000000000-1000000000"},
      {Value(true), ".T."},
      {Value(false), ".F."},
      {Value::array({Value(1), Value("a"), Value(true)}), "0000000001\r\na\r\n.T."},
      {Value::array({Value::array({Value("x"), Value("y")}), Value("z")}), "x\r\ny\r\nz"},
      {Value::array(), ""},
      {Value::action("XR_ABEND()"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_TODOSTR(c.value), c.out);
}

TEST(StrCero, WidthsDecimalsAndOverflow) {
  struct Case { Value n; std::optional<int> width; std::optional<int> dec; const char* out; } cases[] = {
      {Value(5), {}, {}, "0000000005"},
      {Value(7), 2, {}, "07"},
      {Value::number(45296.12, 2), 5, {}, "45296"},
      {Value(-5), 4, {}, "00-5"},
      {Value(123), 2, {}, "**"},
      {Value::number(3.5, 1), 6, 1, "0003.5"},
      {Value(7), {}, 2, "0000000007"},            // decimals alone are ignored
      {Value::number(2.5), 1, {}, "3"},           // halves round away from zero
      {Value::number(-2.5), 2, {}, "-3"},
      {Value::number(-0.4), 3, {}, "000"},        // no negative zero
      {Value::number(9.996, 2), 5, 2, "10.00"},
      {Value::number(99.996, 2), 5, 2, "*****"},  // rounding pushes it out of the field
      // Halves as the figure reads, though 1.005 and 0.285 are stored a hair below.
      {Value::number(1.005, 2), 4, 2, "1.01"},
      {Value::number(-1.005, 2), 5, 2, "-1.01"},
      {Value::number(0.285, 2), 4, 2, "0.29"},
      {Value::number(1e15 + 0.5), 17, {}, "01000000000000001"},  // past 15 digits too
      {Value::number(1e300), 14, 10, "**************"},          // no "inf"
      {Value("12"), 4, {}, ""},                   // not a number
  };
  for (const auto& c : cases) EXPECT_EQ(XR_STRCERO(c.n, c.width, c.dec), c.out) << c.out;
}

TEST(CaseRules, UpperDropsSpanishAccentsOnly) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"cami\xF3n", "CAMION"},
      {"\xDC", "\xDC"},                         // U with diaeresis is not mapped
      {"\xF1" "and\xFA \xD1", "NANDU N"},
      {"\xE0\xE7", "\xE0\xE7"},
      {"abcXYZ 09!", "ABCXYZ 09!"},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_UPPER(std::string_view(c.in)), c.out);
  EXPECT_EQ(XR_UPPER(Value(12)), Value(12));
  EXPECT_EQ(XR_UPPER(Value("a")), Value("A"));
}

TEST(CaseRules, LowerRaisesFirstLetterOfEachWord) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"HELLO  WORLD", "Hello  World"},
      {"1st (abc", "1St (Abc"},
      {"123 !!", "123 !!"},
      {"  ONE\tTWO ", "  One\ttwo "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_LOWER(c.in), c.out);
}

// Every word is visited in one pass: 400,000 words (a rescan from the start
// for each word took hours at this size) come back each with its first
// letter raised and the blanks between them kept.
TEST(CaseRules, LowerOfManyWordsInOnePass) {
  std::string in, want;
  for (int i = 0; i < 400000; ++i) {
    const char* sep = i % 3 == 0 ? "  " : " ";
    in += i % 2 ? "WORD" : "(abc";
    in += sep;
    want += i % 2 ? "Word" : "(Abc";
    want += sep;
  }
  const std::string got = XR_LOWER(in);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "first difference at " << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
}

TEST(StrTran, CaseInsensitiveWithStartAndCount) {
  struct Case { std::optional<std::string_view> text; const char* s; const char* r; long start; long count; const char* out; } cases[] = {
      {"Abc abc", "B", "x", 0, 0, "Axc axc"},
      {"Abc abc", "B", "x", 0, 1, "Axc abc"},
      {"Abc abc", "B", "x", 3, 0, "Abc axc"},
      {"abcx", "c", "Z", 0, 0, "abZx"},
      {"aaaa", "aa", "b", 0, 0, "bb"},        // occurrences do not overlap
      {"abc", "", "x", 0, 0, "abc"},
      {std::nullopt, "a", "b", 0, 0, ""},
      {"abc", "c", "", 9, 0, "abc"},           // start past the end
      {"ABC", "abc", "q", 1, 0, "q"},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_STRTRAN(c.text, c.s, c.r, c.start, c.count), c.out) << c.out;
}

TEST(Centering, CenterAndPosCenter) {
  EXPECT_EQ(XR_CENTER(6, " ab "), "  ab  ");
  EXPECT_EQ(XR_CENTER(2, "abc"), "abc");
  EXPECT_EQ(XR_CENTER(5, "ab"), " ab  ");
  EXPECT_DOUBLE_EQ(XR_POSCENTER("abcde"), 37.5);
  EXPECT_DOUBLE_EQ(XR_MENOSCERO(-3), 0);
  EXPECT_DOUBLE_EQ(XR_MENOSCERO(2.5), 2.5);
}

TEST(Bits, CharacterToHexAndBinary) {
  EXPECT_EQ(XR_C2H("J"), "4a");
  EXPECT_EQ(XR_C2H(""), "00");
  EXPECT_EQ(XR_C2H("\xFF"), "ff");
  EXPECT_EQ(XR_C2B("A"), "01000001");
  EXPECT_EQ(XR_C2B("\x80"), "10000000");
  const std::vector<int> bits = XR_C2BV("A");
  EXPECT_EQ(bits, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(XR_BIT(bits, 0), 1);
  EXPECT_EQ(XR_BIT(bits, 6), 1);
  EXPECT_EQ(XR_BIT(bits, 7), 0);
  EXPECT_EQ(XR_BIT(bits, 8), 0);   // no such bit
}

TEST(Bits, Synchsafe) {
  EXPECT_EQ(XR_SYNCHSAFE(std::string_view("\x00\x00\x02\x01", 4)), 257u);
  EXPECT_EQ(XR_SYNCHSAFE("\xFF\xFF\xFF\xFF"), 0x0FFFFFFFu);  // bit 7 ignored
  EXPECT_EQ(XR_SYNCHSAFE(""), 0u);
}

TEST(Bases, HexDecimalBinary) {
  struct { double n; const char* hex; } d2h[] = {{255, "FF"}, {0, ""}, {-4, ""}, {16, "10"}, {4096, "1000"},
                                           {HUGE_VAL, ""}, {NAN, ""}};
  for (const auto& c : d2h) EXPECT_EQ(XR_D2H(c.n), c.hex) << c.n;
  struct { const char* hex; double n; } h2d[] = {{" 1F ", 31}, {"ff", -17}, {"10", 16}, {"", 0}, {"G", -1}};
  for (const auto& c : h2d) EXPECT_DOUBLE_EQ(XR_H2D(c.hex), c.n) << c.hex;
  struct { const char* bin; double n; } b2d[] = {{"101", 5}, {"12", 4}, {" 1", 1}, {"1x1", 5}, {"", 0}};
  for (const auto& c : b2d) EXPECT_DOUBLE_EQ(XR_B2D(c.bin), c.n) << c.bin;
}

}  // namespace
}  // namespace xr
