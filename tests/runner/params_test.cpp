#include <gtest/gtest.h>

#include "platform/toolkit/toolkit.h"
#include "runner/xr_run.h"

namespace xr::runner {
namespace {

TEST(ParameterLine, TwentyArgumentsJoinedByOneBlank) {
  using V = std::vector<std::string>;
  struct Case { V args; const char* line; } cases[] = {
      {V{}, ""},
      {V{"VRX", "C:\\My", "Folder\\job.par"}, "VRX C:\\My Folder\\job.par"},
      {V{"", "VRX", "", "a"}, "VRX  a"},          // empty arguments keep their blanks
      {V{" VRX ", "a "}, "VRX  a"},
  };
  for (const auto& c : cases) EXPECT_EQ(parameter_line(c.args), c.line);
  V many;
  for (int i = 1; i <= 21; ++i) many.push_back(std::to_string(i));
  EXPECT_EQ(parameter_line(many), "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20");
}

TEST(ParameterFile, LinesEndOnlyAtCrLf) {
  using V = std::vector<std::string>;
  struct Case { std::string content; V lines; } cases[] = {
      {"", V{""}},
      {"a\r\nb", V{"a", "b"}},
      {"a\r\nb\r\n", V{"a", "b", ""}},
      {"a\nb\rc", V{"a\nb\rc"}},
      {"a\x1A", V{"a"}},                     // the end-of-file mark as last byte
      {"a\x1A\x1A", V{"a\x1A"}},             // only one of them
      {"a\x1A" "b", V{"a\x1A" "b"}},
      {"\tx\ty", V{"    x   y"}},             // tabs to the next multiple of 4
  };
  for (const auto& c : cases) EXPECT_EQ(parameter_file_lines(c.content), c.lines);
}

TEST(ParameterFile, LongLinesWrapAt1024Columns) {
  // No blank at all: cut at column 1024.
  std::string solid(1030, 'x');
  EXPECT_EQ(parameter_file_lines(solid), (std::vector<std::string>{std::string(1024, 'x'), "xxxxxx"}));
  // A blank in column 1024 still fits; one in column 1025 does not.
  std::string fits = std::string(1023, 'a') + " " + "tail";
  EXPECT_EQ(parameter_file_lines(fits), (std::vector<std::string>{std::string(1023, 'a') + " ", "tail"}));
  std::string beyond = std::string(1000, 'a') + " " + std::string(23, 'b') + " " + "tail";
  EXPECT_EQ(parameter_file_lines(beyond),
            (std::vector<std::string>{std::string(1000, 'a') + " ", std::string(23, 'b') + " tail"}));
  // Exactly 1024 columns is no long line.
  EXPECT_EQ(parameter_file_lines(std::string(1024, 'z')).size(), 1u);
  // A tab that pushes the line past 1024 columns counts with its width.
  EXPECT_EQ(parameter_file_lines("\t" + std::string(1021, 'q')).size(), 2u);
  // Long remainders wrap again.
  EXPECT_EQ(parameter_file_lines(std::string(3000, 'r')).size(), 3u);
}

TEST(ParameterFile, KeysValuesAndLastLineWins) {
  const Parameters p = read_parameters(
      "  command  prog   a  b  \r\n"
      "MODE HIDE\r\n"
      "unknown value\r\n"
      "\r\n"
      "ConTrol c.ctl\r\n"
      "mode MAXIMIZE\r\n"
      "DEFAULTPATH\r\n");
  EXPECT_EQ(p.command, "prog   a  b");
  EXPECT_EQ(p.control, "c.ctl");
  EXPECT_EQ(p.mode, "MAXIMIZE");
  EXPECT_EQ(p.default_path, "");
  // Keys are upper-cased plainly: an accented letter does not pass for its plain one.
  const Parameters none = read_parameters("COMMANDS x\r\nCONTROLX y\r\nCOMM\xC1ND z\r\ncontr\xF3l w\r\n");
  EXPECT_FALSE(none.command.has_value());
  EXPECT_FALSE(none.control.has_value());
}

TEST(RunCycle, ModeWordsToShowCodes) {
  struct Case { const char* mode; int code; } cases[] = {
      {"HIDE", 0}, {"MINIMIZE", 6}, {"MAXIMIZE", 3}, {"NORMAL", 5}, {"hide", 5}, {"Hide", 5}, {"", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(show_code(c.mode), c.code) << c.mode;
}

TEST(RunCycle, PlaceholdersSayOnceThatTheyAreSuspended) {
  toolkit::RecordingPresenter rec;
  toolkit::Presenter* old = toolkit::set_presenter(&rec);
  STREAMOUT();
  PASTERTF(1, "x");
  GETCONTROLINDEX("a", "b", 3.5);
  ZD_MGWAIT(true);
  toolkit::set_presenter(old);
  ASSERT_EQ(rec.boxes.size(), 4u);
  EXPECT_EQ(rec.boxes[0].text, "Function STREAMOUT suspend from XR_Run");
  EXPECT_EQ(rec.boxes[1].text, "Function PASTERTF suspend from XR_Run");
  EXPECT_EQ(rec.boxes[2].text, "Function GETCONTROLINDEX suspend from XR_Run");
  EXPECT_EQ(rec.boxes[3].text, "Function ZD_MGWAIT suspend from XR_Run");
  for (const auto& b : rec.boxes) EXPECT_EQ(b.kind, toolkit::BoxKind::Information);
}

}  // namespace
}  // namespace xr::runner
