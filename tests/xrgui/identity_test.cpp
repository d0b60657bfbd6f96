#include "xrgui/identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>

#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/words.h"

namespace xr {
namespace {

const std::vector<BaseVersion> kRunnerBase = {{"HB 1.1.1", "compiler of the tested build"},
                                              {"OOHG 2.3.0", "ooHG V2.3 - 2007.11.06"}};
const std::vector<std::string> kRunnerExclude = {"HB 999.999.999", "xHB 999.999.999",
                                                 "HMG 999.999.999"};
constexpr const char* kCompiler = "XR C++20 build 1.1-1";
constexpr const char* kToolkit = "ooHG V2.3 - 2007.11.06";

// Records boxes and sends the log to a file of its own.
class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = (std::filesystem::temp_directory_path() /
            (std::string("xrid_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
             "_" + std::to_string(std::random_device{}()) + ".LOG"))
               .string();
    std::filesystem::remove(log_);
    XRLOGSETFILE(log_);
    old_ = toolkit::set_presenter(&rec_);
  }
  void TearDown() override {
    toolkit::set_presenter(old_);
    XRLOGSETFILE("");
    std::filesystem::remove(log_);
  }
  bool check(const std::vector<BaseVersion>& base, std::string_view op,
             std::string_view compiler = kCompiler, std::string_view toolkit = kToolkit,
             const std::vector<std::string>& exclude = kRunnerExclude) {
    return XRICHECKCOMPILER(base, exclude, op, compiler, toolkit);
  }
  std::string log() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  const std::vector<toolkit::Box>& boxes() const { return rec_.boxes; }

  std::string log_;
  toolkit::RecordingPresenter rec_;
  toolkit::Presenter* old_ = nullptr;
};

TEST(VersionKey, ThreeZeroFilledComponents) {
  struct Case { const char* version; const char* seps; const char* key; } cases[] = {
      {"1.1.1", ".", "001001001"},
      {"2.3.0", ".", "002003000"},
      {"1.1-1", ".-", "001001001"},
      {"1.1-1", ".", "001001000"},   // "-" is no separator here: 1-1 reads 1
      {"2.3", ".", "002003000"},
      {"", ".", "000000000"},
      {"7a.b.12x.9", ".", "007000012"},
      {"999.999.999", ".", "999999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(XRIVERSIONKEY(c.version, c.seps), c.key) << c.version;
}

TEST_F(Identity, ToolkitFamilies) {
  struct Case { const char* text; const char* code; } cases[] = {
      {"ooHG V2.3 - 2007.11.06", "O1"},
      {"ooHG Extended", "E1"},                       // first match wins
      {"HB MiniGUI Extended Edition 1.4", "E1"},
      {"HB MiniGUI 1.0 (Build 3)", "M1"},
      {"HB MiniGUI 2.0 (Build 3)", "M2"},
  };
  for (const auto& c : cases) EXPECT_EQ(XRIMINIGUITYPE(c.text), c.code) << c.text;
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(XRIMINIGUITYPE("OOHG V2"), "?");  // case-sensitive
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].text.find("XR_MINIGUITYPE("), std::string::npos) << boxes()[0].text;
  EXPECT_NE(log().find("): Error detecting MiniGui type: OOHG V2\r\n"), std::string::npos) << log();
}

TEST_F(Identity, ThisBuildPassesTheRunnersListsUnderEquals) {
  EXPECT_EQ(XR_MINIGUITYPE(), "O1");
  EXPECT_EQ(XR_WORD(XR_COMPILERVERSION(), 4), "1.1-1");
  EXPECT_TRUE(XR_CHECKCOMPILER(kRunnerBase, kRunnerExclude, "="));
  EXPECT_TRUE(check(kRunnerBase, "="));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Identity, OperatorsCompareBothKeys) {
  struct Case { const char* toolkit; const char* compiler; const char* op; bool pass; const char* first; } cases[] = {
      {"ooHG V2.4 - x", kCompiler, "=", false, "Program compiled with not tested version of compiler"},
      {"ooHG V2.4 - x", kCompiler, ">", true, ""},
      {"ooHG V2.4 - x", kCompiler, "", true, ""},      // empty operator means ">"
      {"ooHG V2.4 - x", kCompiler, "<", false, "Program compiled with new version of compiler"},
      {"ooHG V2.2 - x", kCompiler, ">", false, "Program compiled with old version of compiler"},
      {kToolkit, "XR C++20 build 1.0-9", ">", false, "Program compiled with old version of compiler"},
      {kToolkit, "XR C++20 build 1.0-9", "<", true, ""},
      {kToolkit, "XR C++20 build 1.1.1", "=", true, ""},
  };
  for (const auto& c : cases) {
    rec_.boxes.clear();
    EXPECT_EQ(check(kRunnerBase, c.op, c.compiler, c.toolkit), c.pass) << c.toolkit << " " << c.op;
    if (c.pass) {
      EXPECT_TRUE(boxes().empty());
    } else {
      ASSERT_EQ(boxes().size(), 1u);
      EXPECT_EQ(boxes()[0].kind, toolkit::BoxKind::Stop);
      EXPECT_EQ(boxes()[0].text, std::string(c.first) + "\r\n" + c.compiler + "\r\n" + c.toolkit +
                                     "\r\n\r\nThis program has been tested with: \r\n"
                                     "compiler of the tested build\r\nooHG V2.3 - 2007.11.06");
    }
  }
}

TEST_F(Identity, TwoPartCompilerVersionGetsALeadingZero) {
  EXPECT_TRUE(check({{"HB 0.46.2", "c"}, {"OOHG 2.3", "t"}}, "=", "a b c 46.2"));
  EXPECT_FALSE(check({{"HB 46.2.0", "c"}, {"OOHG 2.3", "t"}}, "=", "a b c 46.2"));
}

TEST_F(Identity, MissingCompilerEntryComparesWithZero) {
  const std::vector<BaseVersion> base = {{"OOHG 2.3.0", "t"}};
  EXPECT_TRUE(check(base, ">"));
  EXPECT_FALSE(check(base, "="));
  EXPECT_TRUE(check(base, "=", "a b c 0.0"));
}

TEST_F(Identity, LaterEntriesReplaceEarlierAndXhbTakesNoPart) {
  EXPECT_TRUE(check({{"HB 9.9.9", "old"}, {"hb 1.1.1", "c"}, {"xhb 5.5.5", "x"},
                     {"HMG 1.0", "first"}, {"emg 2.3", "t"}}, "="));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Identity, MiniGuiFamiliesTakeTheirVersionFromTheirOwnWords) {
  EXPECT_TRUE(check({{"HB 1.1.1", "c"}, {"HMG 2.0.5", "t"}}, "=", kCompiler,
                    "HB MiniGUI 2.0 (Build 5)"));
  EXPECT_TRUE(check({{"HB 1.1.1", "c"}, {"EMG 1.4.6", "t"}}, "=", kCompiler,
                    "MiniGUI Extended 1.4 w x 6)"));
}

TEST_F(Identity, InvalidBaseEntryIsReportedBeforeAnythingElse) {
  struct Case { const char* identity; const char* word; } cases[] = {
      {"HB1 1.0", "HB1"},
      {"\xC9MG 2.3.0", "\xC9MG"},  // an accented letter is no plain one
  };
  for (const auto& c : cases) {
    rec_.boxes.clear();
    EXPECT_FALSE(check({{c.identity, "c"}}, "!"));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, toolkit::BoxKind::Stop);
    EXPECT_EQ(boxes()[0].text, std::string("Invalid Base Version: ") + c.word + " (" + c.identity +
                                   ")\r\nValid Versions: HB xHB HMG EMG OOHG");
  }
  EXPECT_EQ(log(), "");
}

TEST_F(Identity, UnknownToolkitFamilyLogsTwoLines) {
  EXPECT_FALSE(check(kRunnerBase, "=", kCompiler, "SomeKit 2.3"));
  ASSERT_EQ(boxes().size(), 2u);
  const std::string l = log();
  EXPECT_NE(l.find("Error detecting MiniGui type: SomeKit 2.3\r\n"), std::string::npos) << l;
  EXPECT_NE(l.find("Invalid MiniGui Type in Function XR_CHECKCOMPILER\r\n"), std::string::npos) << l;
}

TEST_F(Identity, InvalidOperatorIsLogged) {
  EXPECT_FALSE(check(kRunnerBase, "=>"));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(log().find("): Invalid Comparator Char into function XR_CHECKCOMPILER\r\n"),
            std::string::npos) << log();
}

TEST_F(Identity, ExcludeList) {
  // Only "." separates here, so the compiler's 1.1-1 is excluded as 1.1.1.
  EXPECT_FALSE(check(kRunnerBase, "=", kCompiler, kToolkit, {"hb 1.1.1"}));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text,
            std::string("Program compiled with invalid version of compiler\r\n") + kCompiler +
                "\r\n\r\nI'm detected error in running time with this version\r\n"
                "This program has been tested ok with: \r\ncompiler of the tested build\r\n"
                "ooHG V2.3 - 2007.11.06");

  rec_.boxes.clear();
  EXPECT_FALSE(check(kRunnerBase, "=", kCompiler, kToolkit, {"hmg 2.3"}));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text.substr(0, 49), "Program compiled with invalid version of MINIGUI\r");

  rec_.boxes.clear();
  EXPECT_TRUE(check(kRunnerBase, "=", kCompiler, kToolkit, {"OOHG 2.3.0", "EMG 2.3.0", "XHB 1.1.2"}));
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0].kind, toolkit::BoxKind::Exclamation);
  EXPECT_EQ(boxes()[0].text, "Invalid exclude version: OOHG");
  EXPECT_EQ(boxes()[1].text, "Invalid exclude version: EMG");
}

}  // namespace
}  // namespace xr
