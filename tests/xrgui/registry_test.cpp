#include "xrgui/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "gui_fixture.h"
#include "platform/desktop/registry.h"

namespace xr {
namespace {

namespace reg = xr::registry;
const Value kUser = Value::number(2147483649.0);  // HKEY_CURRENT_USER
const Value kMachine = Value::number(2147483650.0);

// The store lives under a configuration folder of the test's own.
class Registry : public testing::GuiFolderTest {
 protected:
  void SetUp() override {
    GuiFolderTest::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    old_xdg_ = old ? old : "";
    had_xdg_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (had_xdg_) setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    GuiFolderTest::TearDown();
  }
  std::string stored(const Value& root, const std::string& key, const std::string& name) {
    auto d = reg::query_value(static_cast<std::uint32_t>(root.as_number()), key, name);
    return d ? d->bytes : "<missing>";
  }
  std::string old_xdg_;
  bool had_xdg_ = false;
};

TEST_F(Registry, ValuesAreWrittenAsTextAndReadBack) {
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Missing"), "");  // the key is created
  EXPECT_EQ(reg::open_key(reg::kCurrentUser, "software\\FIRM\\app", false), 0);
  struct {
    Value value;
    std::string bytes;
  } cases[] = {
      {Value(true), std::string(".T.\0", 4)},
      {Value(false), std::string(".F.\0", 4)},
      {Value(12), std::string("12\0", 3)},
      {Value::number(-3.5, 2), std::string("-3.50\0", 6)},
      {Value(""), std::string("\0", 1)},
      {Value::date({2024, 1, 31}), std::string("31/01/2024\0", 11)},
      {Value("texto con \xf1"), std::string("texto con \xf1\0", 12)},
  };
  for (const auto& c : cases) {
    XR_SETREG(kUser, "Software\\Firm\\App", "V", c.value);
    EXPECT_EQ(stored(kUser, "Software\\Firm\\App", "v"), c.bytes);
    std::string text = c.bytes.substr(0, c.bytes.size() - 1);
    EXPECT_EQ(XR_GETREG(kUser, "SOFTWARE\\Firm\\App", "V"), text);
  }
  // Root keys are kept apart, each in its own file.
  XR_SETREG(kMachine, "Software\\Firm\\App", "V", Value("m"));
  EXPECT_EQ(XR_GETREG(kMachine, "Software\\Firm\\App", "V"), "m");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "V"), "texto con \xf1");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "config/xr-registry/HKEY_LOCAL_MACHINE"));

  XR_SETREG(kUser, "Software\\Firm\\App\\Sub", "S", Value("s"));
  XR_DELREGVAL(kUser, "Software\\Firm\\App", "V");
  EXPECT_EQ(stored(kUser, "Software\\Firm\\App", "V"), "<missing>");
  // A key with subkeys is not deleted; its subkey is, then the key.
  XR_DELREGKEY(kUser, "Software\\Firm", "App");
  EXPECT_EQ(reg::subkeys(reg::kCurrentUser, "Software\\Firm"), std::vector<std::string>{"App"});
  XR_DELREGKEY(kUser, "Software\\Firm\\App", "Sub");
  XR_DELREGKEY(kUser, "Software\\Firm", "App");
  EXPECT_TRUE(reg::subkeys(reg::kCurrentUser, "Software\\Firm").empty());
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Registry, KeysThatCannotBeOpenedAreReported) {
  const std::string logged =
      "The requested internal function is only execute with Administrator User Atributes, but you user is not "
      "Administrator";
  // Deleting under a key that does not exist: the key is not created.
  XR_DELREGVAL(kUser, "Software\\None", "V");
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "Error creating TReg32 object (2)");
  EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Stop);
  EXPECT_NE(boxes_.boxes[1].text.find(logged), std::string::npos);
  EXPECT_NE(log().find("XR_DELREGVAL("), std::string::npos);  // with the call stack
  EXPECT_EQ(reg::open_key(reg::kCurrentUser, "Software\\None", false), 2);
  // An unknown root key.
  boxes_.boxes.clear();
  EXPECT_EQ(XR_GETREG(Value(7), "Software", "V"), "*ERROR*");
  EXPECT_EQ(boxes_.boxes.at(0).text, "Error creating TReg32 object (6)");
  // A store that cannot be written.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(dir_ / "config");
    std::filesystem::permissions(dir_ / "config", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    boxes_.boxes.clear();
    EXPECT_EQ(XR_GETREG(kUser, "Software", "V"), "*ERROR*");
    EXPECT_EQ(boxes_.boxes.at(0).text, "Error creating TReg32 object (5)");
    std::filesystem::permissions(dir_ / "config", std::filesystem::perms::owner_all);
  }
}

// Several processes writing values at once: every value of every writer is
// there afterwards and the file reads whole.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4, kValues = 25;
  std::vector<pid_t> kids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kValues; ++i)
        XR_SETREG(kUser, "Software\\Load", "W" + std::to_string(w) + "_" + std::to_string(i), Value(i));
      _exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t k : kids) {
    int status = 0;
    waitpid(k, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(reg::value_names(reg::kCurrentUser, "Software\\Load").size(), static_cast<std::size_t>(kWriters * kValues));
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(XR_GETREG(kUser, "Software\\Load", "W" + std::to_string(w) + "_24"), "24");
  for (const auto& e : std::filesystem::directory_iterator(dir_ / "config/xr-registry"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
}

TEST(RegistryEnvironment, WindowsChecksAreHonest) {
  const char* old = std::getenv("OS");
  std::string keep = old ? old : "";
  setenv("OS", "Windows_NT", 1);
  EXPECT_TRUE(XR_ISNT());
  setenv("OS", "Windows_NTX", 1);
  EXPECT_FALSE(XR_ISNT());
  if (old) setenv("OS", keep.c_str(), 1);
  else unsetenv("OS");
  EXPECT_EQ(XR_NT_ADMINISTRATOR(), ::geteuid() == 0);
}

}  // namespace
}  // namespace xr
