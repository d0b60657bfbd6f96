#include "platform/table/table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <sstream>

namespace xr::table {
namespace {

namespace fs = std::filesystem;

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("table_test_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }
  static std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

const Structure kPeople = {{"NAME", 'C', 12, 0}, {"QTY", 'N', 7, 2}, {"BORN", 'D', 8, 0},
                           {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}};

void add_person(Session& s, const char* name, double qty, Date born, bool ok, const std::string& note) {
  ASSERT_EQ(s.append_blank(), kOk);
  ASSERT_EQ(s.put("NAME", Value(name)), kOk);
  ASSERT_EQ(s.put("qty", Value::number(qty, 2)), kOk);
  ASSERT_EQ(s.put("BORN", Value::date(born)), kOk);
  ASSERT_EQ(s.put("OK", Value(ok)), kOk);
  ASSERT_EQ(s.put("NOTE", Value::long_text(note)), kOk);
}

TEST_F(TableTest, WritesThePublishedLayout) {
  Session s;
  ASSERT_EQ(s.create(at("people"), kPeople), kOk);
  ASSERT_EQ(s.use(at("people")), kOk);
  add_person(s, "Ana", 1.5, {2020, 1, 2}, true, "first memo");
  add_person(s, "Bob", -3, {}, false, "");
  ASSERT_EQ(s.close(), kOk);

  const std::string d = bytes(at("people.DBF"));
  ASSERT_GE(d.size(), 32u);
  EXPECT_EQ(static_cast<unsigned char>(d[0]), 0x83);  // dBASE III with memo
  EXPECT_GE(static_cast<unsigned char>(d[1]), 120);   // years since 1900
  EXPECT_EQ(d.substr(4, 4), std::string("\x02\x00\x00\x00", 4));
  const unsigned header = 32 + 5 * 32 + 1, record = 1 + 12 + 7 + 8 + 1 + 10;
  EXPECT_EQ(static_cast<unsigned char>(d[8]) | static_cast<unsigned char>(d[9]) << 8, header);
  EXPECT_EQ(static_cast<unsigned char>(d[10]) | static_cast<unsigned char>(d[11]) << 8, record);
  EXPECT_EQ(d.substr(32, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(d[32 + 11], 'C');
  EXPECT_EQ(d[64 + 11], 'N');
  EXPECT_EQ(d[64 + 16], 7);
  EXPECT_EQ(d[64 + 17], 2);
  EXPECT_EQ(d[header - 1], '\x0D');
  ASSERT_EQ(d.size(), header + 2 * record + 1);
  EXPECT_EQ(d.substr(header, record),
            std::string(" Ana            1.5020200102T         1"));
  EXPECT_EQ(d.substr(header + record, record), std::string(" Bob           -3.00        F          "));
  EXPECT_EQ(d.back(), '\x1A');

  const std::string m = bytes(at("people.DBT"));
  ASSERT_EQ(m.size(), 1024u);
  EXPECT_EQ(m.substr(0, 4), std::string("\x02\x00\x00\x00", 4));  // next free block
  EXPECT_EQ(m.substr(512, 12), "first memo\x1A\x1A");

  ASSERT_EQ(s.use(at("people"), {true, "", true, true}), kOk);
  EXPECT_EQ(s.record_count(), 2u);
  EXPECT_EQ(s.get("NAME"), Value("Ana         "));
  EXPECT_EQ(s.get("QTY"), Value::number(1.5, 2));
  EXPECT_EQ(s.get("QTY").decimals(), 2);
  EXPECT_EQ(s.get("BORN"), Value::date({2020, 1, 2}));
  EXPECT_EQ(s.get("OK"), Value(true));
  EXPECT_EQ(s.get("NOTE"), Value::long_text("first memo"));
  EXPECT_EQ(s.put("NAME", Value("x")), kReadOnly);
}

TEST_F(TableTest, RefusesValuesItsFieldsCannotHold) {
  Session s;
  ASSERT_EQ(s.create(at("t"), kPeople), kOk);
  ASSERT_EQ(s.use(at("t")), kOk);
  ASSERT_EQ(s.append_blank(), kOk);
  struct Case { const char* field; Value v; int code; } cases[] = {
      {"NAME", Value(3), kDataType},           {"QTY", Value("3"), kDataType},
      {"QTY", Value::number(123456.0), kDataWidth}, {"BORN", Value("20200101"), kDataType},
      {"OK", Value(1), kDataType},             {"NOTE", Value(true), kDataType},
      {"NOPE", Value("x"), kArgument},
  };
  for (const auto& c : cases) EXPECT_EQ(s.put(c.field, c.v), c.code) << c.field;
  EXPECT_EQ(s.get("QTY"), Value::number(0, 2));  // unchanged
  EXPECT_EQ(s.put("NAME", Value("a name longer than twelve")), kOk);
  EXPECT_EQ(s.get("NAME"), Value("a name longer than twelve").as_text().substr(0, 12));
  // Structures that cannot be stored are refused before any file is made.
  Structure bad[] = {{{"1X", 'C', 5, 0}}, {{"A", 'C', 0, 0}}, {{"A", 'X', 5, 0}},
                     {{"A", 'C', 5, 0}, {"a", 'N', 3, 0}}, {{"A", 'N', 5, 4}}, {}};
  for (const Structure& st : bad) EXPECT_EQ(s.create(at("bad"), st), kArgument);
  EXPECT_FALSE(fs::exists(at("bad.DBF")));
}

TEST_F(TableTest, NavigatesOverDeletedRecords) {
  Session s;
  ASSERT_EQ(s.create(at("n"), {{"K", 'N', 3, 0}}), kOk);
  ASSERT_EQ(s.use(at("n")), kOk);
  EXPECT_TRUE(s.eof());
  EXPECT_TRUE(s.bof());
  for (int i = 1; i <= 4; ++i) {
    ASSERT_EQ(s.append_blank(), kOk);
    ASSERT_EQ(s.put("K", Value(i)), kOk);
  }
  ASSERT_EQ(s.go_to(2), kOk);
  ASSERT_EQ(s.mark_deleted(), kOk);
  ASSERT_EQ(s.go_to(4), kOk);
  ASSERT_EQ(s.mark_deleted(), kOk);
  std::vector<int> seen;
  for (s.go_top(); !s.eof(); s.skip()) seen.push_back(static_cast<int>(s.get("K").as_number()));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
  s.set_hide_deleted(true);
  seen.clear();
  for (s.go_top(); !s.eof(); s.skip()) seen.push_back(static_cast<int>(s.get("K").as_number()));
  EXPECT_EQ(seen, (std::vector<int>{1, 3}));
  EXPECT_EQ(s.recno(), 5u);
  ASSERT_EQ(s.skip(-1), kOk);
  EXPECT_EQ(s.recno(), 3u);
  ASSERT_EQ(s.go_top(), kOk);
  ASSERT_EQ(s.skip(-1), kOk);
  EXPECT_TRUE(s.bof());
  EXPECT_EQ(s.recno(), 1u);
  s.set_hide_deleted(false);
  ASSERT_EQ(s.pack(), kOk);
  EXPECT_EQ(s.record_count(), 2u);
  ASSERT_EQ(s.go_to(2), kOk);
  EXPECT_EQ(s.get("K"), Value(3));
  ASSERT_EQ(s.zap(), kOk);
  EXPECT_EQ(s.record_count(), 0u);
  s.close();
  EXPECT_EQ(bytes(at("n.DBF")).size(), 32u + 32 + 1 + 1);
}

TEST_F(TableTest, WorkAreasAndAliases) {
  Session s;
  ASSERT_EQ(s.create(at("a"), {{"X", 'C', 1, 0}}), kOk);
  ASSERT_EQ(s.create(at("b"), {{"X", 'C', 1, 0}}), kOk);
  EXPECT_EQ(s.free_area(), 1);
  ASSERT_EQ(s.use(at("a"), {true, "", true, true}), kOk);
  EXPECT_EQ(s.alias(), "A");
  ASSERT_EQ(s.use(at("b"), {true, "second", false, false}), kOk);
  EXPECT_EQ(s.current_area(), 2);
  EXPECT_EQ(s.alias(), "SECOND");
  EXPECT_EQ(s.use(at("a"), {true, "second", true, true}), kDuplicateAlias);
  ASSERT_EQ(s.select("a"), kOk);
  EXPECT_EQ(s.current_area(), 1);
  EXPECT_EQ(s.select("none"), kNoAlias);
  ASSERT_EQ(s.select(7), kOk);
  EXPECT_FALSE(s.used());
  EXPECT_EQ(s.append_blank(), kNoTable);
  EXPECT_EQ(s.select(0), kOk);
  EXPECT_EQ(s.current_area(), 3);
  EXPECT_EQ(s.select(256), kArgument);
  // Every area taken: no free one is left.
  for (int i = 3; i <= Session::kAreas; ++i)
    ASSERT_EQ(s.use(at("a"), {true, "A" + std::to_string(i), true, true}), kOk) << i;
  EXPECT_EQ(s.free_area(), 0);
  EXPECT_NE(s.use(at("a"), {true, "ONEMORE", true, true}), kOk);
  // Opening in the current area closes what was there.
  ASSERT_EQ(s.select("SECOND"), kOk);
  ASSERT_EQ(s.use(at("a"), {false, "THIRD", true, true}), kOk);
  EXPECT_EQ(s.current_area(), 2);
  EXPECT_EQ(s.area_of("SECOND"), 0);
}

// A child process holds the table in the given mode until told to go.
struct Holder {
  pid_t pid = -1;
  int go[2];
  Holder(const std::string& file, bool shared) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(go), 0);
    pid = fork();
    if (pid == 0) {
      Session s;
      char c = s.use(file, {true, "", shared, false}) == kOk ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(go[0], &c, 1);
      _exit(0);
    }
    char c = 0;
    EXPECT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(ready[0]);
    close(ready[1]);
  }
  ~Holder() {
    (void)!write(go[1], "x", 1);
    int st;
    waitpid(pid, &st, 0);
    close(go[0]);
    close(go[1]);
  }
};

TEST_F(TableTest, OpenModesLockAcrossProcesses) {
  Session s;
  ASSERT_EQ(s.create(at("l"), {{"X", 'C', 1, 0}}), kOk);
  {
    Holder other(at("l"), false);
    EXPECT_EQ(s.use(at("l"), {true, "", false, false}), kOpen);
    EXPECT_EQ(s.use(at("l"), {true, "", true, true}), kOpen);
  }
  {
    Holder other(at("l"), true);
    EXPECT_EQ(s.use(at("l"), {true, "", false, false}), kOpen);
    ASSERT_EQ(s.use(at("l"), {true, "", true, false}), kOk);
    s.close();
  }
  EXPECT_EQ(s.use(at("l"), {true, "", false, false}), kOk);
}

TEST_F(TableTest, SharedWritersInTwoProcessesKeepEveryRecord) {
  Session s;
  ASSERT_EQ(s.create(at("w"), {{"WHO", 'C', 1, 0}, {"N", 'N', 5, 0}}), kOk);
  constexpr int kEach = 300;
  pid_t child = fork();
  if (child == 0) {
    Session c;
    int bad = c.use(at("w"), {true, "", true, false});
    for (int i = 0; i < kEach && !bad; ++i)
      bad = c.append_blank() || c.put("WHO", Value("c")) || c.put("N", Value(i));
    c.close_all();
    _exit(bad ? 1 : 0);
  }
  ASSERT_EQ(s.use(at("w"), {true, "", true, false}), kOk);
  for (int i = 0; i < kEach; ++i) {
    ASSERT_EQ(s.append_blank(), kOk);
    ASSERT_EQ(s.put("WHO", Value("p")), kOk);
    ASSERT_EQ(s.put("N", Value(i)), kOk);
  }
  int st;
  waitpid(child, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  s.close();
  ASSERT_EQ(s.use(at("w"), {true, "", false, true}), kOk);
  ASSERT_EQ(s.record_count(), 2u * kEach);
  int next[2] = {0, 0};
  for (s.go_top(); !s.eof(); s.skip()) {
    int who = s.get("WHO").as_text() == "c" ? 1 : 0;
    EXPECT_EQ(s.get("N").as_number(), next[who]++);
  }
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
}

// A write that fails (here: the file size limit, as a full disk would) leaves
// a file whose header counts exactly the whole records it holds.
TEST_F(TableTest, FailedWritesLeaveAConsistentFile) {
  Session s;
  for (bool shared : {false, true}) {
    ASSERT_EQ(s.create(at("f"), {{"TEXT", 'C', 100, 0}, {"NOTE", 'M', 10, 0}}), kOk);
    pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit lim = {3000000, 3000000};
      setrlimit(RLIMIT_FSIZE, &lim);
      Session c;
      if (c.use(at("f"), {true, "", shared, false}) != kOk) _exit(2);
      for (int i = 0; i < 1000000; ++i) {
        int code = c.append_blank();
        if (code == kOk) code = c.put("TEXT", Value("record " + std::to_string(i)));
        if (code == kOk && i % 50 == 0) code = c.put("NOTE", Value::long_text(std::string(700, 'm')));
        if (code != kOk) _exit(code == kWrite ? 0 : 3);
      }
      _exit(4);
    }
    int st;
    waitpid(child, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    ASSERT_EQ(WEXITSTATUS(st), 0) << "shared " << shared;
    const std::string d = bytes(at("f.DBF"));
    const unsigned header = 32 + 2 * 32 + 1, record = 111;
    std::uint32_t count = static_cast<unsigned char>(d[4]) | static_cast<unsigned char>(d[5]) << 8 |
                          static_cast<unsigned char>(d[6]) << 16;
    EXPECT_GT(count, 10000u);
    EXPECT_EQ(d.size(), header + count * record + 1) << "shared " << shared;
    EXPECT_EQ(d.back(), '\x1A');
    ASSERT_EQ(s.use(at("f"), {true, "", false, true}), kOk);
    ASSERT_EQ(s.record_count(), count);
    std::uint32_t n = 0;
    for (s.go_top(); !s.eof(); s.skip(), ++n) {
      ASSERT_EQ(s.get("TEXT").as_text().substr(0, 7), "record ");
      std::string note = s.get("NOTE").as_text();
      EXPECT_TRUE(note.empty() || note == std::string(700, 'm')) << n;
    }
    EXPECT_EQ(n, count);
    s.close();
  }
}

TEST_F(TableTest, IndexKeepsKeyOrderThroughChanges) {
  Session s;
  ASSERT_EQ(s.create(at("ix"), {{"NAME", 'C', 8, 0}, {"NUM", 'N', 6, 1}}), kOk);
  ASSERT_EQ(s.use(at("ix")), kOk);
  const char* names[] = {"pear", "apple", "fig", "banana", "apple", "cherry"};
  const double nums[] = {3.5, -2, 10, -12.5, 0, 7};
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(s.append_blank(), kOk);
    ASSERT_EQ(s.put("NAME", Value(names[i])), kOk);
    ASSERT_EQ(s.put("NUM", Value::number(nums[i], 1)), kOk);
  }
  auto order = [&] {
    std::vector<std::uint32_t> r;
    for (s.go_top(); !s.eof(); s.skip()) r.push_back(s.recno());
    return r;
  };
  std::vector<std::uint32_t> progress;
  ASSERT_EQ(s.create_index(at("ix_num"), "NUM", [&](std::uint32_t r) { progress.push_back(r); return true; }, 2), kOk);
  EXPECT_EQ(progress, (std::vector<std::uint32_t>{1, 3, 5}));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{4, 2, 5, 1, 6, 3}));
  ASSERT_EQ(s.seek(Value::number(-2, 0)), kOk);
  EXPECT_TRUE(s.found());
  EXPECT_EQ(s.recno(), 2u);
  ASSERT_EQ(s.seek(Value(4)), kOk);
  EXPECT_FALSE(s.found());
  EXPECT_TRUE(s.eof());
  ASSERT_EQ(s.seek(Value(4), true), kOk);
  EXPECT_EQ(s.recno(), 6u);

  ASSERT_EQ(s.create_index(at("ix_name"), "UPPER(NAME)+STR(NUM,6,1)"), kOk);
  // STR() puts "   0.0" before "  -2.0", as text.
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{5, 2, 4, 6, 3, 1}));
  ASSERT_EQ(s.seek(Value("CH")), kOk);
  EXPECT_TRUE(s.found());
  EXPECT_EQ(s.recno(), 6u);
  // Changes and new records move their keys; the file follows at close.
  ASSERT_EQ(s.put("NAME", Value("aaa")), kOk);
  ASSERT_EQ(s.append_blank(), kOk);
  ASSERT_EQ(s.put("NAME", Value("zz")), kOk);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{6, 5, 2, 4, 3, 1, 7}));
  s.close();
  ASSERT_EQ(s.use(at("ix"), {true, "", true, true}), kOk);
  ASSERT_EQ(s.open_index(at("ix_name")), kOk);
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{6, 5, 2, 4, 3, 1, 7}));
  ASSERT_EQ(s.skip(-1), kOk);
  EXPECT_EQ(s.recno(), 7u);
  EXPECT_EQ(s.create_index(at("bad"), "NOSUCH"), kUnsupported);
}

TEST_F(TableTest, LargeIndexIsABalancedTree) {
  Session s;
  ASSERT_EQ(s.create(at("big"), {{"K", 'C', 6, 0}}), kOk);
  ASSERT_EQ(s.use(at("big")), kOk);
  constexpr int kN = 5000;
  for (int i = 0; i < kN; ++i) {
    ASSERT_EQ(s.append_blank(), kOk);
    char k[8];
    std::snprintf(k, sizeof k, "%06d", (i * 7919) % kN);
    ASSERT_EQ(s.put("K", Value(k)), kOk);
  }
  ASSERT_EQ(s.create_index(at("big"), "K"), kOk);
  s.close();
  ASSERT_EQ(s.use(at("big"), {true, "", true, true}), kOk);
  ASSERT_EQ(s.open_index(at("big")), kOk);
  int n = 0;
  std::string last;
  for (s.go_top(); !s.eof(); s.skip(), ++n) {
    std::string k = s.get("K").as_text();
    ASSERT_LT(last, k);
    last = k;
  }
  EXPECT_EQ(n, kN);
  // Every leaf at one depth: walk the pages.
  const std::string f = bytes(at("big.NTX"));
  auto u16 = [&](std::size_t o) { return static_cast<unsigned>(static_cast<unsigned char>(f[o]) | static_cast<unsigned char>(f[o + 1]) << 8); };
  auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
  EXPECT_EQ(u16(0), 6u);
  EXPECT_EQ(u16(14), 6u);
  EXPECT_EQ(u16(12), 14u);
  EXPECT_EQ(f.substr(22, 2), std::string("K\0", 2));
  std::set<int> depths;
  std::function<void(std::uint32_t, int)> walk = [&](std::uint32_t page, int depth) {
    unsigned count = u16(page);
    EXPECT_LE(count, u16(18));
    for (unsigned i = 0; i <= count; ++i) {
      std::uint32_t child = u32(page + u16(page + 2 + 2 * i));
      if (child) walk(child, depth + 1);
      else if (i == 0) depths.insert(depth);
    }
  };
  walk(u32(4), 0);
  EXPECT_EQ(depths.size(), 1u);
}

TEST_F(TableTest, DamagedIndexIsRefused) {
  Session s;
  ASSERT_EQ(s.create(at("d"), {{"K", 'C', 4, 0}}), kOk);
  ASSERT_EQ(s.use(at("d")), kOk);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(s.append_blank(), kOk);
    ASSERT_EQ(s.put("K", Value(std::to_string(i))), kOk);
  }
  ASSERT_EQ(s.create_index(at("d"), "K"), kOk);
  s.close();
  std::string f = bytes(at("d.NTX"));
  // The root points at itself: a loop the reader must not follow.
  std::string loop = f;
  std::size_t root = static_cast<unsigned char>(f[4]) | static_cast<unsigned char>(f[5]) << 8;
  std::size_t first = root + (static_cast<unsigned char>(f[root + 2]) | static_cast<unsigned char>(f[root + 3]) << 8);
  loop[first] = f[4];
  loop[first + 1] = f[5];
  loop[first + 2] = loop[first + 3] = 0;
  for (const std::string& bad : {loop, f.substr(0, 1500), f.substr(0, 100)}) {
    std::ofstream(at("bad.NTX"), std::ios::binary) << bad;
    ASSERT_EQ(s.use(at("d")), kOk);
    EXPECT_NE(s.open_index(at("bad.NTX")), kOk);
    s.close();
  }
}

TEST_F(TableTest, AppendsFromTablesAndTextLines) {
  Session s;
  ASSERT_EQ(s.create(at("src"), kPeople), kOk);
  ASSERT_EQ(s.use(at("src")), kOk);
  add_person(s, "Ana", 1, {2001, 2, 3}, true, "memo one");
  add_person(s, "Bob", 2, {}, false, "");
  ASSERT_EQ(s.mark_deleted(), kOk);
  s.close();
  ASSERT_EQ(s.create(at("dst"), {{"NOTE", 'M', 10, 0}, {"NAME", 'C', 5, 0}, {"OTHER", 'N', 2, 0}}), kOk);
  ASSERT_EQ(s.use(at("dst")), kOk);
  ASSERT_EQ(s.append_from(at("src")), kOk);
  ASSERT_EQ(s.record_count(), 2u);
  ASSERT_EQ(s.go_top(), kOk);
  EXPECT_EQ(s.get("NAME"), Value("Ana  "));
  EXPECT_EQ(s.get("NOTE"), Value::long_text("memo one"));
  EXPECT_FALSE(s.deleted());
  ASSERT_EQ(s.skip(), kOk);
  EXPECT_TRUE(s.deleted());
  s.close();

  ASSERT_EQ(s.create_description(at("desc")), kOk);
  ASSERT_EQ(s.use(at("desc")), kOk);
  ASSERT_EQ(s.append_blank(), kOk);
  s.put("FIELD_NAME", Value("line")), s.put("FIELD_TYPE", Value("C")), s.put("FIELD_LEN", Value(6));
  ASSERT_EQ(s.append_blank(), kOk);
  s.put("FIELD_NAME", Value("POS")), s.put("FIELD_TYPE", Value("N")), s.put("FIELD_LEN", Value(5));
  s.close();
  ASSERT_EQ(s.create_from(at("lines"), at("desc")), kOk);
  std::ofstream(at("text.txt"), std::ios::binary) << "abc\r\nlonger line\n\nlast";
  ASSERT_EQ(s.use(at("lines")), kOk);
  EXPECT_EQ(s.structure(), (Structure{{"LINE", 'C', 6, 0}, {"POS", 'N', 5, 0}}));
  ASSERT_EQ(s.append_lines(at("text.txt")), kOk);
  std::vector<std::string> got;
  for (s.go_top(); !s.eof(); s.skip()) got.push_back(s.get("LINE").as_text());
  EXPECT_EQ(got, (std::vector<std::string>{"abc   ", "longer", "      ", "last  "}));
}

TEST(CodePages, ConvertBetweenOemAndAnsi) {
  set_oem_code_page(850);
  // n with tilde, a acute, u umlaut, the pound sign: same letters, other bytes.
  EXPECT_EQ(oem_to_ansi("\xA4\xA0\x81\x9C" "abc"), "\xF1\xE1\xFC\xA3" "abc");
  EXPECT_EQ(ansi_to_oem("\xF1\xE1\xFC\xA3" "abc"), "\xA4\xA0\x81\x9C" "abc");
  // A box-drawing line has no ANSI letter: its look-alike.
  EXPECT_EQ(oem_to_ansi("\xC4\xB3"), "-|");
  set_oem_code_page(437);
  EXPECT_EQ(oem_to_ansi("\xA4\xE1"), "\xF1\xDF");  // n tilde, sharp s
  EXPECT_EQ(ansi_to_oem("\xC1"), "A");             // A acute is not in 437
  set_oem_code_page(850);
  EXPECT_EQ(ansi_to_oem("\xC1"), "\xB5");
  // Every byte that has an equal comes back.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    std::string there = oem_to_ansi(one);
    if (static_cast<unsigned char>(there[0]) >= 0x80 && ansi_to_oem(there) != one)
      ADD_FAILURE() << "OEM byte " << b;
  }
}

}  // namespace
}  // namespace xr::table
