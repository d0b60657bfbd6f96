#include "xrlib/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

#include "platform/toolkit/toolkit.h"

namespace xr {
namespace {

// Points the log at a fresh file and records the boxes.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (std::filesystem::temp_directory_path() /
             ("xrlog_" + std::to_string(std::random_device{}()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".LOG"))
                .string();
    std::filesystem::remove(path_);
    XRLOGSETFILE(path_);
    old_ = toolkit::set_presenter(&boxes_);
  }
  void TearDown() override {
    toolkit::set_presenter(old_);
    XRLOGSETFILE("");
    std::filesystem::remove(path_);
  }
  std::string file() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The file without the time stamp and blank that begin the entry.
  std::string entry() const {
    const std::string f = file();
    EXPECT_TRUE(is_stamp(f.substr(0, 25))) << f;
    return f.size() > 25 ? f.substr(25) : f;
  }
  // "Www Mmm dd hh:mm:ss yyyy " with English names and a blank-padded day.
  static bool is_stamp(const std::string& s) {
    static const std::string days = "Sun Mon Tue Wed Thu Fri Sat ";
    static const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
    auto digits = [&](size_t at, size_t n) {
      for (size_t i = at; i < at + n; ++i)
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
      return true;
    };
    return s.size() == 25 && days.find(s.substr(0, 4)) % 4 == 0 &&
           months.find(s.substr(4, 4)) % 4 == 0 && (s[8] == ' ' || digits(8, 1)) && digits(9, 1) &&
           s[10] == ' ' && digits(11, 2) && s[13] == ':' && digits(14, 2) && s[16] == ':' &&
           digits(17, 2) && s[19] == ' ' && digits(20, 4) && s[24] == ' ';
  }

  std::string path_;
  toolkit::RecordingPresenter boxes_;
  toolkit::Presenter* old_ = nullptr;
};

TEST(LogStamp, TwentyFourCharacters) {
  struct Case { int y, mo, d, wd, h, mi, s; const char* out; } cases[] = {
      {2026, 12, 2, 6, 4, 30, 30, "Sat Dec  2 04:30:30 2026"},
      {2026, 1, 31, 0, 23, 5, 9, "Sun Jan 31 23:05:09 2026"},
      {999, 7, 10, 3, 0, 0, 0, "Wed Jul 10 00:00:00 0999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XRLOGSTAMP(c.y, c.mo, c.d, c.wd, c.h, c.mi, c.s), c.out);
    EXPECT_EQ(std::string(c.out).size(), 24u);
  }
}

TEST_F(LogTest, LineFromMainWithoutBox) {
  Frame frame("MAIN");
  unsigned line = 0;
  EXPECT_TRUE(XR_LOG(Value("disk full"), false)); line = __LINE__;
  EXPECT_EQ(entry(), "Stack(2) MAIN(" + std::to_string(line) + "): disk full\r\n");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(LogTest, BoxShowsTheWholeLineCaptionedWithThePath) {
  Frame frame("MAIN");
  EXPECT_TRUE(XR_LOG(Value("shown")));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Information);
  EXPECT_EQ(boxes_.boxes[0].caption, path_);
  const std::string& text = boxes_.boxes[0].text;  // the line with its line feed
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, text.size() - 1) + "\r\n", file());
}

TEST_F(LogTest, ValuesAsTextAndEveryLineEndsInCrLf) {
  Frame frame("MAIN");
  XR_LOG(Value(5), false);
  XR_LOG(Value(), false);
  XR_LOG(Value::array({Value("first"), Value("second")}), false);
  XR_LOG(Value("bare\nfeed"), false);
  const std::string f = file();
  EXPECT_NE(f.find("): 0000000005\r\n"), std::string::npos) << f;
  EXPECT_NE(f.find("): *NIL*\r\n"), std::string::npos);
  EXPECT_NE(f.find("): first\r\nsecond\r\n"), std::string::npos);  // second at the margin
  EXPECT_NE(f.find("): bare\r\nfeed\r\n"), std::string::npos);
  EXPECT_EQ(f.find("\r\r"), std::string::npos);
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i] == '\n') {
      EXPECT_EQ(f[i - 1], '\r') << i;
    }
}

unsigned g_b_line = 0;
void routine_b(bool with_stack) {
  Frame frame("b");  // names are kept in upper case
  XR_LOG(Value("value"), false, with_stack); g_b_line = __LINE__;
}

TEST_F(LogTest, StackListFromInnerRoutineOutToMain) {
  Frame main_frame("MAIN");
  main_frame.at(), routine_b(true);
  const unsigned main_line = __LINE__ - 1;
  const std::string b = "B(" + std::to_string(g_b_line) + ")";
  const std::string indent(25, ' ');
  EXPECT_EQ(entry(), b + "\r\n" + indent + "MAIN(" + std::to_string(main_line) + ")\r\n" + indent +
                         "Stack(3) " + b + ": value\r\n");
}

TEST_F(LogTest, StackListStopsAtMainButDepthCountsEveryRoutine) {
  Frame outer("OUTER");
  Frame main_frame("  main ");  // compared trimmed and upper-cased
  routine_b(true);
  const std::string e = entry();
  EXPECT_EQ(e.find("OUTER"), std::string::npos) << e;
  EXPECT_NE(e.find("Stack(4) B("), std::string::npos) << e;
}

void routine_without_frame() { XR_LOG(Value("x"), false); }

TEST_F(LogTest, CallerWithoutFrameIsNamedFromItsSignature) {
  Frame frame("MAIN");
  routine_without_frame();
  EXPECT_NE(entry().find("Stack(3) ROUTINE_WITHOUT_FRAME("), std::string::npos) << entry();
  EXPECT_EQ(XR_LOGSTACKNUM(), 2);
  EXPECT_EQ(XR_LOGSTACKCHAR().size(), 1u);
}

TEST_F(LogTest, UnopenableFileShowsErrorBoxEvenWithoutShowBox) {
  XRLOGSETFILE("/nonexistent-xr-folder/app.LOG");
  EXPECT_FALSE(XR_LOG(Value("lost"), false));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Error);
  EXPECT_EQ(boxes_.boxes[0].caption, "ERROR");
  EXPECT_EQ(boxes_.boxes[0].text, "Open Error for file /nonexistent-xr-folder/app.LOG");
  EXPECT_EQ(XR_LOGAUXILIAR("x", 1), 1);
}

TEST(LogFile, BesideTheProgram) {
  const std::string f = XR_LOGFILE();
  ASSERT_GT(f.size(), 4u);
  EXPECT_EQ(f.substr(f.size() - 4), ".LOG");
  EXPECT_NE(f.find("xrlib_tests"), std::string::npos);
}

}  // namespace
}  // namespace xr
