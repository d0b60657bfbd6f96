#include <sys/stat.h>

#include <cstdlib>

#include "gui_fixture.h"
#include "platform/desktop/fonts.h"
#include "xrgui/fontsmedia.h"
#include "xrgui/shell.h"

namespace xr {
namespace {

namespace tk = xr::toolkit;

// HOME, the data folder and PATH point into the test's folder; PATH holds a
// recording stand-in for the desktop's opener when a test puts one there.
class Desktop : public testing::GuiFolderTest {
 protected:
  void SetUp() override {
    GuiFolderTest::SetUp();
    for (const char* v : {"HOME", "XDG_DATA_HOME", "PATH"}) {
      const char* old = std::getenv(v);
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
    std::filesystem::create_directories(dir_ / "bin");
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("PATH", (dir_ / "bin").c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    GuiFolderTest::TearDown();
  }
  // An opener that records its argument and ends with `status`.
  void opener(int status) {
    const auto path = dir_ / "bin/xdg-open";
    write(path, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + (dir_ / "opened").string() + "\nexit " +
                    std::to_string(status) + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string opened() { return read(dir_ / "opened"); }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Desktop, ExecuteHandsFilesToTheOpener) {
  opener(0);
  write("report.TXT", "r");
  write("report.txt", "r");
  write("NOEXT", "n");
  EXPECT_EQ(XR_EXECUTE("report.TXT"), 0);  // through the text editor's stand-in: the file itself
  EXPECT_EQ(XR_EXECUTE("report.txt", "ignored"), 0);
  EXPECT_EQ(XR_EXECUTE("NOEXT"), 0);
  EXPECT_EQ(XR_EXECUTE("https://example.org/x"), 0);
  EXPECT_EQ(opened(), "report.TXT\nreport.txt\nNOEXT\nhttps://example.org/x\n");
  EXPECT_TRUE(boxes_.boxes.empty());

  struct {
    std::string file;
    int opener_status;  // -1: no opener on PATH
    std::string message;
  } failures[] = {
      {"missing.pdf", 0, "Windows no encuentra el archivo seleccionado"},
      {"nofolder/missing.pdf", 0, "Windows no encuentra el directorio de la aplicacion seleccionada"},
      {"report.txt", 4, "Este tipo de archivo no tiene programa asociado"},
      {"report.txt", -1, "Este tipo de archivo no tiene programa asociado"},
  };
  for (const auto& f : failures) {
    std::filesystem::remove(dir_ / "bin/xdg-open");
    if (f.opener_status >= 0) opener(f.opener_status);
    boxes_.boxes.clear();
    EXPECT_EQ(XR_EXECUTE(f.file), -1) << f.file;
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], f.message);
  }
  if (::geteuid() != 0) {
    opener(0);
    write("secret.pdf", "s");
    std::filesystem::permissions("secret.pdf", std::filesystem::perms::none);
    boxes_.boxes.clear();
    EXPECT_EQ(XR_EXECUTE("secret.pdf"), -1);
    EXPECT_EQ(box_texts().at(0), "El sistema operativo nego el acceso al archivo solicitado");
  }
}

TEST(ExecuteMessages, CodesAndTheirTexts) {
  EXPECT_EQ(XREXECUTEMESSAGE(11), "El archivo seleccionado no es un ejecutable v\xdflido para Windows");
  EXPECT_EQ(XREXECUTEMESSAGE(29), "El Dynamic Data Exchange (DDE) fall\xbe");
  EXPECT_EQ(XREXECUTEMESSAGE(7), "Funcion XR_EXECUTE: Error desconocido al intentar ver el Reporte, RC=0000000007");
}

TEST_F(Desktop, HelpTopicsOpenTheHelpFile) {
  EXPECT_EQ(XRHELPPARAMETERS("app.chm", Value("  intro ")), "\"app.chm::/intro.htm\"");
  EXPECT_EQ(XRHELPPARAMETERS("app.chm", Value(12)), "-mapid 12 app.chm");
  EXPECT_EQ(XRHELPPARAMETERS("my app.chm", Value()), "\"my app.chm\"");
  opener(0);
  write("app.chm", "h");
  XR_DISPLAYHELPTOPIC("app.chm", Value("intro"), Value(1));
  XR_DISPLAYHELPTOPIC("app.chm", Value(12));
  XR_DISPLAYHELPTOPIC("", Value(99));  // nothing at all
  EXPECT_EQ(opened(), "app.chm\napp.chm\n");
  EXPECT_EQ(XRHELPSETTINGS().topic, Value(12));
  EXPECT_TRUE(XRHELPSETTINGS().method.is_absent());
}

TEST_F(Desktop, FontsInstalledIntoTheUserFontFolder) {
  const std::string font = std::string("\x00\x01\x00\x00", 4) + std::string(60, 'x');
  write("Mine.ttf", font);
  write("notafont.ttf", "hello, this is text");
  EXPECT_EQ(XR_ADDFONT("Mine.ttf"), 0);
  EXPECT_EQ(read(dir_ / "data/fonts/xr/Mine.ttf"), font);
  EXPECT_EQ(XR_ADDFONT("missing.ttf", Value(true)), -1);
  EXPECT_EQ(XR_ADDFONT("notafont.ttf"), -1);
  EXPECT_EQ(XR_REMOVEFONT("Mine.ttf", Value(false)), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data/fonts/xr/Mine.ttf"));
  EXPECT_EQ(XR_REMOVEFONT("Mine.ttf"), -1);  // no longer installed
  // A font the user installed beside ours is never touched.
  std::filesystem::create_directories(dir_ / "data/fonts");
  write(dir_ / "data/fonts/Mine.ttf", font);
  EXPECT_EQ(XR_REMOVEFONT("Mine.ttf"), -1);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data/fonts/Mine.ttf"));
  const std::string l = log();
  for (const char* line : {" AddFont: Mine.ttf, compartida: *NIL*, RC=0000000001, OK\r\n",
                           " AddFont: missing.ttf, compartida: .T., RC=0000000000, ERROR\r\n",
                           " AddFont: notafont.ttf, compartida: *NIL*, RC=0000000000, ERROR\r\n",
                           " RemoveFont: Mine.ttf, compartida: .F., RC=0000000001, OK\r\n",
                           " RemoveFont: Mine.ttf, compartida: *NIL*, RC=0000000000, ERROR\r\n"})
    EXPECT_NE(l.find(line), std::string::npos) << line << l;
  EXPECT_TRUE(boxes_.boxes.empty());  // logged without display
}

// Without a media device every command says so and every query is empty;
// operations outside the table send nothing and answer 0.
TEST_F(Desktop, MediaOperationsByNumberOnADeviceThatIsNotThere) {
  tk::WindowSpec spec;
  spec.name = "W";
  tk::define_window(spec);
  tk::Control player;
  player.name = "Player";
  player.kind = tk::ControlKind::Player;
  const long h = tk::define_control("W", player).handle;
  for (int op : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15}) EXPECT_EQ(XR_MCIFUNC(h, op, Value(3)), 306) << op;
  for (int op : {0, 13, 16, 17, 18, 19, 20, 21, 25, -1}) EXPECT_EQ(XR_MCIFUNC(h, op, Value(3)), 0) << op;
  // The messages sent, with their parameters; 0, 21, 25 and -1 send nothing.
  std::vector<std::string> sent;
  for (const std::string& e : boxes_.events)
    if (e.rfind("mci W.Player ", 0) == 0) sent.push_back(e.substr(13));
  const std::vector<std::string> expected = {
      "message=2054 parameter=0 result=306",    "message=2056 parameter=0 result=306",
      "message=2057 parameter=0 result=306",    "message=2052 parameter=0 result=306",
      "message=1131 parameter=0 result=306",    "message=2055 parameter=-2 result=306",
      "message=2055 parameter=-1 result=306",   "message=1177 parameter=0 result=306",
      "message=1177 parameter=-1 result=306",   "message=1163 parameter=0 result=306",
      "message=2133 parameter=0 result=306",    "message=1136 parameter=3 result=306",
      "message=1134 parameter=3 result=306",    "message=1138 parameter=0 result=306",
      "message=1132 parameter=3 result=306",    "message=1128 parameter=0 result=0",
      "message=1126 parameter=0 result=0",      "message=1135 parameter=0 result=0",
      "message=2055 parameter=3 result=306"};
  EXPECT_EQ(sent, expected);
  boxes_.events.clear();
  XR_MCIFUNC(h, 9, Value("song.wav"));
  XR_SETPLAYERPOSITION("W", "Player", Value(1500));
  ASSERT_EQ(boxes_.events.size(), 2u);
  EXPECT_EQ(boxes_.events[0], "mci W.Player message=1177 parameter=song.wav result=306");
  EXPECT_EQ(boxes_.events[1], "mci W.Player message=2055 parameter=1500 result=306");
  // Operation 5 closes the player's window: the control is gone.
  EXPECT_EQ(XR_MCIFUNC(h, 5), 0);
  EXPECT_FALSE(tk::is_control_defined("Player", "W"));
  tk::reset();
}

TEST_F(Desktop, InformationBoxShowsAnyValue) {
  XR_MSGINFO(Value(5), Value("Titulo"));
  XR_MSGINFO(Value(true));
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Information);
  EXPECT_EQ(boxes_.boxes[0].text, "0000000005");
  EXPECT_EQ(boxes_.boxes[0].caption, "Titulo");
  EXPECT_EQ(boxes_.boxes[1].text, ".T.");
}

}  // namespace
}  // namespace xr
