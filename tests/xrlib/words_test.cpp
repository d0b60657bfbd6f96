#include "xrlib/words.h"

#include <gtest/gtest.h>

namespace xr {
namespace {

TEST(Trim, TrailingBlanksOnlyThenLeadingWhiteSpace) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"", ""}, {"   ", ""}, {" a ", "a"}, {"\t\r\n a  b  ", "a  b"},
      {"a\t", "a\t"},       // a trailing tab is no blank
      {"a\t ", "a\t"},      // blanks after it go, the tab stays
      {"\t", ""},           // leading white space takes a lone tab
  };
  for (const auto& c : cases) EXPECT_EQ(XR_TRIM(c.in), c.out) << "[" << c.in << "]";
}

TEST(Words, CountAndPick) {
  struct Case { const char* text; long count; long n; const char* word; } cases[] = {
      {"", 0, 1, ""},
      {"   ", 0, 1, ""},
      {"  a   b  ", 2, 2, "b"},
      {"a b", 2, 3, ""},
      {"a b", 2, 0, ""},
      {"a b", 2, -1, ""},
      {"a\tb", 1, 1, "a\tb"},          // a tab does not separate words
      {"a \tb", 2, 2, "b"},            // a tab after a blank is leading white space
      {"a\t b", 2, 1, "a\t"},          // a tab before a blank stays with the word
      {"a \t", 1, 2, ""},              // the tab is trimmed away as a word of its own
      {"x\r\ny z", 2, 1, "x\r\ny"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XR_WORDS(c.text), c.count) << "[" << c.text << "]";
    EXPECT_EQ(XR_WORD(c.text, c.n), c.word) << "[" << c.text << "] n=" << c.n;
  }
  EXPECT_EQ(XR_WORDS(), 0);
  EXPECT_EQ(XR_WORD("a b"), "a");
}

TEST(Words, PositionAndTail) {
  struct Case { const char* text; long n; long pos; const char* tail; } cases[] = {
      {"  ab  cd  ", 1, 3, "ab  cd  "},
      {"  ab  cd  ", 2, 7, "cd  "},
      {"  ab  cd  ", 3, 11, ""},        // past the words: length + 1
      {"ab", 0, 0, "ab"},               // position 0 yields the whole text
      {"KEY  some value  ", 2, 6, "some value  "},
      {"COMMAND", 2, 8, ""},
      {"", 1, 1, ""},
      {"\t a b", 2, 5, "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XR_WORDIND(c.text, c.n), c.pos) << "[" << c.text << "] n=" << c.n;
    EXPECT_EQ(XR_WORDSUBSTR(c.text, c.n), c.tail) << "[" << c.text << "] n=" << c.n;
  }
}

TEST(Words, DeleteKeepsNeighbourBlanks) {
  struct Case { const char* text; long n; const char* out; } cases[] = {
      {"a b c", 2, "a   c"},
      {"a b c", 1, "b c"},
      {"a b c", 3, "a b"},
      {"  a b ", 5, "a b"},
      {" a ", 0, " a "},
      {" a ", -3, " a "},
      {"VRX C:\\My Folder\\job.par", 1, "C:\\My Folder\\job.par"},
      {"ab b", 2, "ab"},                // the word is searched from its own position
  };
  for (const auto& c : cases) EXPECT_EQ(XR_WORDDEL(c.text, c.n), c.out) << "[" << c.text << "]";
}

TEST(Words, Insert) {
  struct Case { const char* text; const char* word; long n; const char* out; } cases[] = {
      {"a c", "b", 2, "a b c"},
      {"a", "b", 5, "a b"},
      {"a", "b", 0, "b a"},
      {"  a  ", "b", 1, "  b a  "},
      {"", "b", 1, " b"},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_WORDINS(c.text, c.word, c.n), c.out) << "[" << c.text << "]";
}

TEST(Words, FindWordAndPrefix) {
  struct Case { const char* word; const char* text; long pos; long prefix_pos; } cases[] = {
      {"b", "a b b", 2, 2},
      {"B", "a b", 0, 0},           // case-sensitive
      {" b ", "a b", 2, 2},         // the word is trimmed first
      {"", "a b", 0, 0},            // an empty word matches nothing
      {"co", "a cost", 0, 2},
      {"cost", "a co", 0, 0},
      {"b", "", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XR_WORDPOS(c.word, c.text), c.pos) << "[" << c.word << "] in [" << c.text << "]";
    EXPECT_EQ(XR_WORDSTRPOS(c.word, c.text), c.prefix_pos) << "[" << c.word << "] in [" << c.text << "]";
  }
}

}  // namespace
}  // namespace xr
