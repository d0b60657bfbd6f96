#include "xrgui/msgcat.h"

#include "gui_fixture.h"
#include "platform/eval/eval.h"
#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"

namespace xr {
namespace {

namespace tb = xr::table;
using testing::GuiFolderTest;

// The message table as a program creates it (the library only refills it).
void make_message_table(const std::string& id) {
  tb::Session& s = tb::session();
  ASSERT_EQ(s.create(id + "_MSG", {{"MSG_NUM", 'N', 5, 0},
                                    {"MSG_NEW", 'C', 4, 0},
                                    {"MSG_UPG", 'C', 30, 0},
                                    {"MSG_TIPO", 'C', 1, 0},
                                    {"MSG_RESP", 'C', 1, 0},
                                    {"MSG_ALARMA", 'C', 1, 0},
                                    {"MSG_TEXTO", 'C', 120, 0},
                                    {"MSG_EXPLIC", 'M', 10, 0},
                                    {"MSG_SISACC", 'C', 60, 0},
                                    {"MSG_USRACC", 'C', 60, 0},
                                    {"MSG_MODULO", 'C', 20, 0}}),
            0);
}

std::string block(int num, const std::string& tip, const std::string& text, const std::string& resp = "S",
                  const std::string& ala = "N") {
  char n[8];
  std::snprintf(n, sizeof n, "%05d", num);
  return std::string(".NUM ") + n + "\n.NEW 1.0\n.UPG 1.1\n.UPG 1.2\n.TIP " + tip + "\n.RES " + resp + "\n.ALA " +
         ala + "\n.TEX " + text + "\n.EXP A\n.EXP   B  \n.SYS sys\n.USR usr\n.MOD mod\n-----\n";
}

class MsgCatalogue : public GuiFolderTest {
 protected:
  // Every record of the message table: number and its fields, trimmed on the right.
  std::vector<std::map<std::string, std::string>> records(const std::string& id) {
    tb::Session& s = tb::session();
    s.select(0);
    EXPECT_EQ(s.use(id + "_MSG", {.alias = "CHK"}), 0);
    std::vector<std::map<std::string, std::string>> out;
    for (s.go_top(); !s.eof(); s.skip()) {
      std::map<std::string, std::string> r;
      for (const tb::Field& f : s.structure()) {
        Value v = s.get(f.name);
        std::string t = v.is_number() ? std::to_string(static_cast<long>(v.as_number())) : v.as_text();
        while (!t.empty() && t.back() == ' ') t.pop_back();
        r[f.name] = t;
      }
      out.push_back(r);
    }
    s.close();
    return out;
  }
};

TEST_F(MsgCatalogue, CompilesFilesInNameOrderIntoTableAndIndex) {
  make_message_table("APP");
  // Read by upper-cased name: APP_MSG01 (lower case on disk) before APP_MSG02 before APP_MSGA1.
  write("APP_MSGA1.HLP", "* last file\n" + block(30, "C", "third"));
  write("app_msg01.hlp", "-----\n" + block(12, "N", "Valor @.NVAL.@ listo"));
  write("APP_MSG02.HLP", "\n" + block(7, "W", "second", "N", "S"));
  write("APP_MSG.TXT", "not a source file\n");
  ASSERT_TRUE(XR_MSGUP("APP", "1", "2"));
  auto recs = records("APP");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0]["MSG_NUM"], "12");
  EXPECT_EQ(recs[1]["MSG_NUM"], "7");
  EXPECT_EQ(recs[2]["MSG_NUM"], "30");
  EXPECT_EQ(recs[0]["MSG_NEW"], "1.0");
  EXPECT_EQ(recs[0]["MSG_UPG"], " 1.1 1.2");
  EXPECT_EQ(recs[0]["MSG_EXPLIC"], " A B");  // a blank, A, a blank and B
  EXPECT_EQ(recs[0]["MSG_TEXTO"], "Valor @.NVAL.@ listo");
  EXPECT_EQ(recs[1]["MSG_RESP"], "N");
  EXPECT_EQ(recs[1]["MSG_ALARMA"], "S");
  EXPECT_EQ(recs[2]["MSG_MODULO"], " mod");
  EXPECT_EQ(recs[2]["MSG_TIPO"], "C");
  EXPECT_TRUE(std::filesystem::exists("APP_MSG01.NTX"));
  for (const char* f : {"ESTRTEMP.DBF", "MSG_TEMP.DBF", "MSG_TEMP.DBT"}) EXPECT_FALSE(std::filesystem::exists(f)) << f;
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(box_texts()[1], "MUP007I: Refresh De Base De Mensajes Terminado Ok.");
  EXPECT_EQ(boxes_.boxes[0].kind, toolkit::BoxKind::Stop);
  EXPECT_EQ(boxes_.boxes[0].text,
            "MUP000I: Presione Ok Para Refrescar La Base De Mensajes 'App_msg.dbf' Desde 'App_msg??.hlp'.");
  EXPECT_NE(log().find("MUP007I: Refresh De Base De Mensajes Terminado Ok."), std::string::npos);

  // A second run replaces the records instead of adding to them; OFF shows nothing.
  boxes_.boxes.clear();
  ASSERT_TRUE(XR_MSGUP("APP", "1", "2", Value("OFF")));
  EXPECT_EQ(records("APP").size(), 3u);
  EXPECT_TRUE(boxes_.boxes.empty());

  // The index finds the messages by number.
  MsgWindow w;
  eval::variables().set("NVAL", Value(7));
  ASSERT_TRUE(XRMSGPREPARE(Value("APP"), Value(12), Value(5), w));
  EXPECT_EQ(w.text, "Valor 7 listo");
  EXPECT_EQ(w.title, "APP00012 INFORMACION");
  EXPECT_EQ(w.help_action, "XR_MSGHELP(00012,         5)");
  EXPECT_EQ(w.style, "N");
  EXPECT_EQ(w.close_key, 0);
  EXPECT_TRUE(w.wait);
  ASSERT_TRUE(XRMSGPREPARE(Value(" APP "), Value(7), Value(3), w));
  EXPECT_EQ(w.title, "APP00007 CUIDADO...");
  EXPECT_EQ(w.close_key, 2);
  EXPECT_FALSE(w.wait);
  EXPECT_TRUE(w.beep);
}

// Compilation errors: every error of the walk is reported with its line
// position over all files, then the two closing boxes; the result is false.
TEST_F(MsgCatalogue, ErrorsOfTheWalk) {
  struct Case {
    std::vector<std::string> files;  // contents of APP_MSG01.., in order
    std::vector<std::string> logged;
    std::vector<std::string> boxed;
  } cases[] = {
      {{".NUM 00001\n"}, {"MUP003E: EN SECUENCIA EN LINEA 1, SE ESPERABA ----"}, {}},
      {{"-----\n.NUM 1\n.NEW 1\n.TIP N\n"}, {"MUP003E: EN SECUENCIA EN LINEA 4, SE ESPERABA .UPG"}, {}},
      {{"-----\n.NUM 1\n.NEW 1\n.UPG 1\n.TIP X\n"},
       {"MUP004E: EN VALIDACION, CARACTER: 'X' EN LINEA 5 ES INVALIDO."}, {}},
      {{"-----\n.NUM 1\n.NEW 1\n.UPG 1\n.TIP N\n.RES N\n.ALA N\n.TEX   \n"},
       {"MUP004E: EN VALIDACION, CARACTER: 'EN BLANCO' EN LINEA 8 ES INVALIDO."}, {}},
      // Lines count on across the files in name order.
      {{"* one\n\n", "-----\n", "* three\n.NEW 1\n"}, {"MUP003E: EN SECUENCIA EN LINEA 5, SE ESPERABA .NUM"}, {}},
      {{"-----\n.NUM      \n"}, {}, {"MUP001E: FALTA NUMERO DE MENSAJE EN LINEA 2"}},
      {{"-----\nHELLO WORLD\n.num 1\n"},
       {},
       {"MUP002E: MSG_INI INVALIDO EN LINEA 2: HELLO", "MUP002E: MSG_INI INVALIDO EN LINEA 3: .num "}},
      // Two errors are both reported: the walk goes on to the end.
      {{"-----\n.NUM 1\n.NEW 1\n.UPG 1\n.TIP N\n.RES Q\n.ALA N\n.TEX t\n.EXP e\n.SYS s\n.USR u\n.MOD m\n-----\n-----\n"},
       {"MUP004E: EN VALIDACION, CARACTER: 'Q' EN LINEA 6 ES INVALIDO.",
        "MUP003E: EN SECUENCIA EN LINEA 14, SE ESPERABA .NUM"},
       {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    boxes_.boxes.clear();
    make_message_table("APP");
    for (std::size_t i = 0; i < c.files.size(); ++i) write("APP_MSG0" + std::to_string(i + 1) + ".HLP", c.files[i]);
    SCOPED_TRACE(c.files[0]);
    EXPECT_FALSE(XR_MSGUP("APP", "1", "2", Value("OFF")));
    std::string logged = log();
    for (const std::string& l : c.logged) EXPECT_NE(logged.find(l), std::string::npos) << logged;
    std::vector<std::string> expected_boxes = c.boxed;
    if (c.logged.size() > 0) expected_boxes.clear();
    for (const std::string& l : c.logged) expected_boxes.push_back(l);  // logged with display
    expected_boxes.push_back("seccion de programa no desarrollada para MINIGUI, buscar 985678");
    expected_boxes.push_back("MUP006E: REFRESH DE BASE DE MENSAJES TERMINADO CON ERROR...");
    std::vector<std::string> texts = box_texts();
    if (!c.boxed.empty()) {
      expected_boxes = c.boxed;
      expected_boxes.push_back("seccion de programa no desarrollada para MINIGUI, buscar 985678");
      expected_boxes.push_back("MUP006E: REFRESH DE BASE DE MENSAJES TERMINADO CON ERROR...");
    }
    EXPECT_EQ(texts, expected_boxes);
  }
}

TEST_F(MsgCatalogue, RefusalsBeforeCompiling) {
  const std::string head = "MUP999I: APP VERSION 3 RELEASE 4\r\n";
  EXPECT_FALSE(XR_MSGUP("APP", "3", "4", Value("YES")));
  EXPECT_FALSE(XR_MSGUP("APP", "3", "4"));
  write("APP_MSG01.HLP", block(1, "N", "x"));
  EXPECT_FALSE(XR_MSGUP("APP", "3", "4"));
  ASSERT_EQ(boxes_.boxes.size(), 3u);
  EXPECT_EQ(boxes_.boxes[0].text, head +
                                      "MUP444E: PARAMETRO DISPLAY ERRONEO, VALORES ACEPTADOS: 'ON' U 'OFF'\r\n"
                                      "         RECIBIDO:\r\nYES");
  EXPECT_EQ(boxes_.boxes[1].text, head + "MUP345E: NO SE ENCONTRARON ARCHIVOS 'APP_MSG??.HLP'");
  EXPECT_EQ(boxes_.boxes[2].text, head + "MUP998E: NO SE ENCUENTRA LA BASE DE MENSAJES 'APP_MSG.DBF'");
}

TEST_F(MsgCatalogue, MessageLookupFailures) {
  make_message_table("ZD");
  write("ZD_MSG01.HLP", "-----\n" + block(1, "N", "uno @.M99X.@") + block(2, "N", "dos @.ARR.@ @.NOPE.@") +
                            block(3, "S", "tres @.D.@ @.T.@ @.D.@"));
  ASSERT_TRUE(XR_MSGUP("ZD", "1", "1", Value("OFF")));
  eval::variables().set("ARR", Value::array({}));
  eval::variables().set("D", Value::date({2024, 1, 31}));
  eval::variables().set("T", Value("  hola  "));
  MsgWindow w;
  struct Case {
    Value id, number, position;
    const char* logged;  // empty: shown
  } cases[] = {
      {Value(), Value("1"), Value(), "MSG000: ERROR EN PARAMETROS : PARAMETRO NUMERO 1, CORRESPONDIENTE AL IDENTIFICADOR\r\nDE ARCHIVO DE MENSAJES, ES NULO."},
      {Value("ZD"), Value("1"), Value(1), "MSG002: ERROR EN PARAMETROS : PARAMETRO NUMERO 2, CORRESPONDIENTE AL NUMERO\r\nDEL MENSAJE, NO ES DE TIPO NUMERICO."},
      {Value("ZD"), Value(1), Value(), "MSG001: ERROR EN PARAMETROS : PARAMETRO NUMERO 3, CORRESPONDIENTE A LA POSICION\r\nDEL MENSAJE, NO ES DE TIPO NUMERICO."},
      {Value("QQ"), Value(4), Value(1), "MSG003: ERROR EN MENSAJE 00004 : BASE DE MENSAJES 'QQ_MSG.DBF' NO EXISTE O NO FUE ENCONTRADA"},
      {Value("KW"), Value(9), Value(1), "MSG005: ERROR EN MENSAJE 00009 : MENSAJE NUMERO : 00009 NO EXISTE.........."},
      {Value("KW"), Value(1), Value(1), "MSG008: ERROR EN MENSAJE 00001 : NOMBRE DE VARIABLE 'M99X'\r\nES INCORRECTO, LAS VARIABLES QUE COMIENZAN CON 'M99' SON RESERVADAS DE\r\nLA FUNCION 'XR_MSG'."},
      {Value("ZD"), Value(2), Value(1), "MSG009: ERROR EN MENSAJE 00002 : ERROR EN TIPO DE VARIABLE DE VARIABLE: ARR\r\nTIPO DETECTADO: A"},
  };
  for (const Case& c : cases) {
    boxes_.boxes.clear();
    EXPECT_FALSE(XRMSGPREPARE(c.id, c.number, c.position, w));
    ASSERT_FALSE(boxes_.boxes.empty());
    EXPECT_EQ(box_texts().front(), c.logged);
    EXPECT_EQ(tb::session().alias(), "");  // no table left open in the caller's area
  }
  // All argument errors are told before returning.
  boxes_.boxes.clear();
  EXPECT_FALSE(XRMSGPREPARE(Value(), Value(), Value(), w));
  EXPECT_EQ(boxes_.boxes.size(), 3u);
  // KW reads the files of ZD; every occurrence of a placeholder is filled.
  ASSERT_TRUE(XRMSGPREPARE(Value("KW"), Value(3), Value(22), w));
  EXPECT_EQ(w.text, "tres 31/01/2024 hola 31/01/2024");
  EXPECT_EQ(w.title, "ZD00003 ERROR INTERNO DEL PROGRAMA !!!");
  EXPECT_EQ(w.style, "C");
  // An index that is missing is told as such.
  std::filesystem::remove("ZD_MSG01.NTX");
  boxes_.boxes.clear();
  EXPECT_FALSE(XRMSGPREPARE(Value("ZD"), Value(3), Value(1), w));
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(box_texts()[0],
            "MSG004: ERROR EN MENSAJE 00003 : ARCHIVO 'ZD_MSG01.NTX', CORRESPONDIENTE AL\r\nINDICE DE LA BASE DE "
            "MENSAJES NO EXISTE O NO FUE ENCONTRADA");
}

}  // namespace
}  // namespace xr

namespace xr {
namespace {

// From source file to shown message: the option window of the catalogue
// message, driven by scripted input inside a main window.
class MsgShown : public testing::GuiFolderTest {
 protected:
  void SetUp() override {
    GuiFolderTest::SetUp();
    toolkit::reset();
    for (auto [n, v] : {std::pair{"XR_WANCHO", 800}, {"XR_WALTO", 600}, {"XR_WCOL", 0}, {"XR_WFIL", 0},
                        {"XR_WLIENZO", 800}})
      eval::variables().set(n, Value::number(v));
  }
  void TearDown() override {
    toolkit::reset();
    GuiFolderTest::TearDown();
  }
  Value in_main(const std::string& script, const std::function<Value()>& body) {
    Value result;
    EXPECT_EQ(toolkit::queue_input(script), "");
    toolkit::define_window({.name = "Main", .kind = toolkit::WindowKind::Main, .width = 1024, .height = 768,
                            .on_start = [&] {
                              result = body();
                              toolkit::clear_input();
                              toolkit::release_window("Main");
                            }});
    toolkit::activate("Main");
    return result;
  }
  const toolkit::Window* option() const {
    for (auto it = boxes_.windows.rbegin(); it != boxes_.windows.rend(); ++it)
      if (it->name().rfind("XR_OP", 0) == 0) return &*it;
    return nullptr;
  }
};

TEST_F(MsgShown, MessagesInTheOptionWindow) {
  make_message_table("APP");
  write("APP_MSG01.HLP", "-----\n" + block(12, "N", "El valor es @.NVAL.@") +
                             block(13, "W", "Aviso @.NVAL.@ y @.NVAL.@", "N", "S"));
  ASSERT_TRUE(XR_MSGUP("APP", "1", "0", Value("OFF")));
  eval::variables().set("NVAL", Value(7));
  // Information: closed with Enter.
  // F1 runs the catalogue's help action, which leaves the message in place.
  EXPECT_EQ(in_main("key F1; key ENTER", [] { return XR_MSG(Value("APP"), Value(12), Value(5)); }), Value(true));
  const toolkit::Window* w = option();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->find("LMsg")->caption, "\r\nEl valor es 7");
  EXPECT_EQ(w->find("LTitulo")->caption.rfind("APP00012 INFORMACION", 0), 0u);
  EXPECT_EQ(w->find("BContinuar")->caption, "Presione ENTER para Continuar");
  EXPECT_NE(w->find("BAyuda"), nullptr);  // the help action of the catalogue
  EXPECT_EQ(w->spec.back_color, (toolkit::Rgb{0, 128, 128}));
  // A warning that does not wait: it closes itself, after the tone.
  boxes_.windows.clear();
  boxes_.events.clear();
  EXPECT_EQ(in_main("tick", [] { return XR_MSG(Value("APP"), Value(13), Value(20)); }), Value(true));
  w = option();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->find("LMsg")->caption, "\r\nAviso 7 y 7");
  EXPECT_EQ(w->find("LTitulo")->caption.rfind("APP00013 CUIDADO...", 0), 0u);
  EXPECT_NE(w->find("LWait"), nullptr);
  EXPECT_EQ(w->spec.back_color, (toolkit::Rgb{228, 223, 3}));
  EXPECT_NE(std::find(boxes_.events.begin(), boxes_.events.end(), "tone 500 Hz 3 ticks"), boxes_.events.end());
  // A failure opens no window.
  boxes_.windows.clear();
  EXPECT_EQ(in_main("", [] { return XR_MSG(Value("APP"), Value(99), Value(1)); }), Value(-1));
  EXPECT_EQ(option(), nullptr);
}

}  // namespace
}  // namespace xr
