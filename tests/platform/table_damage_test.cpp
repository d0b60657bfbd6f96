// The table engine as a database: damaged files on disk, operations refused
// while another process holds the table, and processes killed half way
// through a replacement. In every case each record written before reads back
// the same afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/table/table.h"

namespace xr::table {
namespace {

namespace fs = std::filesystem;

class TableDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("table_damage_" + std::to_string(getpid()) + "_" +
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
  static void write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
  }
  // The names in the folder, to see that nothing is left behind.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }
  fs::path dir_;
};

const Structure kNotes = {{"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 1}, {"NOTE", 'M', 10, 0}};

// Record i of the sample: its name, quantity and memo (long for every third).
std::string name_of(int i) { return "rec" + std::to_string(i); }
std::string note_of(int i) { return i % 3 ? "note " + std::to_string(i) : std::string(1500 + i, static_cast<char>('a' + i % 26)); }

void fill(Session& s, const std::string& file, int n) {
  ASSERT_EQ(s.create(file, kNotes), kOk);
  ASSERT_EQ(s.use(file), kOk);
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(s.append_blank(), kOk);
    ASSERT_EQ(s.put("NAME", Value(name_of(i))), kOk);
    ASSERT_EQ(s.put("QTY", Value::number(i / 2.0, 1)), kOk);
    ASSERT_EQ(s.put("NOTE", Value::long_text(note_of(i))), kOk);
    if (i % 4 == 0) ASSERT_EQ(s.mark_deleted(), kOk);
  }
  ASSERT_EQ(s.close(), kOk);
}

// Every record of the sample reads back as written (records 1..n, in order).
void expect_sample(Session& s, const std::string& file, int n, const char* when) {
  ASSERT_EQ(s.use(file, {true, "", false, true}), kOk) << when << ": " << s.last_failure().text;
  ASSERT_EQ(s.record_count(), static_cast<std::uint32_t>(n)) << when;
  for (int i = 1; i <= n; ++i) {
    ASSERT_EQ(s.go_to(static_cast<std::uint32_t>(i)), kOk) << when;
    EXPECT_EQ(s.get("NAME").as_text(), name_of(i) + std::string(10 - name_of(i).size(), ' ')) << when << " " << i;
    EXPECT_EQ(s.get("QTY").as_number(), i / 2.0) << when << " " << i;
    EXPECT_EQ(s.get("NOTE").as_text(), note_of(i)) << when << " " << i;
    EXPECT_EQ(s.deleted(), i % 4 == 0) << when << " " << i;
  }
  s.close();
}

std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
void set32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Another process holding a table open until the holder goes.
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
      (void)!::write(ready[1], &c, 1);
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
    (void)!::write(go[1], "x", 1);
    int st;
    waitpid(pid, &st, 0);
    close(go[0]);
    close(go[1]);
  }
};

// A next free block beyond the end of the memo file (or one that would wrap
// round) is damage: reported once, and new memos go at the real end, so the
// file stays small and no memo of an existing record is written over.
TEST_F(TableDamage, MemoNextFreeBlockBeyondTheEnd) {
  for (std::uint32_t bad : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x7FFFFFFFu, 1000u}) {
    SCOPED_TRACE(bad);
    Session s;
    fill(s, at("m"), 12);
    std::string memo = bytes(at("m.DBT"));
    const std::size_t size = memo.size();
    set32(memo, 0, bad);
    write(at("m.DBT"), memo);
    std::vector<std::string> reports;
    s.set_damage_handler([&](const std::string& r) { reports.push_back(r); });
    ASSERT_EQ(s.use(at("m")), kOk);
    // New records with memos, and old memos made longer (they move to new blocks).
    for (int i = 13; i <= 20; ++i) {
      ASSERT_EQ(s.append_blank(), kOk);
      ASSERT_EQ(s.put("NAME", Value(name_of(i))), kOk);
      ASSERT_EQ(s.put("QTY", Value::number(i / 2.0, 1)), kOk);
      ASSERT_EQ(s.put("NOTE", Value::long_text(note_of(i))), kOk);
      if (i % 4 == 0) ASSERT_EQ(s.mark_deleted(), kOk);
    }
    ASSERT_EQ(s.go_to(2), kOk);
    ASSERT_EQ(s.put("NOTE", Value::long_text(std::string(3000, 'z'))), kOk);
    ASSERT_EQ(s.put("NOTE", Value::long_text(note_of(2))), kOk);
    ASSERT_EQ(s.close(), kOk);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("next free block " + std::to_string(bad)), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("m.DBT"), std::string::npos);
    // Eight new memos of at most four blocks each, one moved memo: the file
    // grew by what was written, not by the damaged number.
    EXPECT_LT(fs::file_size(at("m.DBT")), size + 20 * 512);
    expect_sample(s, at("m"), 20, "after the damaged next free block");
    EXPECT_EQ(u32(bytes(at("m.DBT")), 0) * 512, fs::file_size(at("m.DBT")));
  }
}

// A record whose memo block number lies beyond the end of the memo file gets
// new blocks at the end, never blocks far beyond it.
TEST_F(TableDamage, MemoPointerBeyondTheEnd) {
  Session s;
  fill(s, at("p"), 6);
  std::string d = bytes(at("p.DBF"));
  const std::size_t header = 32 + 3 * 32 + 1, record = 1 + 10 + 6 + 10;
  std::string far = "4000000000";
  d.replace(header + 1 * record + 1 + 16, 10, far);  // record 2's memo field
  write(at("p.DBF"), d);
  ASSERT_EQ(s.use(at("p")), kOk);
  ASSERT_EQ(s.go_to(2), kOk);
  EXPECT_EQ(s.get("NOTE").as_text(), "");
  ASSERT_EQ(s.put("NOTE", Value::long_text(note_of(2))), kOk);
  s.close();
  EXPECT_LT(fs::file_size(at("p.DBT")), 64u * 1024);
  expect_sample(s, at("p"), 6, "after a memo pointer beyond the end");
}

// A field stored with another length than its type usually has (a logical
// of 8 bytes) is written at that length, so the fields after it stay put.
TEST_F(TableDamage, FieldsOfUnusualLengthKeepTheirPlace) {
  Session s;
  ASSERT_EQ(s.create(at("w"), {{"A", 'C', 3, 0}, {"OK", 'L', 1, 0}, {"B", 'C', 3, 0}}), kOk);
  std::string d = bytes(at("w.DBF"));
  d[32 + 32 + 16] = 8;  // OK: 8 bytes
  d[10] = static_cast<char>(d[10] + 7);
  write(at("w.DBF"), d);
  ASSERT_EQ(s.use(at("w")), kOk);
  ASSERT_EQ(s.append_blank(), kOk);
  ASSERT_EQ(s.put("A", Value("abc")), kOk);
  ASSERT_EQ(s.put("OK", Value(true)), kOk);
  ASSERT_EQ(s.put("B", Value("xyz")), kOk);
  ASSERT_EQ(s.close(), kOk);
  ASSERT_EQ(s.use(at("w")), kOk);
  EXPECT_EQ(s.get("A").as_text(), "abc");
  EXPECT_TRUE(s.get("OK").as_logical());
  EXPECT_EQ(s.get("B").as_text(), "xyz");
  s.close();
}

// An index entry for a record the table does not have is damage: the index
// is refused with a message that says so, and nothing is sized by it.
TEST_F(TableDamage, IndexRecordNumberBeyondTheTable) {
  Session s;
  fill(s, at("x"), 30);
  ASSERT_EQ(s.use(at("x")), kOk);
  ASSERT_EQ(s.create_index(at("x"), "NAME"), kOk);
  s.close();
  const std::string good = bytes(at("x.NTX"));
  const std::size_t root = u32(good, 4);
  const std::size_t first = root + (static_cast<unsigned char>(good[root + 2]) | static_cast<unsigned char>(good[root + 3]) << 8);
  for (std::uint32_t bad : {0x7FFFFFFFu, 0xFFFFFFFFu, 31u}) {
    SCOPED_TRACE(bad);
    std::string f = good;
    set32(f, first + 4, bad);
    write(at("bad.NTX"), f);
    // A child with a memory limit far below what the number would ask for.
    pid_t child = fork();
    if (child == 0) {
      struct rlimit lim = {512u << 20, 512u << 20};
      setrlimit(RLIMIT_AS, &lim);
      Session c;
      if (c.use(at("x")) != kOk) _exit(2);
      const int code = c.open_index(at("bad.NTX"));
      const bool named = c.last_failure().text.find(std::to_string(bad)) != std::string::npos;
      _exit(code == kCorruption && named ? 0 : 3);
    }
    int st;
    waitpid(child, &st, 0);
    ASSERT_TRUE(WIFEXITED(st)) << "killed by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  expect_sample(s, at("x"), 30, "after a damaged index");
  ASSERT_EQ(s.use(at("x")), kOk);
  EXPECT_EQ(s.open_index(at("x")), kOk);
  s.close();
}

// Creating a table over one that another process holds open is refused, and
// the old files stay byte for byte; so are indexes under the name of a
// table's own data or memo file.
TEST_F(TableDamage, RefusedReplacementsLeaveTheFilesAsTheyWere) {
  Session s;
  fill(s, at("h"), 9);
  const std::string dbf = bytes(at("h.DBF")), dbt = bytes(at("h.DBT"));
  const std::set<std::string> before = names();
  for (bool shared : {false, true}) {
    Holder other(at("h"), shared);
    EXPECT_EQ(s.create(at("h"), kNotes), kOpen) << shared;
    EXPECT_NE(s.last_failure().text.find("in use"), std::string::npos) << s.last_failure().text;
    EXPECT_EQ(s.create(at("h"), {{"X", 'C', 3, 0}}), kOpen) << shared;
    EXPECT_EQ(bytes(at("h.DBF")), dbf);
    EXPECT_EQ(bytes(at("h.DBT")), dbt);
    EXPECT_EQ(names(), before);
  }
  // The same table open in another work area of this process.
  ASSERT_EQ(s.use(at("h"), {true, "", true, true}), kOk);
  EXPECT_EQ(s.create(at("h"), kNotes), kOpen);
  s.close_all();

  ASSERT_EQ(s.use(at("h")), kOk);
  for (const char* name : {"h.DBF", "h.DBT", "h.dbf", "other.DBF", "H.DbT"}) {
    EXPECT_EQ(s.create_index(at(name), "NAME"), kArgument) << name;
    EXPECT_NE(s.last_failure().text.find("data or memo file"), std::string::npos) << s.last_failure().text;
  }
  // Through a link the table's own file is recognised too.
  fs::create_symlink(at("h.DBF"), at("link.NTX"));
  EXPECT_EQ(s.create_index(at("link.NTX"), "NAME"), kArgument);
  s.close();
  fs::remove(at("link.NTX"));
  EXPECT_EQ(bytes(at("h.DBF")), dbf);
  EXPECT_EQ(bytes(at("h.DBT")), dbt);
  expect_sample(s, at("h"), 9, "after refused replacements");
}

// Changing the structure keeps every record, deleted flags and memos; a
// value the new field cannot take refuses the whole change.
TEST_F(TableDamage, RestructureKeepsEveryRecord) {
  Session s;
  fill(s, at("r"), 25);
  Structure added = kNotes;
  added.push_back({"EXTRA", 'C', 5, 0});
  ASSERT_EQ(s.restructure(at("r"), added), kOk) << s.last_failure().text;
  expect_sample(s, at("r"), 25, "after adding a field");
  ASSERT_EQ(s.use(at("r")), kOk);
  EXPECT_EQ(s.structure(), added);
  s.close();
  // A longer name field, moved to the end; the memo field dropped and back.
  Structure wider = {{"QTY", 'N', 6, 1}, {"NOTE", 'M', 10, 0}, {"NAME", 'C', 12, 0}};
  ASSERT_EQ(s.restructure(at("r"), wider), kOk);
  ASSERT_EQ(s.use(at("r")), kOk);
  ASSERT_EQ(s.go_to(7), kOk);
  EXPECT_EQ(s.get("NAME").as_text(), "rec7        ");
  EXPECT_EQ(s.get("NOTE").as_text(), note_of(7));
  s.close();
  ASSERT_EQ(s.restructure(at("r"), {{"NAME", 'C', 10, 0}, {"QTY", 'N', 6, 1}}), kOk);
  EXPECT_FALSE(fs::exists(at("r.DBT")));
  ASSERT_EQ(s.restructure(at("r"), kNotes), kOk);
  ASSERT_EQ(s.use(at("r")), kOk);
  ASSERT_EQ(s.go_to(3), kOk);
  EXPECT_EQ(s.get("NOTE").as_text(), "");
  EXPECT_EQ(s.get("NAME").as_text(), "rec3      ");
  s.close();

  fill(s, at("r"), 25);
  const std::string dbf = bytes(at("r.DBF")), dbt = bytes(at("r.DBT"));
  const std::set<std::string> before = names();
  EXPECT_EQ(s.restructure(at("r"), {{"NAME", 'N', 5, 0}}), kDataType);
  EXPECT_NE(s.last_failure().text.find("record 1"), std::string::npos) << s.last_failure().text;
  EXPECT_EQ(s.restructure(at("r"), {{"QTY", 'N', 1, 0}}), kDataWidth);
  {
    Holder other(at("r"), true);
    EXPECT_EQ(s.restructure(at("r"), added), kOpen);
  }
  EXPECT_EQ(bytes(at("r.DBF")), dbf);
  EXPECT_EQ(bytes(at("r.DBT")), dbt);
  EXPECT_EQ(names(), before);
}

// A process killed at each step of a replacement leaves, under the table's
// name, either the old table or the new one, and either opens and reads
// back every record it had.
TEST_F(TableDamage, KilledReplacementsLeaveTheOldOrTheNewTable) {
  struct Op {
    const char* name;
    std::function<int(Session&, const std::string&)> run;
    // Checks the table after the operation went through.
    std::function<void(Session&, const std::string&)> check_new;
  };
  const Structure added = [] {
    Structure s = kNotes;
    s.push_back({"EXTRA", 'N', 4, 0});
    return s;
  }();
  const std::vector<Op> ops = {
      {"create", [](Session& s, const std::string& f) { return s.create(f, {{"ONLY", 'C', 2, 0}}); },
       [](Session& s, const std::string& f) {
         ASSERT_EQ(s.use(f), kOk);
         EXPECT_EQ(s.record_count(), 0u);
         EXPECT_EQ(s.structure().size(), 1u);
         s.close();
       }},
      {"create with memo", [](Session& s, const std::string& f) { return s.create(f, kNotes); },
       [](Session& s, const std::string& f) {
         ASSERT_EQ(s.use(f), kOk);
         EXPECT_EQ(s.record_count(), 0u);
         s.close();
       }},
      {"zap",
       [](Session& s, const std::string& f) {
         int code = s.use(f);
         return code ? code : s.zap();
       },
       [](Session& s, const std::string& f) {
         ASSERT_EQ(s.use(f), kOk);
         EXPECT_EQ(s.record_count(), 0u);
         s.close();
       }},
      {"pack",
       [](Session& s, const std::string& f) {
         int code = s.use(f);
         return code ? code : s.pack();
       },
       [](Session& s, const std::string& f) {
         ASSERT_EQ(s.use(f), kOk);
         EXPECT_EQ(s.record_count(), 18u);
         for (s.go_top(); !s.eof(); s.skip()) {
           const int i = std::stoi(s.get("NAME").as_text().substr(3));
           EXPECT_EQ(s.get("NOTE").as_text(), note_of(i));
         }
         s.close();
       }},
      {"restructure", [added](Session& s, const std::string& f) { return s.restructure(f, added); },
       [added](Session& s, const std::string& f) {
         ASSERT_EQ(s.use(f), kOk);
         EXPECT_EQ(s.structure(), added);
         s.close();
         expect_sample(s, f, 24, "restructured");
       }},
      {"restructure without memo",
       [](Session& s, const std::string& f) { return s.restructure(f, {{"NAME", 'C', 10, 0}}); },
       [](Session& s, const std::string& f) {
         ASSERT_EQ(s.use(f), kOk);
         EXPECT_EQ(s.record_count(), 24u);
         s.close();
       }},
  };
  for (const Op& op : ops) {
    for (const char* step : {"written", "between", "replaced"}) {
      SCOPED_TRACE(std::string(op.name) + " killed at " + step);
      Session s;
      fill(s, at("k"), 24);
      pid_t child = fork();
      if (child == 0) {
        set_checkpoint([step](std::string_view at) {
          if (at == step) raise(SIGKILL);
        });
        Session c;
        const int code = op.run(c, at("k"));
        _exit(code == kOk ? 0 : 1);
      }
      int st;
      waitpid(child, &st, 0);
      const bool killed = WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL;
      const bool done = WIFEXITED(st) && WEXITSTATUS(st) == 0;
      ASSERT_TRUE(killed || done);
      // Old or new: the old table reads back whole, else the new one is right.
      Session check;
      ASSERT_EQ(check.use(at("k"), {true, "", false, true}), kOk) << check.last_failure().text;
      const Structure now = check.structure();
      const std::uint32_t count = check.record_count();
      check.close();
      const bool old = now == kNotes && count == 24;
      if (old) expect_sample(check, at("k"), 24, step);
      else op.check_new(check, at("k"));
      if (std::string(step) == "replaced") EXPECT_FALSE(old);
      if (std::string(step) == "written") EXPECT_TRUE(old);
      for (const std::string& n : names()) fs::remove(dir_ / n);
    }
  }
}

}  // namespace
}  // namespace xr::table
