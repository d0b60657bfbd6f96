// The window stack and the redraw after maximising, through the toolkit model.
#include <gtest/gtest.h>

#include "gui_fixture.h"
#include "platform/eval/eval.h"
#include "xrgui/winstack.h"

namespace xr {
namespace {

class WinStack : public testing::GuiFolderTest {
 protected:
  void SetUp() override {
    GuiFolderTest::SetUp();
    toolkit::reset();
    toolkit::set_desktop(1280, 1024, 1280, 984);
    for (const char* n : {"a", "b", "c", "d"}) {
      toolkit::define_window({.name = n, .row = 10, .col = 20, .width = 400, .height = 300});
      toolkit::activate(n);
    }
  }
  void TearDown() override {
    toolkit::reset();
    for (const char* v : {"KW_WINSTACK", "XR_WWINPORCIENTO", "XR_HWINPORCIENTO", "XR_WLIENZO",
                          "XR_HLIENZO"})
      eval::variables().erase(v);
    GuiFolderTest::TearDown();
  }
  static std::vector<std::string> names(const Value& stack) {
    std::vector<std::string> out;
    for (const Value& e : stack.items()) out.push_back(e.items()[0].as_text());
    return out;
  }
  std::vector<std::string> trace(const std::string& verb) const {
    std::vector<std::string> out;
    for (const std::string& e : boxes_.events)
      if (e.rfind(verb + " ", 0) == 0) out.push_back(e.substr(verb.size() + 1));
    return out;
  }
};

TEST_F(WinStack, EntriesMoveUpAndTheListNeverShrinks) {
  Value s;
  XR_WINSTACKADD(s, "a");
  XR_WINSTACKADD(s, "b");
  XR_WINSTACKADD(s, "c");
  EXPECT_EQ(s.items()[1].items()[3].as_number(), 400);
  EXPECT_EQ(s.items()[1].items()[5].as_text(), "NORMAL");
  XR_WINSTACKDEL(s, "b");
  EXPECT_EQ(names(s), (std::vector<std::string>{"a", "c", ""}));
  XR_WINSTACKDEL(s, "zz");
  EXPECT_EQ(names(s), (std::vector<std::string>{"a", "c", ""}));
  XR_WINSTACKADD(s, "d");
  EXPECT_EQ(names(s), (std::vector<std::string>{"a", "c", "", "d"}));
  boxes_.events.clear();
  XR_WINSHOWALL(s);
  EXPECT_EQ(trace("show"), (std::vector<std::string>{"a", "c", "d"}));
  XR_WINSTACKSTATUS(s, "c", "MINIMIZADA");
  EXPECT_EQ(s.items()[1].items()[5].as_text(), "MINIMIZADA");
}

TEST_F(WinStack, HideMinimizeAndRestoreTogether) {
  Value s;
  for (const char* n : {"a", "b", "c", "d"}) XR_WINSTACKADD(s, n);
  XR_WINSTACKSTATUS(s, "b", "MAXIMIZADA");
  XR_WINSTACKSTATUS(s, "c", "MINIMIZADA");
  XR_WINSTACKSTATUS(s, "d", "RARA");
  boxes_.events.clear();
  XR_WINHIDEALL(s);
  EXPECT_EQ(trace("hide"), (std::vector<std::string>{"a", "d", "c", "b"}));
  XR_WINMINIMIZEALL(s);
  EXPECT_EQ(trace("minimize"), (std::vector<std::string>{"a", "b", "c", "d"}));
  for (const char* n : {"a", "b", "c", "d"})
    EXPECT_EQ(toolkit::window(n).state, toolkit::WindowState::Minimized);
  XR_WINRESTOREALL(s);
  EXPECT_EQ(toolkit::window("a").state, toolkit::WindowState::Normal);
  EXPECT_EQ(toolkit::window("b").state, toolkit::WindowState::Maximized);
  EXPECT_EQ(toolkit::window("b").width(), 1280);
  EXPECT_EQ(toolkit::window("c").state, toolkit::WindowState::Minimized);
  EXPECT_EQ(box_texts(), (std::vector<std::string>{"Estado de ventana desconocido: RARA"}));
  // Two trace lines went to the log without display.
  EXPECT_NE(log().find("*NIL*"), std::string::npos);
}

TEST_F(WinStack, MaximiseRescalesTheTopmostWindowAndRestores) {
  Value& stack = eval::variables().set("KW_WINSTACK", Value::array());
  XR_WINSTACKADD(stack, "a");
  XR_WINSTACKADD(stack, "b");
  toolkit::define_control("b", toolkit::Control{.name = "L", .row = 30, .col = 40, .width = 100,
                                                .height = 20, .font = {"ARIAL", 10}});
  toolkit::define_control("b", toolkit::Control{.name = "B", .kind = toolkit::ControlKind::Button,
                                                .row = 60, .col = 200, .width = 80, .height = 24});
  toolkit::set_focus("b", "B");
  Value ow(400), oh(300);
  bool fa = false, fb = false;
  XR_MAXIMIZE(stack, "b", ow, oh, fa, fb);
  EXPECT_TRUE(fa);
  EXPECT_TRUE(fb);
  const toolkit::Control& l = toolkit::control("b", "L");
  EXPECT_EQ(l.col, 40 * 1280 / 400);
  EXPECT_EQ(l.width, 320);
  EXPECT_EQ(l.row, 30 * 984 / 300);  // 98.4
  EXPECT_EQ(l.height, 65);           // 65.6
  EXPECT_DOUBLE_EQ(l.font.size, 32);
  EXPECT_EQ(ow.as_number(), 1280);
  EXPECT_EQ(oh.as_number(), 984);
  EXPECT_EQ(eval::variables().find("XR_WWINPORCIENTO")->as_number(), 320);
  EXPECT_EQ(eval::variables().find("XR_WLIENZO")->as_number(), 1280);
  EXPECT_EQ(stack.items()[1].items()[5].as_text(), "MAXIMIZADA");
  EXPECT_EQ(toolkit::window("b").focused, "B");
  XR_MAXIMIZE(stack, "b", ow, oh, fa, fb);
  EXPECT_FALSE(fa);
  EXPECT_FALSE(fb);
  EXPECT_EQ(toolkit::window("b").width(), 400);
  EXPECT_EQ(stack.items()[1].items()[5].as_text(), "NORMAL");
}

TEST_F(WinStack, RedrawLooksPastWaitWindowsOnly) {
  Value& stack = eval::variables().set("KW_WINSTACK", Value::array());
  toolkit::define_control("a", toolkit::Control{.name = "L", .col = 100, .width = 100});
  XR_WINSTACKADD(stack, "a");
  toolkit::define_window({.name = "XR_WAIT1", .width = 10, .height = 10});
  XR_WINSTACKADD(stack, "XR_WAIT1");
  Value ow(200), oh(300);
  EXPECT_TRUE(XR_REDRAW2("a", ow, oh));
  EXPECT_EQ(toolkit::control("a", "L").col, 200);  // 400 wide now, 200 before
  XR_WINSTACKADD(stack, "b");
  Value ow2(200), oh2(300);
  XR_REDRAW2("a", ow2, oh2);
  EXPECT_EQ(toolkit::control("a", "L").col, 200);  // b above it: nothing rescaled
  EXPECT_EQ(ow2.as_number(), 200);
}

TEST_F(WinStack, Helpers) {
  EXPECT_EQ(GETDESKTOPREALWIDTH(), 1280);
  EXPECT_FALSE(XR_INITIALBARISOCULTA());
  toolkit::set_desktop(800, 600, 800, 600);
  EXPECT_TRUE(XR_INITIALBARISOCULTA());
  EXPECT_DOUBLE_EQ(XR_PORSCREENALTO(50), 300);
  EXPECT_EQ(XR_GETCURRENTWINDOW(), "d");
  EXPECT_FALSE(XR_ISWINDOWMAINACTIVE());
  EXPECT_FALSE(XR_ISWINDOWMODALACTIVE());
  const std::string name = XR_WINDOWNAMERANDOM("P");
  EXPECT_EQ(name[0], 'P');
  EXPECT_FALSE(toolkit::find_window(name));
  const long h = toolkit::window("a").handle;
  EXPECT_TRUE(FLATBORDER(h));
  EXPECT_EQ(GETWINDOWLONG(h, -20), 512 + 8192);
  EXPECT_EQ(toolkit::window("a").width(), 400);  // flags 23: no size, no move
  SETWINDOWPOS(h, 0, 5, 6, 70, 80, 4);
  EXPECT_EQ(toolkit::window("a").col(), 5);
  EXPECT_EQ(toolkit::window("a").height(), 80);
  XR_SETWINDOWRGN("a", 1, 2, 3, 4, 2);
  EXPECT_EQ(toolkit::window("a").region.type, 2);
  XR_2SETWINDOWRGN(0, 0, 0, 0, 0, 0);  // the active window's region goes
  EXPECT_EQ(toolkit::window("d").region.type, 0);
  toolkit::define_control("a", toolkit::Control{.name = "C", .row = 500});
  EXPECT_TRUE(XR_AUTOSCROLL("a", "C", 10));
  EXPECT_EQ(toolkit::window("a").vscroll, 490);
  EXPECT_FALSE(XR_AUTOSCROLL("a", "C", 10));
  toolkit::control("a", "C").row = 100;
  EXPECT_TRUE(XR_AUTOSCROLL("a", "C", 10));
  EXPECT_EQ(toolkit::window("a").vscroll, 100 - 80 + 10);
}

TEST_F(WinStack, TemporaryMainWindowRunsOneAction) {
  eval::variables().set("N", Value(0));
  XR_TEMPMAINWINDOW("N := IIF(XR_ISWINDOWMAINACTIVE(), 7, 1)");
  EXPECT_EQ(eval::variables().find("N")->as_number(), 7);
  EXPECT_FALSE(XR_ISWINDOWMAINACTIVE());  // released, with every other window
  EXPECT_FALSE(toolkit::find_window("a"));
  eval::variables().erase("N");
}

}  // namespace
}  // namespace xr
