// The option window, choices and menus on the grid, the yes/no question and
// the notice, driven by scripted input through the toolkit model.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/eval/eval.h"
#include "xrgui/grid.h"
#include "xrgui/option.h"

namespace xr {
namespace {

class Option : public testing::GuiFolderTest {
 protected:
  void SetUp() override {
    GuiFolderTest::SetUp();
    toolkit::reset();
    canvas(800, 600, 0, 0);
  }
  void TearDown() override {
    toolkit::reset();
    for (const char* v : {"XR_WANCHO", "XR_WALTO", "XR_WCOL", "XR_WFIL", "XR_WLIENZO"})
      eval::variables().erase(v);
    GuiFolderTest::TearDown();
  }
  static void canvas(double w, double h, double col, double row) {
    eval::variables().set("XR_WANCHO", Value::number(w));
    eval::variables().set("XR_WALTO", Value::number(h));
    eval::variables().set("XR_WCOL", Value::number(col));
    eval::variables().set("XR_WFIL", Value::number(row));
    eval::variables().set("XR_WLIENZO", Value::number(w));
  }
  // Runs `body` inside the start event of a visible main window, with the
  // input script queued first.
  void in_main(const std::string& script, const std::function<void()>& body) {
    ASSERT_EQ(toolkit::queue_input(script), "");
    toolkit::define_window({.name = "Main", .kind = toolkit::WindowKind::Main, .width = 1024,
                            .height = 768, .on_start = [&] {
                              body();
                              toolkit::clear_input();
                              toolkit::release_window("Main");
                            }});
    toolkit::activate("Main");
  }
  // The last option window shown.
  const toolkit::Window& shown_option() const {
    for (auto it = boxes_.windows.rbegin(); it != boxes_.windows.rend(); ++it)
      if (it->name().rfind("XR_OP", 0) == 0) return *it;
    throw std::runtime_error("no option window was shown");
  }
  struct Rect {
    int row, col, width, height;
    bool operator==(const Rect&) const = default;
  };
  static Rect rect(const toolkit::Window& w, const std::string& control) {
    const toolkit::Control* c = w.find(control);
    if (!c) return {-1, -1, -1, -1};
    return {c->row, c->col, c->width, c->height};
  }
};

TEST_F(Option, OneLineTextAtEveryCanvasSize) {
  // Pixels follow the grid: column c is c * W / 80, row r is r * H / 25,
  // controls relative to the window (whole pixels, truncated).
  struct Case {
    double w, h, col, row;
    Rect window, title, msg, continuar;
    double font9;
  };
  const Case cases[] = {
      {800, 600, 0, 0, {240, 140, 520, 144}, {0, 0, 520, 24}, {24, 0, 510, 72}, {96, 50, 420, 24}, 11.25},
      {640, 480, 10, 20, {212, 122, 416, 115}, {0, 0, 416, 19}, {19, 0, 408, 57}, {76, 40, 336, 19}, 9},
      {1000, 700, 0, 0, {280, 175, 650, 168}, {0, 0, 650, 28}, {28, 0, 637, 84}, {112, 62, 525, 28}, 14.0625},
  };
  for (const Case& c : cases) {
    canvas(c.w, c.h, c.col, c.row);
    in_main("key ENTER", [&] { EXPECT_EQ(XR_OPCION({.text = "Hola", .row = 10, .close_key = 0}), ""); });
    const toolkit::Window& w = shown_option();
    EXPECT_EQ((Rect{w.row(), w.col(), w.width(), w.height()}), c.window) << c.w;
    EXPECT_EQ(rect(w, "LTitulo"), c.title) << c.w;
    EXPECT_EQ(rect(w, "LMsg"), c.msg) << c.w;
    EXPECT_EQ(rect(w, "BContinuar"), c.continuar) << c.w;
    EXPECT_DOUBLE_EQ(w.spec.font.size, c.font9) << c.w;
    EXPECT_EQ(w.find("LMsg")->caption, "\r\nHola");  // the text on the middle of three rows
    EXPECT_EQ(w.find("BContinuar")->caption, "Presione ENTER para Continuar");
    EXPECT_EQ(w.focused, "BContinuar");
    EXPECT_FALSE(w.spec.caption);
    EXPECT_EQ(w.spec.kind, toolkit::WindowKind::Modal);
  }
}

TEST_F(Option, RowsMoveUpSoTheWindowEndsAtRow24) {
  in_main("close", [&] { XR_OPCION({.text = "Hola", .row = 22}); });
  EXPECT_EQ(shown_option().row(), 18 * 24);  // row 18 of 24-pixel rows
  // Two lines: a line end in front and one behind, four rows of text.
  const std::string two(60, 'x');
  in_main("close", [&] { XR_OPCION({.text = two, .row = 22}); });
  EXPECT_EQ(shown_option().row(), 17 * 24);
  EXPECT_EQ(shown_option().height(), 7 * 24);
  EXPECT_EQ(shown_option().find("LMsg")->caption, "\r\n" + two + "\r\n");
  // Five lines stay as they are.
  const std::string five = "a\r\nb\r\nc\r\nd\r\ne";
  in_main("close", [&] { XR_OPCION({.text = five, .row = 2}); });
  EXPECT_EQ(shown_option().height(), 8 * 24);
  EXPECT_EQ(shown_option().find("LMsg")->caption, five);
}

TEST_F(Option, LinesWrapAfterTheLastBlankThatFits) {
  EXPECT_EQ(XROPCIONLINES("uno dos").size(), 1u);
  EXPECT_EQ(XROPCIONLINES(std::string(51, 'a')).size(), 1u);
  const auto l = XROPCIONLINES(std::string(45, 'a') + " " + std::string(10, 'b'));
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], std::string(45, 'a') + " ");
  EXPECT_EQ(XROPCIONLINES(std::string(120, 'c')).size(), 3u);  // cut at 51 without blanks
}

TEST_F(Option, ThreeChoicesAtColumns23_35_47) {
  std::string word = "unset";
  in_main("click BOp3", [&] { word = XR_OPCION({.text = "x", .choices = "UNO DOS TRES", .row = 5}); });
  EXPECT_EQ(word, "TRES");
  const toolkit::Window& w = shown_option();
  for (int i = 1; i <= 3; ++i) {
    const toolkit::Control* b = w.find("BOp" + std::to_string(i));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->col + w.col(), (23 + 12 * (i - 1)) * 10);  // 10 pixels a column
    EXPECT_EQ(b->width, 100);
    EXPECT_EQ(b->row + w.row(), (5 + 6 - 2) * 24);  // bottom row - 2
  }
  EXPECT_EQ(w.focused, "BOp1");
}

TEST_F(Option, YesNoQuestion) {
  struct Case {
    const char* script;
    bool yes;
  };
  for (const Case& c : {Case{"click BOp2", true}, Case{"click BOp1", false},
                        Case{"key ESC", false}, Case{"key RIGHT; key TAB; key SPACE", true},
                        Case{"", false}}) {
    bool answer = !c.yes;
    in_main(c.script, [&] { answer = XR_SEGURO("Seguro?", 10); });
    EXPECT_EQ(answer, c.yes) << c.script;
  }
  in_main("click BOp2", [&] {
    EXPECT_EQ(XR_OPCION({.text = "?", .choices = "NO SI", .deflt = "SINDEFAULT"}), "SI");
  });
  EXPECT_EQ(shown_option().focused, "LMsg");
}

TEST_F(Option, CloseKeysHelpAndStyles) {
  // Close key 2 is Control+Enter: a plain Enter does nothing.
  in_main("key ENTER; key CTRL+ENTER", [&] {
    XR_OPCION({.text = "t", .title = "T", .help = "H := 1", .style = "w", .close_key = 2});
  });
  const toolkit::Window& w = shown_option();
  EXPECT_EQ(w.find("BContinuar")->caption, "Presione CONTROL+ENTER para Continuar");
  EXPECT_EQ(w.spec.back_color, (toolkit::Rgb{228, 223, 3}));  // lower-case w: warning
  EXPECT_EQ(w.find("LTitulo")->back_color, (toolkit::Rgb{253, 249, 83}));
  EXPECT_EQ(w.find("LTitulo")->caption, "T        ");  // eight blanks for the help button
  EXPECT_EQ(w.find("LTitulo")->col, 80);              // eight columns further right
  EXPECT_EQ(w.find("BAyuda")->caption, "Ayuda (F1)");
  EXPECT_EQ(w.find("BAyuda")->width, 80);
  EXPECT_NE(w.keys.find({toolkit::kVkF1, 0}), w.keys.end());
  EXPECT_NE(w.keys.find({toolkit::kVkReturn, toolkit::kModControl}), w.keys.end());
  EXPECT_EQ(w.keys.count({toolkit::kVkReturn, 0}), 0u);
  // F1 and the help button run the help action while the window stays.
  eval::variables().set("H", Value(0));
  in_main("key F1; click BAyuda; key ESC", [&] {
    XR_OPCION({.text = "t", .help = "H := H + 1", .close_key = 1});
  });
  EXPECT_EQ(eval::variables().find("H")->as_number(), 2);
  eval::variables().erase("H");
  // Critical style replaces the caller's colours; another style keeps them,
  // each missing one from the normal style.
  in_main("close", [&] {
    XR_OPCION({.text = "t", .style = "C", .title_back = toolkit::Rgb{1, 2, 3}});
  });
  EXPECT_EQ(shown_option().find("LTitulo")->back_color, (toolkit::Rgb{191, 128, 128}));
  in_main("close", [&] {
    XR_OPCION({.text = "t", .style = "X", .title_back = toolkit::Rgb{1, 2, 3}});
  });
  EXPECT_EQ(shown_option().find("LTitulo")->back_color, (toolkit::Rgb{1, 2, 3}));
  EXPECT_EQ(shown_option().find("LMsg")->back_color, (toolkit::Rgb{0, 128, 128}));
  EXPECT_EQ(shown_option().find("BContinuar")->caption, "Presione  para Continuar");
}

TEST_F(Option, TheNotWaitingWindowClosesItselfAfterOneSecond) {
  std::string word = "unset";
  in_main("tick", [&] { word = XR_CARTEL("Procesando", 3); });
  EXPECT_EQ(word, "");
  const toolkit::Window& w = shown_option();
  EXPECT_EQ(w.find("LWait"), nullptr);  // XR_CARTEL waits
  // A window that does not wait has no close key and says so.
  double start = 0, took = 0;
  in_main("", [&] {
    start = toolkit::clock_seconds();
    word = XR_OPCION({.text = "x", .wait = false});
    took = toolkit::clock_seconds() - start;
  });
  EXPECT_EQ(word, "");
  EXPECT_GE(took, 0.99);
  EXPECT_LT(took, 3);
  const toolkit::Window& n = shown_option();
  EXPECT_EQ(n.find("LWait")->caption, "Espere...");
  EXPECT_TRUE(n.keys.empty());
}

TEST_F(Option, WithoutAnActiveWindowTheTextGoesToTheLog) {
  EXPECT_EQ(XR_OPCION({.text = "Nadie mira"}), "");
  EXPECT_TRUE(boxes_.windows.empty());
  EXPECT_NE(log().find("Nadie mira"), std::string::npos);
  ASSERT_EQ(box_texts().size(), 1u);
}

TEST_F(Option, NamesOfDialogsOpenedInOneSecondDiffer) {
  toolkit::define_window({.name = XRGRIDWINDOWNAME("XR_OP")});
  const std::string second = XRGRIDWINDOWNAME("XR_OP");
  EXPECT_EQ(second.substr(second.size() - 2), "_2");
}

TEST_F(Option, ListDialog) {
  struct Case {
    const char* script;
    int initial, result;
  };
  for (const Case& c : {Case{"select XR_AcoiceList 3; click XR_AcoiceOk", 1, 3},
                        Case{"select XR_AcoiceList 3; click XR_AcoiceCancel", 2, 0},
                        Case{"dblclick XR_AcoiceList", 2, 2}, Case{"key DOWN; click XR_AcoiceOk", 1, 2},
                        Case{"close", 2, 2}}) {
    int r = -1;
    in_main(c.script, [&] { r = XR_ACHOICE({"a", "b", "c"}, c.initial); });
    EXPECT_EQ(r, c.result) << c.script;
  }
  const toolkit::Window* w = boxes_.shown("XR_AcoiceForm");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->spec.title, "Please, select");
  EXPECT_EQ(w->col(), (1024 - 400) / 2);
  EXPECT_EQ(w->width(), 400);
  EXPECT_EQ(rect(*w, "XR_AcoiceList"), (Rect{20, 15, 360, 200}));
  EXPECT_EQ(rect(*w, "XR_AcoiceOk").col, 190);
  EXPECT_EQ(rect(*w, "XR_AcoiceCancel").col, 295);
}

TEST_F(Option, MenuOnTheGridLeftWithEscape) {
  struct Case {
    const char* script;
    int result;
  };
  for (const Case& c : {Case{"key ESC", 0}, Case{"key DOWN; key DOWN; dblclick List_1", 3},
                        Case{"dblclick List_1", 1}, Case{"key DOWN; key ESC", 0}}) {
    int r = -1;
    in_main(c.script, [&] { r = XR_MENU(5, 10, 9, 30, {"uno", "dos", "tres"}); });
    EXPECT_EQ(r, c.result) << c.script;
  }
  const toolkit::Window& w = boxes_.windows.back();
  EXPECT_EQ(w.name().rfind("XR_PM", 0), 0u);
  EXPECT_EQ((Rect{w.row(), w.col(), w.width(), w.height()}), (Rect{120, 100, 200, 96}));
  EXPECT_EQ(rect(w, "List_1"), (Rect{0, 0, 200, 96}));
  EXPECT_EQ(w.keys.at({toolkit::kVkEscape, 0}).text, "XR_MenuEleccion(.T.)");
  EXPECT_TRUE(w.spec.caption);
  EXPECT_FALSE(w.spec.sysmenu);
}

TEST_F(Option, GridConversions) {
  canvas(640, 500, 0, 0);
  EXPECT_DOUBLE_EQ(XR_COLS(1), 8);
  EXPECT_DOUBLE_EQ(XR_FILS(1), 20);
  EXPECT_DOUBLE_EQ(XR_RCOL(9), 80);
  EXPECT_DOUBLE_EQ(XR_BFIL(2), 60);
  EXPECT_DOUBLE_EQ(XR_PCOL(50), 320);
  EXPECT_DOUBLE_EQ(XR_WFONT(10), 10);
  {
    XRSubWindow sub(16, 40);
    EXPECT_DOUBLE_EQ(XR_LCOL(3), 8);
    EXPECT_DOUBLE_EQ(XR_TFIL(3), 20);
  }
  EXPECT_DOUBLE_EQ(XR_LCOL(3), 24);
  EXPECT_FALSE(eval::variables().exists("XR_SUBWIN"));
}

}  // namespace
}  // namespace xr
