#include "xrgui/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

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

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Values under several keys; the store file they make.
void fill_store() {
  XR_SETREG(kUser, "Software\\Firm\\App", "Name", Value("app"));
  XR_SETREG(kUser, "Software\\Firm\\App\\Window", "Left", Value(12));
  XR_SETREG(kUser, "Software\\Other", "Path", Value("C:\\x"));
  XR_SETREG(kUser, "Console", "On", Value(true));
}
void expect_store() {
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Name"), "app");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App\\Window", "Left"), "12");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Other", "Path"), "C:\\x");
  EXPECT_EQ(XR_GETREG(kUser, "Console", "On"), ".T.");
}

// A store that does not read whole is reported through the failure path
// (the stop box, the log line, "*ERROR*") with its place, and never written
// over: once mended, every value is there again.
TEST_F(Registry, DamagedStoreIsReportedAndKept) {
  fill_store();
  const std::string file = reg::store_file(reg::kCurrentUser);
  const std::string good = file_bytes(file);
  std::mt19937 random(7);
  std::string noise(3000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::string damaged[] = {
      good + "garbage line\n",
      good.substr(0, good.size() / 2) + "\x01\x02" + good.substr(good.size() / 2),
      noise,
      "XR-REGISTRY 2\n" + noise,
      good.substr(0, good.find('\n') + 1) + "\"Name\"=1:4\n",  // odd hex
      good.substr(1),                                          // the heading cut
      "XR-REGISTRY 2\n[2]TooDeep\n",
  };
  for (const std::string& bad : damaged) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    boxes_.boxes.clear();
    EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Name"), "*ERROR*");
    ASSERT_FALSE(boxes_.boxes.empty());
    EXPECT_EQ(boxes_.boxes[0].text, "Error creating TReg32 object (1009)");
    EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Stop);
    XR_SETREG(kUser, "Software\\Firm\\App", "Name", Value("lost?"));
    XR_SETREG(kUser, "New", "V", Value("x"));
    XR_DELREGVAL(kUser, "Console", "On");
    XR_DELREGKEY(kUser, "Software\\Firm\\App", "Window");
    EXPECT_EQ(file_bytes(file), bad);
    EXPECT_NE(log().find("the registry store " + file + " is damaged (line"), std::string::npos) << log();
    EXPECT_EQ(reg::open_key(reg::kCurrentUser, "Console", false), 1009);
    EXPECT_NE(reg::last_problem().find("it is kept as it is"), std::string::npos);
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
  expect_store();
  // A store that cannot be read at all is not written over either.
  if (::geteuid() != 0) {
    std::filesystem::permissions(file, std::filesystem::perms::none);
    boxes_.boxes.clear();
    XR_SETREG(kUser, "New", "V", Value("x"));
    EXPECT_EQ(boxes_.boxes.at(0).text, "Error creating TReg32 object (5)");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(file_bytes(file), good);
  }
}

// Key and value names hold any bytes: none of them changes the layout, so
// the values of other keys stay as they are.
TEST_F(Registry, NamesCannotChangeTheStoreLayout) {
  fill_store();
  const std::string names[] = {
      "line\nfeed", "cr\rhere", "[Software\\Other]", "]\n[Console]\n\"On\"=1:2e462e00", "quote\"=1:00",
      "back\\xslash",  "\x01\x7f\x1f", "tab\there", "\"", "x\\n", "[1]Console",
  };
  for (const std::string& n : names) {
    XR_SETREG(kUser, "Software\\Odd", n, Value("v:" + n));
    XR_SETREG(kUser, "Software\\" + n, n, Value("k:" + n));
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  expect_store();
  for (const std::string& n : names) {
    EXPECT_EQ(XR_GETREG(kUser, "Software\\Odd", n), "v:" + n);
    EXPECT_EQ(XR_GETREG(kUser, "Software\\" + n, n), "k:" + n);
  }
  // Every line of the file is a heading, a key or a value line.
  const std::string text = file_bytes(reg::store_file(reg::kCurrentUser));
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "XR-REGISTRY 2");
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(line[0] == '"' || line[0] == '[') << line;
    for (unsigned char c : line) EXPECT_GE(c, 0x20) << line;
  }
}

// Nesting is bounded as the platform bounds it, and the store holds each
// name once, so a deep key costs what its names cost.
TEST_F(Registry, DeepKeysAreBoundedAndStoredOnce) {
  std::string deep;
  for (int i = 0; i < 512; ++i) deep += (i ? "\\k" : "k") + std::to_string(i % 10);
  XR_SETREG(kUser, deep, "V", Value("bottom"));
  EXPECT_EQ(XR_GETREG(kUser, deep, "V"), "bottom");
  EXPECT_TRUE(boxes_.boxes.empty());
  const auto size = std::filesystem::file_size(reg::store_file(reg::kCurrentUser));
  EXPECT_LT(size, 512u * 12 + 200);  // "[depth]kN" per level, not every parent path whole
  for (const std::string& bad : {deep + "\\k", deep + "\\a\\b\\c" + std::string(3000, 'x'),
                                 "Software\\" + std::string(256, 'n')}) {
    boxes_.boxes.clear();
    EXPECT_EQ(XR_GETREG(kUser, bad, "V"), "*ERROR*");
    EXPECT_EQ(boxes_.boxes.at(0).text, "Error creating TReg32 object (1010)");
  }
  std::string very;
  for (int i = 0; i < 2000; ++i) very += "\\ab";
  EXPECT_EQ(reg::open_key(reg::kCurrentUser, very, true), 1010);
  EXPECT_NE(reg::last_problem().find("2000 levels"), std::string::npos) << reg::last_problem();
  EXPECT_EQ(std::filesystem::file_size(reg::store_file(reg::kCurrentUser)), size);
  // 255 characters are a name still.
  XR_SETREG(kUser, "Software\\" + std::string(255, 'n'), "V", Value("long"));
  EXPECT_EQ(XR_GETREG(kUser, "Software\\" + std::string(255, 'N'), "v"), "long");
}

// Stores written in the first layout (one key line per key with its whole
// path) read as they are and take the new layout at their next change.
TEST_F(Registry, FirstLayoutStoresStillRead) {
  const std::string file = reg::store_file(reg::kCurrentUser);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << "XR-REGISTRY 1\n"
                                           "[]\n"
                                           "\"Top\"=1:7400\n"
                                           "[Software]\n"
                                           "[Software\\Firm]\n"
                                           "\"Q\\\"uote\\\\d\\nx\"=1:7100\n"
                                           "[Software\\Firm\\App]\n"
                                           "\"Name\"=1:48656c6c6f00\n"
                                           "\"Tab\there\"=1:7400\n";
  EXPECT_EQ(XR_GETREG(kUser, "", "Top"), "t");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm", "Q\"uote\\d\nx"), "q");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Name"), "Hello");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Tab\there"), "t");
  XR_SETREG(kUser, "Software\\Firm\\App", "More", Value("m"));
  EXPECT_EQ(file_bytes(file).substr(0, 14), "XR-REGISTRY 2\n");
  EXPECT_EQ(XR_GETREG(kUser, "", "Top"), "t");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm", "Q\"uote\\d\nx"), "q");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Name"), "Hello");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "Tab\there"), "t");
  EXPECT_EQ(XR_GETREG(kUser, "Software\\Firm\\App", "More"), "m");
  EXPECT_TRUE(boxes_.boxes.empty());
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
