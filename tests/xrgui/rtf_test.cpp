#include "platform/toolkit/rtf.h"

#include <gtest/gtest.h>

#include "xrgui/richtext.h"

namespace xr {
namespace {

TEST(Rtf, PlainTextOfRtf) {
  struct {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 {\\b Hola}}", "Hola"},
      {"{\\rtf1 a\\par b\\par}", "a\r\nb"},                      // the last \par is the document's own
      {"{\\rtf1 a\\par\\par}", "a\r\n"},
      {"{\\rtf1 uno\\line dos\\tab tres}", "uno\r\ndos\ttres"},
      {"{\\rtf1 \\'e1\\'F1 \\{x\\} \\\\ \\~}", "\xe1\xf1 {x} \\ \xa0"},
      {"{\\rtf1 a\\u241?b \\uc2\\u233xxc \\uc0\\u250 d}", "a\xf1" "b \xe9" "c \xfa" "d"},
      {"{\\rtf1 \\u8364\\'80 \\u8212? \\u20013?x}", "\x80 \x97 ?x"},  // no such character: the fallback
      {"{\\rtf1{\\info{\\title T}}{\\*\\gen G}{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}} v}", "link v"},
      {"{\\rtf1{\\stylesheet{\\s1 Normal;}}{\\colortbl;\\red1\\green2\\blue3;}{\\pict 0a0b}\\bin3 {}}z}", "z"},
      {"{\\rtf1 a\\emdash b\\lquote c\\rdblquote\\bullet}", "a\x97" "b\x91" "c\x94\x95"},
      {"plain\r\ntext\nlines", "plain\r\ntext\r\nlines"},  // not RTF: loaded as text
      // Damaged input gives what could be read.
      {"{\\rtf1 abc\\'e", "abc"},
      {"{\\rtf1 abc}}}}def", "abcdef"},
      {"{\\rtf1 {{{{x", "x"},
      {"{\\rtf1 \\b", ""},
      {"{\\rtf1 \\bin999999999 x}", ""},
      {"{\\rtf1 \\u99999999999999999999? q}", "? q"},
      // Control characters other than the tab are not held (raw, escaped or in plain text).
      {"{\\rtf1 a\\'00b\x01" "c\x0b\td}", "abc\td"},
      {"x\x01y\x02z", "xyz"},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_RTF2TXT(c.rtf), c.text) << c.rtf;
}

TEST(Rtf, TextThroughRtfComesBack) {
  const char* texts[] = {"", "a", "a\r\n", "\r\n\r\n", "Hola {mundo} \\ barra\r\nl\xednea\t2",
                         "\x80\x81\x9f\xff end", "   blancos   "};
  for (const char* t : texts) {
    const std::string rtf = XR_TXT2RTF(t);
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
    EXPECT_EQ(XR_RTF2TXT(rtf), t) << rtf;
    EXPECT_EQ(XR_RTF2RTF(rtf), rtf);  // normalised RTF is a fixed point
  }
}

TEST(Rtf, FontNamesWithControlCharactersReadBackAlike) {
  const std::string once = XR_RTF2RTF("{\\rtf1{\\fonttbl{\\f0\\fswiss\\tab Ar\\'09ial;}}x}");
  EXPECT_NE(once.find("\\fcharset0 Arial;"), std::string::npos) << once;
  EXPECT_EQ(XR_RTF2RTF(once), once);
}

TEST(Rtf, NormalisedRtfKeepsFormatting) {
  const std::string in =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern\\fcharset0 Courier New;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}\\pard\\qc\\f1\\fs30 A{\\b\\i B}\\cf1\\ul C\\par\\pard\\li720 D}";
  const std::string out = XR_RTF2RTF(in);
  EXPECT_EQ(out,
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
            "{\\f1\\fmodern\\fcharset0 Courier New;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
            "\\viewkind4\\uc1\\pard\\qc\\f1\\fs30 A\\b\\i B\\cf1\\b0\\i0\\ul C\\par\r\n\\pard\\li720 D\\par\r\n}\r\n");
  rtf::Document d = rtf::read(out);
  ASSERT_EQ(d.paragraphs.size(), 2u);
  ASSERT_EQ(d.paragraphs[0].runs.size(), 3u);
  EXPECT_TRUE(d.paragraphs[0].runs[1].format.bold && d.paragraphs[0].runs[1].format.italic);
  EXPECT_EQ(d.colors.at(static_cast<std::size_t>(d.paragraphs[0].runs[2].format.color)), (rtf::Color{255, 0, 0}));
  EXPECT_EQ(d.paragraphs[1].format.left_indent, 720);
  EXPECT_EQ(d.paragraphs[1].runs[0].format.size, 30);  // character format runs on over \pard
}

// Groups the reader does not interpret (a picture with binary data, an
// object, the style sheet) come back byte for byte, at their place, through
// reading, inserting text and writing again.
TEST(Rtf, UninterpretedGroupsAreKeptAsTheyStand) {
  const std::string pict = std::string("{\\pict\\wmetafile8\\picw10 0a0b{\\*\\blipuid 01}\\bin4 ") +
                           std::string("}{\0\\", 4) + "}";
  const std::string object = "{\\object\\objemb{\\*\\objdata 0102}}";
  const std::string style = "{\\stylesheet{\\s1 Normal;}}";
  const std::string shp = "{\\*\\shppict" + pict + "}";
  const std::string in = "{\\rtf1{\\fonttbl{\\f0 Arial;{\\*\\panose 0}}}" + style +
                         "\\f0 before " + shp + "{\\b after}" + object + "\\par end}";
  rtf::Document d = rtf::read(in);
  EXPECT_EQ(rtf::plain_text(d), "before after\r\nend");
  rtf::insert_text(d, 0, "A");
  rtf::insert_text(d, rtf::text_length(d), "Z");
  std::string out = rtf::write(d);
  EXPECT_NE(out.find("before " + shp + "\\b after"), std::string::npos) << out;  // between its neighbours
  EXPECT_EQ(out.find(shp), out.rfind(shp)) << out;                 // once
  EXPECT_NE(out.find(object), std::string::npos) << out;
  EXPECT_LT(out.find(style), out.find("\\viewkind4")) << out;    // the style sheet stays in the head
  EXPECT_EQ(out.find("panose"), std::string::npos) << out;        // inside the font table: not kept
  EXPECT_EQ(rtf::plain_text(rtf::read(out)), "Abefore after\r\nendZ");
  EXPECT_EQ(rtf::write(rtf::read(out)), out);  // stable once normalised
  // A kept group that opens a paragraph leaves the paragraph its format.
  const std::string centred = rtf::write(rtf::read("{\\rtf1 a\\par\\pard\\qc{\\*\\listtag0}b\\par}"));
  EXPECT_EQ(rtf::write(rtf::read(centred)), centred);
  EXPECT_NE(centred.find("\\qc{\\*\\listtag0}"), std::string::npos) << centred;
  // A group the input ends inside is not kept (it may end inside a control
  // word or binary data); the text before it is.
  const std::string cut = rtf::write(rtf::read("{\\rtf1 x{\\pict 0a{\\*\\b 1\\"));
  EXPECT_EQ(cut.find("pict"), std::string::npos) << cut;
  EXPECT_EQ(rtf::plain_text(rtf::read(cut)), "x");
}

TEST(Rtf, InsertAtPlainTextPositions) {
  struct {
    long position;
    const char* text;
  } cases[] = {{0, "#ab\r\ncd"}, {1, "a#b\r\ncd"}, {2, "ab#\r\ncd"}, {3, "ab#\r\ncd"},
               {4, "ab\r\n#cd"}, {6, "ab\r\ncd#"}, {60, "ab\r\ncd#"}};
  for (const auto& c : cases) {
    rtf::Document d = rtf::from_text("ab\r\ncd");
    rtf::insert_text(d, static_cast<std::size_t>(c.position), "#");
    EXPECT_EQ(rtf::plain_text(d), c.text) << c.position;
  }
  // Line ends in the text break the paragraph; the rest follows the text.
  rtf::Document two = rtf::from_text("ab\r\ncd");
  rtf::insert_text(two, 1, "X\r\nY\nZ");
  EXPECT_EQ(rtf::plain_text(two), "aX\r\nY\r\nZb\r\ncd");
  EXPECT_EQ(two.paragraphs.size(), 4u);
  rtf::insert_text(two, 0, "\r\n");
  EXPECT_EQ(rtf::plain_text(two), "\r\naX\r\nY\r\nZb\r\ncd");
  // The text takes the format of the character before it.
  rtf::Document d = rtf::read("{\\rtf1 a{\\b b}c}");
  rtf::insert_text(d, 2, "X");
  EXPECT_EQ(d.paragraphs[0].runs[1].text, "bX");
}

// The marker lands where the plain-text position is; the answer is the
// place of the character at that position in the RTF text.
TEST(Rtf, MemoPositions) {
  const std::string rtf = XR_TXT2RTF("Hola\r\nmundo");
  int n = 0;
  auto marker = [&n] { return "CdQ" + std::to_string(100 + n++); };
  const std::size_t body = rtf.find("Hola");
  // Position 1: the caret goes to 2, the marker follows "Ho"; the answer is
  // the place of "H", the first character.
  EXPECT_EQ(XR_RTF2MEMOPOS(rtf, 1, marker), static_cast<long>(body) + 1);
  EXPECT_EQ(XR_RTF2MEMOPOS(rtf, 3, marker), static_cast<long>(body) + 3);
  EXPECT_EQ(XR_RTF2MEMOPOS(rtf, 0, marker), static_cast<long>(body));
  // At the end of the text (position 11 = length): after the last "o".
  const std::size_t last = rtf.find("mundo") + 5;
  EXPECT_EQ(XR_RTF2MEMOPOS(rtf, 11, marker), static_cast<long>(last));
  // A marker the text already holds is not used.
  n = 0;
  const std::string holds = XR_TXT2RTF("CdQ100 x");
  EXPECT_EQ(XR_RTF2MEMOPOS(holds, 0, marker), static_cast<long>(holds.find("CdQ100")));
  EXPECT_EQ(n, 2);
}

}  // namespace
}  // namespace xr
