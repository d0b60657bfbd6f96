#include "xrlib/tables.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"

namespace xr {
namespace {

namespace fs = std::filesystem;
namespace tb = xr::table;

// Each test works in a fresh current folder, with the log and the boxes
// recorded.
class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("xrtables_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    XRLOGSETFILE((dir_ / "test.LOG").string());
    old_presenter_ = toolkit::set_presenter(&boxes_);
  }
  void TearDown() override {
    tb::session().close_all();
    tb::session().select(1);
    toolkit::set_presenter(old_presenter_);
    XRLOGSETFILE("");
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }
  std::string log() const {
    std::ifstream in(dir_ / "test.LOG", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "test.LOG") out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // CLIENTS: NAME C10, CODE C4, AMOUNT N8.2, NOTE M; three records, the
  // second one marked deleted.
  void make_clients(const std::string& name = "CLIENTS") {
    tb::Session s;
    ASSERT_EQ(s.create(name, {{"NAME", 'C', 10, 0}, {"CODE", 'C', 4, 0}, {"AMOUNT", 'N', 8, 2}, {"NOTE", 'M', 10, 0}}),
              tb::kOk);
    ASSERT_EQ(s.use(name), tb::kOk);
    const char* names[] = {"Ana", "Bob", "Eve"};
    const char* codes[] = {"12", "x7", "30"};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(s.append_blank(), tb::kOk);
      ASSERT_EQ(s.put("NAME", Value(names[i])), tb::kOk);
      ASSERT_EQ(s.put("CODE", Value(codes[i])), tb::kOk);
      ASSERT_EQ(s.put("AMOUNT", Value::number(10.25 * (i + 1), 2)), tb::kOk);
      ASSERT_EQ(s.put("NOTE", Value::long_text(std::string(300 * (i + 1), static_cast<char>('a' + i)))), tb::kOk);
    }
    ASSERT_EQ(s.go_to(2), tb::kOk);
    ASSERT_EQ(s.mark_deleted(), tb::kOk);
  }
  // Every record as text: deleted flag and each field's value.
  static std::vector<std::string> records(const std::string& name) {
    tb::Session s;
    EXPECT_EQ(s.use(name, {true, "", true, true}), tb::kOk);
    std::vector<std::string> out;
    const tb::Structure st = s.structure();
    std::string head;
    for (const auto& f : st) head += f.name + ":" + f.type + std::to_string(f.length) + "." + std::to_string(f.decimals) + " ";
    out.push_back(head);
    for (s.go_top(); !s.eof(); s.skip()) {
      std::string r = s.deleted() ? "*" : " ";
      for (std::size_t i = 0; i < st.size(); ++i) {
        Value v = s.get(static_cast<int>(i + 1));
        r += "|" + (v.is_number() ? std::to_string(v.as_number()) : v.as_text());
      }
      out.push_back(r);
    }
    return out;
  }

  fs::path old_dir_, dir_;
  toolkit::RecordingPresenter boxes_;
  toolkit::Presenter* old_presenter_ = nullptr;
};

TEST_F(TablesTest, UseSkipAndClose) {
  make_clients();
  EXPECT_TRUE(XR_DBUSEAREA(Value(true), Value(), Value("CLIENTS"), Value("cli"), Value(true), Value(false)));
  EXPECT_EQ(tb::session().alias(), "CLI");
  EXPECT_TRUE(XR_DBUSEAREA(Value(true), Value(), Value("CLIENTS"), Value(), Value(true), Value(true)));
  EXPECT_EQ(tb::session().current_area(), 2);
  EXPECT_FALSE(XR_DBUSEAREA(Value(true), Value(), Value("MISSING"), Value("M"), Value(true), Value(false)));
  EXPECT_EQ(XR_GETAREAFREE(), 3);

  tb::Session& s = tb::session();
  ASSERT_EQ(s.select("CLI"), tb::kOk);
  ASSERT_EQ(s.go_to(2), tb::kOk);  // the deleted record: corrected forward
  EXPECT_TRUE(XR_DBSKIP());
  EXPECT_EQ(s.recno(), 3u);
  ASSERT_EQ(s.go_bottom(), tb::kOk);
  ASSERT_EQ(s.skip(1), tb::kOk);  // at the end: corrected back
  EXPECT_TRUE(XR_DBSKIP(Value(0)));
  EXPECT_EQ(s.recno(), 3u);
  EXPECT_TRUE(XR_DBSKIP(Value(-2)));
  EXPECT_EQ(s.recno(), 1u);

  // Closing another alias comes back to the current one; an unknown alias
  // closes nothing.
  XR_DBCLOSE(Value("CLIENTS"));
  EXPECT_EQ(s.alias(), "CLI");
  EXPECT_EQ(s.area_of("CLIENTS"), 0);
  XR_DBCLOSEAREA(Value("NOSUCH"));
  EXPECT_TRUE(s.used());
  XR_DBCLOSE(Value("cli"));
  EXPECT_FALSE(s.used());
}

TEST_F(TablesTest, OpenTestsAnswerTheEngineCode) {
  make_clients();
  EXPECT_EQ(XR_ISDBF("CLIENTS"), 0);
  EXPECT_EQ(XR_OKDBF("CLIENTS.DBF"), 0);
  EXPECT_EQ(XR_ISDBF("MISSING"), tb::kOpen);
  std::ofstream("JUNK.DBF") << "not a table at all, just text";
  EXPECT_EQ(XR_OKDBF("JUNK"), tb::kCorruption);
  // Held exclusively by another process: refused with the open code.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    tb::Session other;
    char c = other.use("CLIENTS") == tb::kOk ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(XR_ISDBF("CLIENTS"), tb::kOpen);
  EXPECT_EQ(XR_OKDBF("CLIENTS"), tb::kOpen);
  (void)!write(go[1], "x", 1);
  int st;
  waitpid(child, &st, 0);
  EXPECT_EQ(XR_OKDBF("CLIENTS"), 0);
}

TEST_F(TablesTest, AllAreasTakenLogsAndAnswersZero) {
  make_clients();
  tb::Session& s = tb::session();
  for (int i = 1; i <= tb::Session::kAreas; ++i)
    ASSERT_EQ(s.use("CLIENTS", {true, "A" + std::to_string(i), true, true}), tb::kOk);
  ASSERT_EQ(s.select("A7"), tb::kOk);
  EXPECT_EQ(XR_GETAREAFREE(), 0);
  EXPECT_EQ(s.alias(), "A7");
  EXPECT_NE(log().find("ERROR EN BUSQUEDA DE AREAS LIBRES..... FUNCION XR_AREAFREE\r\n"
                       "Anote este mensaje y avise a sistemas, Presione Enter\r\n"
                       "Anote este mensaje y avise a sistemas, Presione Enter\r\n"),
            std::string::npos)
      << log();
}

TEST_F(TablesTest, StructureChangesKeepEveryRecordAndMemo) {
  make_clients();
  const auto before = records("CLIENTS");
  ASSERT_EQ(XR_DB_CMP(Value("CLIENTS"), Value("add"), Value("phone"), Value("C"), Value(12)), 0);
  auto after = records("CLIENTS");
  EXPECT_EQ(after[0], before[0] + "PHONE:C12.0 ");
  for (std::size_t i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + "|            ");
  EXPECT_EQ(files(), (std::vector<std::string>{"CLIENTS.DBF", "CLIENTS.DBT"}));

  ASSERT_EQ(XR_DB_CMP(Value("CLIENTS"), Value("DELETE"), Value("PHONE"), Value("C")), 0);
  EXPECT_EQ(records("CLIENTS"), before);

  // MOD: CODE becomes C2; the values are kept as far as they fit.
  ASSERT_EQ(XR_DB_CMP(Value("CLIENTS"), Value("Mod"), Value("CODE"), Value("C"), Value(2)), 0);
  after = records("CLIENTS");
  EXPECT_EQ(after[0], "NAME:C10.0 AMOUNT:N8.2 NOTE:M10.0 CODE:C2.0 ");
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[2].substr(0, 1), "*");
  EXPECT_NE(after[2].find("|x7"), std::string::npos);
  EXPECT_NE(after[3].find(std::string(900, 'c')), std::string::npos);
  EXPECT_EQ(files(), (std::vector<std::string>{"CLIENTS.DBF", "CLIENTS.DBT"}));

  // Dropping the only memo field leaves no memo file behind.
  ASSERT_EQ(XR_DB_CMP(Value("CLIENTS"), Value("DEL"), Value("NOTE"), Value()), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"CLIENTS.DBF"}));
  // An empty table gets its new structure without records.
  tb::Session s;
  ASSERT_EQ(s.create("EMPTY", {{"A", 'C', 3, 0}}), tb::kOk);
  ASSERT_EQ(XR_DB_CMP(Value("EMPTY"), Value("ADD"), Value("N"), Value("N"), Value(5), Value(2)), 0);
  EXPECT_EQ(records("EMPTY"), (std::vector<std::string>{"A:C3.0 N:N5.2 "}));
}

TEST_F(TablesTest, StructureChangesThatFailPutTheTableBack) {
  make_clients();
  fs::create_directories("sub");
  make_clients("sub/CLIENTS");
  const auto before = records("CLIENTS");
  const std::vector<std::string> both = {"CLIENTS.DBF", "CLIENTS.DBT", "sub"};
  struct Case {
    const char* table;
    const char* mode;
    Value field, type, length;
    int code;
    const char* log;
  } cases[] = {
      {"CLIENTS", "add", Value("X"), Value("C"), Value(), 8,
       "ERROR EN PARAMETRO LONGITUD DE FUNCION XR_DB_CMP PARA CAMPO: X\r\nSE HA RECIBIDO: *NIL*\r\n"},
      {"CLIENTS.DBF", "ADD", Value("X"), Value("C"), Value(3), 12, "ERROR EN NOMBRE DE TABLA, DEBE IR SIN EXTENCION.\r\n"},
      {"CLIENTS", "DEL", Value("name"), Value(), Value(), 8,
       "ERROR, CAMPO :name, NO EXISTE EN LA TABLA: CLIENTS\r\nFUNCION XR_DB_CMP\r\n"},
      {"CLIENTS", "ADD", Value("name"), Value("C"), Value(5), 8,
       "ERROR, CAMPO :name, YA EXISTE EN LA TABLA: CLIENTS\r\nFUNCION XR_DB_CMP\r\n"},
      {"CLIENTS", "COPY", Value("NAME"), Value(), Value(), 8, "PARAMETRO 'MODO' ES INVALIDO: COPY\r\n"},
      {"NOSUCH", "ADD", Value("X"), Value("C"), Value(3), 20, ""},
      {"CLIENTS", "ADD", Value("X"), Value("Q"), Value(3), tb::kArgument, ""},
      // The lower-case name passes the copy, then fails the exact delete.
      {"CLIENTS", "MOD", Value("name"), Value("C"), Value(20), 8, "NO EXISTE EN LA TABLA: CLIENTS\r\n"},
      // "x7" is no number: the new type refuses the value.
      {"CLIENTS", "MOD", Value("CODE"), Value("N"), Value(4), tb::kDataType, ""},
      {"CLIENTS", "MOD", Value("AMOUNT"), Value("N"), Value(1), tb::kDataWidth, ""},
  };
  for (const Case& c : cases) {
    fs::remove("test.LOG");
    EXPECT_EQ(XR_DB_CMP(Value(c.table), Value(c.mode), c.field, c.type, c.length), c.code) << c.mode << " " << c.field.as_text();
    EXPECT_EQ(records("CLIENTS"), before) << c.mode;
    EXPECT_EQ(files(), both) << c.mode;
    EXPECT_NE(log().find(c.log), std::string::npos) << log();
    if (c.code == 8 || c.code == 12) {
      EXPECT_NE(log().find(", Presione Enter\r\n"), std::string::npos);
    }
  }
  // A table in a folder is moved aside within that folder only.
  ASSERT_EQ(XR_DB_CMP(Value("sub\\CLIENTS"), Value("ADD"), Value("Q"), Value("C"), Value(12)), 0);
  EXPECT_EQ(files(), both);
  EXPECT_EQ(records("sub/CLIENTS").size(), before.size());
}

// A full disk while the new table is filled (here: a file size limit).
TEST_F(TablesTest, StructureChangeOnAFullDiskPutsTheTableBack) {
  tb::Session s;
  ASSERT_EQ(s.create("BIG", {{"TEXT", 'C', 200, 0}, {"NOTE", 'M', 10, 0}}), tb::kOk);
  ASSERT_EQ(s.use("BIG"), tb::kOk);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(s.append_blank(), tb::kOk);
    ASSERT_EQ(s.put("TEXT", Value("row " + std::to_string(i))), tb::kOk);
    if (i % 100 == 0) {
      ASSERT_EQ(s.put("NOTE", Value::long_text("memo " + std::to_string(i))), tb::kOk);
    }
  }
  s.close();
  const auto before = records("BIG");
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {300000, 300000};  // the table is about 400 KB
    setrlimit(RLIMIT_FSIZE, &lim);
    int code = XR_DB_CMP(Value("BIG"), Value("ADD"), Value("MORE"), Value("C"), Value(50));
    _exit(code == tb::kWrite ? 0 : 1);
  }
  int st;
  waitpid(child, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(records("BIG"), before);
  EXPECT_EQ(files(), (std::vector<std::string>{"BIG.DBF", "BIG.DBT"}));
}

// A structure change killed at any step of the replacement leaves under the
// table's name either the old table or the new one, each with every record.
TEST_F(TablesTest, StructureChangeKilledAtEveryStepLeavesTheOldOrTheNewTable) {
  struct Mode {
    const char* mode;
    Value field, type, length;
  } modes[] = {{"ADD", Value("PHONE"), Value("C"), Value(12)},
               {"DEL", Value("NOTE"), Value(), Value()},
               {"MOD", Value("CODE"), Value("C"), Value(2)},
               {"ADD", Value("MORE"), Value("M"), Value()}};
  for (const Mode& m : modes) {
    make_clients("REF");
    ASSERT_EQ(XR_DB_CMP(Value("REF"), Value(m.mode), m.field, m.type, m.length), 0);
    const auto after = records("REF");
    for (const char* step : {"written", "between", "replaced"}) {
      SCOPED_TRACE(std::string(m.mode) + " killed at " + step);
      make_clients();
      const auto before = records("CLIENTS");
      pid_t child = fork();
      if (child == 0) {
        tb::set_checkpoint([step](std::string_view at) {
          if (at == step) raise(SIGKILL);
        });
        _exit(XR_DB_CMP(Value("CLIENTS"), Value(m.mode), m.field, m.type, m.length) == 0 ? 0 : 1);
      }
      int st;
      waitpid(child, &st, 0);
      ASSERT_TRUE((WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) || (WIFEXITED(st) && WEXITSTATUS(st) == 0));
      const auto now = records("CLIENTS");
      if (std::string(step) == "written") EXPECT_EQ(now, before);
      else if (std::string(step) == "replaced") EXPECT_EQ(now, after);
      else EXPECT_TRUE(now == before || now == after);
      for (const std::string& f : files()) fs::remove(dir_ / f);
    }
  }
}

// Damage the engine steps round reaches the library's log.
TEST_F(TablesTest, MemoDamageIsLogged) {
  make_clients();
  {
    std::fstream memo("CLIENTS.DBT", std::ios::binary | std::ios::in | std::ios::out);
    memo.write("\xFF\xFF\xFF\xFF", 4);
  }
  const auto before = records("CLIENTS");
  ASSERT_TRUE(XR_DBUSEAREA(Value(true), Value(), Value("CLIENTS"), Value("CLIENTS"), Value(false), Value(false)));
  tb::Session& s = tb::session();
  ASSERT_EQ(s.append_blank(), tb::kOk);
  ASSERT_EQ(s.put("NOTE", Value::long_text("new memo")), tb::kOk);
  XR_DBCLOSE(Value("CLIENTS"));
  EXPECT_NE(log().find("CLIENTS.DBT: the next free block 4294967295 lies beyond the end of the file"), std::string::npos)
      << log();
  EXPECT_TRUE(boxes_.boxes.empty());
  auto after = records("CLIENTS");
  ASSERT_EQ(after.size(), before.size() + 1);
  after.pop_back();
  EXPECT_EQ(after, before);
  EXPECT_LT(fs::file_size("CLIENTS.DBT"), 64u * 1024);
}

TEST_F(TablesTest, CodePageConversionOfACopy) {
  tb::set_oem_code_page(850);
  tb::Session s;
  ASSERT_EQ(s.create("CP", {{"NAME", 'C', 8, 0}, {"NUM", 'N', 3, 0}, {"NOTE", 'M', 10, 0}}), tb::kOk);
  ASSERT_EQ(s.use("CP"), tb::kOk);
  ASSERT_EQ(s.append_blank(), tb::kOk);
  ASSERT_EQ(s.put("NAME", Value("Ma\xA4" "ana")), tb::kOk);  // OEM n tilde
  ASSERT_EQ(s.put("NUM", Value(5)), tb::kOk);
  ASSERT_EQ(s.put("NOTE", Value::long_text("cami\xA2n " + std::string(600, '.'))), tb::kOk);
  ASSERT_EQ(s.mark_deleted(), tb::kOk);
  s.close();
  EXPECT_TRUE(XR_DB_CODEPAGE(Value("CP"), Value("ansi")));
  ASSERT_EQ(s.use("CP", {true, "", true, true}), tb::kOk);
  EXPECT_EQ(s.get("NAME"), Value("Ma\xF1" "ana  "));
  EXPECT_EQ(s.get("NOTE"), Value::long_text("cami\xF3n " + std::string(600, '.')));
  EXPECT_EQ(s.get("NUM"), Value(5));
  s.close();
  EXPECT_EQ(files(), (std::vector<std::string>{"CP.DBF", "CP.DBT"}));
  EXPECT_TRUE(XR_DB_CODEPAGE(Value("CP.DBF"), Value("OEM")));
  ASSERT_EQ(s.use("CP", {true, "", true, true}), tb::kOk);
  EXPECT_EQ(s.get("NAME"), Value("Ma\xA4" "ana  "));
  s.close();

  EXPECT_FALSE(XR_DB_CODEPAGE(Value("CP"), Value("UTF8")));
  EXPECT_NE(log().find("CodePage Invalido: UTF8\r\nValores esperados: 'ANSI'  u  'OEM'\r\n"), std::string::npos);
  EXPECT_FALSE(XR_DB_CODEPAGE(Value("NOSUCH"), Value("ANSI")));
  EXPECT_NE(log().find("Base inexistente: NOSUCH\r\n"), std::string::npos);
  // Held by another process: nothing is converted, nothing is left behind.
  ASSERT_EQ(s.use("CP"), tb::kOk);
  pid_t child = fork();
  if (child == 0) _exit(XR_DB_CODEPAGE(Value("CP"), Value("ANSI")) ? 1 : 0);
  int st;
  waitpid(child, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(s.get("NAME"), Value("Ma\xA4" "ana  "));
  s.close();
  EXPECT_EQ(files(), (std::vector<std::string>{"CP.DBF", "CP.DBT"}));
}

TEST(TableSubstr, ShortensForDisplay) {
  struct Case { const char* text; long start, length; const char* want; } cases[] = {
      {"ABCDEFGH", 1, 5, "AB..."}, {"ABC     ", 1, 5, "ABC  "}, {"ABCDEFGH", 3, 6, "CDEFGH"},
      {"ABCDEFGH", 3, 5, "CD..."}, {"ABCDEFGH", 1, 3, "..."},  {"ABCDEFGH", 1, 2, "AB"},
      {"ABCDEFGH", 1, 0, ""},      {"ABCDEFGH", 1, -4, ""},    {"AB", 5, 4, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_DB_SUBSTR(c.text, c.start, c.length), c.want) << c.text << c.length;
}

}  // namespace
}  // namespace xr
