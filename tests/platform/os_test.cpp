#include "platform/os/os.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace xr::os {
namespace {

TEST(SplitCommandLine, WindowsRules) {
  using V = std::vector<std::string>;
  struct Case { const char* line; V args; } cases[] = {
      {"", V{}},
      {"  \t ", V{}},
      {"prog", V{"prog"}},
      {"  prog  a   b ", V{"prog", "a", "b"}},
      {"prog\ta\tb", V{"prog", "a", "b"}},
      {"\"C:\\Program Files\\x.exe\" a", V{"C:\\Program Files\\x.exe", "a"}},
      {"C:\\dir\\\"x y\" z", V{"C:\\dir\\x y", "z"}},  // no escapes in the program token
      {"p \"a b\" c", V{"p", "a b", "c"}},
      {"p a\\\"b", V{"p", "a\"b"}},                    // 1 backslash + quote: literal quote
      {"p a\\\\\"b c\"", V{"p", "a\\b c"}},            // 2 backslashes + quote: one, quote opens
      {"p a\\\\\\\"b", V{"p", "a\\\"b"}},              // 3 backslashes + quote
      {"p a\\\\b", V{"p", "a\\\\b"}},                  // backslashes without quote stay
      {"p \"\"", V{"p", ""}},                           // an empty quoted argument
      {"p \"a\"\"b\"", V{"p", "a\"b"}},                 // "" inside quotes: a quote
      {"p a\"b c\"d", V{"p", "ab cd"}},
      {"p \"unterminated arg", V{"p", "unterminated arg"}},
      {"p $HOME * ; |", V{"p", "$HOME", "*", ";", "|"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.args) << c.line;
}

TEST(RunAndWait, ExitStatusAsSigned32Bits) {
  struct Case { const char* line; bool started; int status; } cases[] = {
      {"true", true, 0},
      {"sh -c \"exit 3\"", true, 3},
      {"sh -c \"exit 255\"", true, 255},
      {"sh -c \"kill -TERM $$\"", true, -15},
      {"sh -c \"kill -KILL $$\"", true, -9},
      {"no-such-program-xr-test", false, -1},
      {"", false, -1},
      {"\"\" x", false, -1},
  };
  for (const auto& c : cases) {
    ProcessResult r = run_and_wait(c.line, Streams::Inherit, 5);
    EXPECT_EQ(r.started, c.started) << c.line;
    EXPECT_EQ(r.status, c.status) << c.line;
  }
}

TEST(RunAndWait, NullStreams) {
  const char* probe = "sh -c \"test $(readlink /proc/self/fd/0) = /dev/null && test $(readlink /proc/self/fd/2) = /dev/null\"";
  EXPECT_EQ(run_and_wait(probe, Streams::Null, 0).status, 0);
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("xros_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "_" + std::to_string(std::random_device{}()));  // other checkouts may run the same test
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const char* name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

TEST_F(TempDir, ExclusiveFileIsNeverCreatedAndRefusesASecondHolder) {
  ExclusiveFile first;
  EXPECT_FALSE(first.open(at("missing")));
  EXPECT_FALSE(exists(at("missing")));

  ASSERT_TRUE(write_file(at("ctl"), ""));
  ASSERT_TRUE(first.open(at("ctl")));
  ExclusiveFile second;
  EXPECT_FALSE(second.open(at("ctl")));
  EXPECT_FALSE(second.is_open());
  first.close();
  EXPECT_TRUE(second.open(at("ctl")));
}

TEST_F(TempDir, FilesAndFolders) {
  const std::string f = at("a.txt");
  EXPECT_FALSE(read_file(f).has_value());
  ASSERT_TRUE(write_file(f, std::string("x\0y", 3)));
  EXPECT_EQ(read_file(f), std::string("x\0y", 3));
  EXPECT_EQ(append_file(f, "z"), AppendResult::Ok);
  EXPECT_EQ(read_file(f), std::string("x\0yz", 4));
  EXPECT_EQ(append_file(at("no/such/dir"), "z"), AppendResult::OpenFailed);
  EXPECT_FALSE(read_file(dir_.string()).has_value());  // a folder is no file
  EXPECT_TRUE(is_folder(dir_.string()));
  EXPECT_TRUE(remove_file(f));
  EXPECT_FALSE(remove_file(f));

  const std::string start = current_folder();
  ASSERT_TRUE(set_current_folder(dir_.string()));
  EXPECT_EQ(std::filesystem::path(current_folder()), std::filesystem::canonical(dir_));
  EXPECT_FALSE(set_current_folder("no such folder"));
  EXPECT_TRUE(set_current_folder(start));
  EXPECT_NE(program_path().find("platform_tests"), std::string::npos);
}

}  // namespace
}  // namespace xr::os
