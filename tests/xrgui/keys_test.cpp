// Key capture: names, bindings per window through the evaluator, type-ahead
// with Caps Lock and Shift, releases and the Escape query.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/eval/eval.h"
#include "xrgui/keys.h"

namespace xr {
namespace {

class Keys : public testing::GuiFolderTest {
 protected:
  void SetUp() override {
    GuiFolderTest::SetUp();
    toolkit::reset();
    toolkit::define_window({.name = "W1"});
    toolkit::define_window({.name = "W2"});
    toolkit::activate("W1");
    toolkit::activate("W2");
  }
  void TearDown() override {
    toolkit::reset();
    for (const char* v : {"OUT", "CH", "N"}) eval::variables().erase(v);
    GuiFolderTest::TearDown();
  }
  static std::string out() {
    const Value* v = eval::variables().find("OUT");
    return v ? v->as_text() : "";
  }
  static void press(const std::string& script) {
    ASSERT_EQ(toolkit::queue_input(script), "");
    while (toolkit::deliver_input()) {
    }
  }
};

TEST_F(Keys, TheTableOf240Names) {
  const auto names = XRKEYNAMES();
  ASSERT_EQ(names.size(), 240u);
  EXPECT_EQ(names[0], "K_A");
  EXPECT_EQ(names[59], "K_DEL");
  EXPECT_EQ(names[60], "K_ALT_A");
  EXPECT_EQ(names[120], "K_SHIFT_A");
  EXPECT_EQ(names[239], "K_CTRL_DEL");
  for (const std::string& n : names) EXPECT_TRUE(XRKEYNAME(n)) << n;
  struct Case {
    const char* name;
    int vk, mods;
  };
  for (const Case& c : {Case{"K_ALT_F4", 115, 1}, Case{"K_CTRL_ENTER", 13, 2}, Case{"K_SHIFT_TAB", 9, 4},
                        Case{"K_0", 48, 0}, Case{"K_F12", 123, 0}, Case{"K_BS", 8, 0},
                        Case{"K_INS", 45, 0}, Case{"K_HOME", 36, 0}}) {
    const auto k = XRKEYNAME(c.name);
    ASSERT_TRUE(k) << c.name;
    EXPECT_EQ(k->vk, c.vk) << c.name;
    EXPECT_EQ(k->modifiers, c.mods) << c.name;
  }
  for (const char* bad : {"k_a", "K_a", "K_F13", "K_ALT_", "K_ALTF4", "A", "K_SHIFT_ALT_A", ""})
    EXPECT_FALSE(XRKEYNAME(bad)) << bad;
}

TEST_F(Keys, BindingsFirePerWindowAndReplaceEachOther) {
  XR_SETKEY(Value("K_F5"), Value("W1"), Value("OUT := 'one'"));
  XR_SETKEY(Value("K_F5"), Value("W2"), Value("OUT := 'two'"));
  XR_SETKEY(Value("K_F5"), Value("W2"), Value("OUT := 'again'"));
  XR_SETKEY(Value("K_A"), Value(), Value("OUT := 'plain a'"));  // the current window: W2
  XR_SETKEY(Value("K_SHIFT_A"), Value("W2"), Value("OUT := 'shift a'"));
  press("key F5");
  EXPECT_EQ(out(), "again");
  press("key A");
  EXPECT_EQ(out(), "plain a");
  press("key SHIFT+A");
  EXPECT_EQ(out(), "shift a");
  eval::variables().set("OUT", Value(""));
  press("key CTRL+A; key ALT+SHIFT+A");
  EXPECT_EQ(out(), "");
  toolkit::hide_window("W2");  // W1 becomes the active window
  press("key F5");
  EXPECT_EQ(out(), "one");
  XR_SETKEY(Value("K_F5"), Value("W1"), Value());  // released
  XR_SETKEY(Value("K_F6"), Value("W1"), Value());  // never bound: nothing happens
  eval::variables().set("OUT", Value(""));
  press("key F5");
  EXPECT_EQ(out(), "");
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Keys, UnknownNamesAreLoggedAndDisplayed) {
  XR_SETKEY(Value("k_a"), Value("W1"), Value("OUT := 'x'"));
  XR_SETKEY(Value(), Value("W1"), Value("OUT := 'x'"));
  EXPECT_TRUE(toolkit::window("W1").keys.empty());
  EXPECT_EQ(box_texts(), (std::vector<std::string>{
                             "TECLA NO CONTEMPLADA EN XR_SETKEY(), VALOR RECIBIDO: k_a",
                             "TECLA NO CONTEMPLADA EN XR_SETKEY(), VALOR RECIBIDO: *NIL*"}));
}

TEST_F(Keys, TypeAheadStoresTheCharacterThenRunsTheAction) {
  eval::variables().set("OUT", Value(""));
  XR_SETALLKEY(Value(1), Value("W2"), "OUT := OUT + CH", "CH");
  EXPECT_EQ(toolkit::window("W2").keys.size(), 52u);  // digits stay unbound
  press("key A; key SHIFT+B; key 7; caps on; key C; key SHIFT+D; caps off; key E");
  EXPECT_EQ(out(), "aBCDe");
  XR_SETALLKEY(Value(), Value("W1"), "OUT := CH", "CH");
  EXPECT_EQ(toolkit::window("W1").keys.size(), 62u);
  XR_RELALLKEY(Value(1), Value("W1"));
  EXPECT_EQ(toolkit::window("W1").keys.size(), 10u);
  XR_RELALLKEY(Value(2), Value("W1"));
  EXPECT_TRUE(toolkit::window("W1").keys.empty());
  XRASETALLKEY("CH", "z", "OUT := CH + CH");
  EXPECT_EQ(out(), "zz");
}

TEST_F(Keys, UnknownTypesBindNothing) {
  XR_SETALLKEY(Value(3), Value("W1"), "OUT := CH", "CH");
  XR_RELALLKEY(Value("1"), Value("W1"));
  EXPECT_TRUE(toolkit::window("W1").keys.empty());
  const std::string tail =
      ".  Valores aceptados: 0 para Letras y Numeros, 1 para Letras solas y 2 para Numeros solos";
  EXPECT_EQ(box_texts(),
            (std::vector<std::string>{
                "TIPO NO CONTEMPLADA EN XR_SETALLKEY(), VALOR RECIBIDO: 0000000003" + tail,
                "TIPO NO CONTEMPLADA EN XR_RELALLKEY(), VALOR RECIBIDO: 1" + tail}));
}

TEST_F(Keys, EscapeQuery) {
  XR_SETKEY(Value("K_SHIFT_ESC"), Value("W1"), Value("OUT := 'x'"));
  EXPECT_FALSE(XR_ISESCDEFINED(Value("W1")));
  XR_SETKEY(Value("K_ESC"), Value("W1"), Value("OUT := 'x'"));
  EXPECT_TRUE(XR_ISESCDEFINED(Value("W1")));
  EXPECT_FALSE(XR_ISESCDEFINED(Value("W2")));
  EXPECT_EQ(toolkit::window("W1").keys.size(), 2u);
}

TEST_F(Keys, AnActionThatCannotRunEndsTheProgram) {
  XR_SETKEY(Value("K_F2"), Value("W2"), Value("NO_SUCH_FUNCTION()"));
  EXPECT_THROW(press("key F2"), toolkit::Fatal);
  EXPECT_THROW(XR_SETKEY(Value("K_F2"), Value("NOWINDOW"), Value("1")), toolkit::Fatal);
}

}  // namespace
}  // namespace xr
