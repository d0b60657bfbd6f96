#include "platform/toolkit/toolkit.h"

#include <gtest/gtest.h>

namespace xr::toolkit {
namespace {

TEST(Toolkit, PumpDispatchesOnlyWhatWasPendingWhenItStarted) {
  std::string order;
  post([&] {
    order += "a";
    post([&] { order += "c"; });
  });
  post([&] { order += "b"; });
  do_events();
  EXPECT_EQ(order, "ab");
  do_events();
  EXPECT_EQ(order, "abc");
}

TEST(Toolkit, MainWindowRunsStartThenEndsOnRelease) {
  std::string events;
  MainWindowSpec spec;
  spec.name = "VentanaMain";
  spec.visible = false;
  spec.on_start = [&] {
    events += "start;";
    post([&] { events += "posted;"; });
    EXPECT_FALSE(release_window("Other"));
    EXPECT_TRUE(release_window("VentanaMain"));
    EXPECT_TRUE(release_window("VentanaMain"));  // a second release does nothing
  };
  spec.on_release = [&] { events += "release;"; };
  MainWindow w(spec);
  w.activate();
  EXPECT_TRUE(w.released());
  EXPECT_EQ(events, "start;release;");
  do_events();  // what was posted stays for the next pump
  EXPECT_EQ(events, "start;release;posted;");
  EXPECT_FALSE(release_window("VentanaMain"));  // no active window any more
}

TEST(Toolkit, BoxesGoThroughThePresenter) {
  RecordingPresenter rec;
  Presenter* old = set_presenter(&rec);
  msg_info("one\r\ntwo");
  msg_stop("s", "cap");
  msg_exclamation("e");
  set_presenter(old);
  ASSERT_EQ(rec.boxes.size(), 3u);
  EXPECT_EQ(rec.boxes[0].kind, BoxKind::Information);
  EXPECT_EQ(rec.boxes[0].text, "one\r\ntwo");
  EXPECT_EQ(rec.boxes[1].kind, BoxKind::Stop);
  EXPECT_EQ(rec.boxes[1].caption, "cap");
  EXPECT_EQ(rec.boxes[2].kind, BoxKind::Exclamation);
  EXPECT_EQ(box_block(rec.boxes[0]), "[Information]\none\ntwo\n");
  EXPECT_EQ(box_block(rec.boxes[1]), "[Stop] cap\ns\n");
  EXPECT_EQ(box_block({BoxKind::Error, "ERROR", ""}), "[Error] ERROR\n");
}

TEST(Toolkit, ExecuteWaitReportsMinusOneWhenNothingStarts) {
  bool started = true;
  EXPECT_EQ(execute_wait("no-such-program-xr-test", kShowNormal, &started), -1);
  EXPECT_FALSE(started);
  EXPECT_EQ(execute_wait("sh -c \"exit 7\"", kShowHide, &started), 7);
  EXPECT_TRUE(started);
}

}  // namespace
}  // namespace xr::toolkit

namespace xr::toolkit {
namespace {

// Each case starts from an empty model and records what is shown.
class Model : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    old_ = set_presenter(&rec_);
  }
  void TearDown() override {
    set_presenter(old_);
    reset();
  }
  Window& modal(const std::string& name) {
    return define_window({.name = name, .kind = WindowKind::Modal, .width = 200, .height = 100});
  }
  RecordingPresenter rec_;
  Presenter* old_ = nullptr;
};

TEST_F(Model, KeysFireOnlyInTheActiveWindowWithExactModifiers) {
  std::string fired;
  define_window({.name = "A"});
  define_window({.name = "B"});
  bind_key("A", kVkF1 + 4, 0, {"a-f5", [&] { fired += "A;"; }});
  bind_key("B", kVkF1 + 4, 0, {"b-f5", [&] { fired += "B;"; }});
  bind_key("B", kVkF1 + 4, 0, {"b-f5-again", [&] { fired += "B2;"; }});  // replaces
  EXPECT_EQ(window("B").keys.size(), 1u);
  activate("A");
  activate("B");
  EXPECT_FALSE(press_key("A", kVkF1 + 4, 0));  // A is not the active window
  EXPECT_TRUE(press_key("B", kVkF1 + 4, 0));
  EXPECT_FALSE(press_key("B", kVkF1 + 4, kModShift));
  hide_window("B");
  EXPECT_TRUE(press_key("A", kVkF1 + 4, 0));
  unbind_key("A", kVkF1 + 4, 0);
  unbind_key("A", kVkF1 + 4, 0);  // nothing bound: nothing happens
  EXPECT_FALSE(press_key("A", kVkF1 + 4, 0));
  EXPECT_EQ(key_binding("A", kVkF1 + 4, 0), nullptr);
  EXPECT_EQ(fired, "B2;A;");
}

TEST_F(Model, ModalWindowPumpsUntilReleasedAndTakesKeysFromTheScript) {
  std::string fired;
  Window& main = define_window({.name = "Main", .kind = WindowKind::Main, .width = 300, .height = 200});
  main.spec.on_start = [&] {
    Window& b = modal("B");
    define_control("B", Control{.name = "L", .kind = ControlKind::ListBox,
                                .items = {"x", "y", "z"}, .value = 1});
    bind_key("B", kVkF1 + 4, 0, {"f5", [&] { fired += "B;"; }});
    bind_key("B", 'A', kModShift, {"shift-a", [&] { fired += "SA;"; }});
    bind_key("B", kVkDown, kModControl, {"ctrl-down", [&] { fired += "CD;"; }});
    bind_key("B", kVkEscape, 0, {"release", [&] { release_window("B"); }});
    b.spec.on_start = [&] { fired += "start;"; };
    ASSERT_EQ(queue_input("key F5; key A; key SHIFT+A; key CTRL+DOWN; key DOWN; key ALT+F5"), "");
    queue_call([&] {
      EXPECT_EQ(active_window(), "B");
      EXPECT_EQ(control("B", "L").value, 2);  // only the plain Down reached the list
    });
    ASSERT_EQ(queue_input("key ESC; key F5"), "");
    activate("B");
    fired += "back;";
    EXPECT_FALSE(is_window_defined("B"));
    EXPECT_TRUE(input_pending());  // the F5 after Escape waits for the next window
    clear_input();
    release_window("Main");
  };
  activate("Main");
  EXPECT_EQ(fired, "start;B;SA;CD;back;");
  EXPECT_EQ(window_names().size(), 0u);
  ASSERT_NE(rec_.shown("b"), nullptr);
  EXPECT_EQ(rec_.shown("B")->controls.size(), 1u);
}

TEST_F(Model, AModalWindowWithNothingLeftToHappenIsClosedAsItsUserWould) {
  std::string events;
  define_window({.name = "Main", .kind = WindowKind::Main, .visible = true,
                 .on_start = [&] {
                   modal("M").spec.on_release = [&] { events += "M released;"; };
                   activate("M");
                   events += "after M;";
                 },
                 .on_release = [&] { events += "main released;"; }});
  activate("Main");
  EXPECT_EQ(events, "M released;after M;main released;");
  EXPECT_NE(std::find(rec_.events.begin(), rec_.events.end(), "idle M"), rec_.events.end());
}

TEST_F(Model, ReleasingTheMainWindowReleasesEveryWindow) {
  std::string events;
  define_window({.name = "Main", .kind = WindowKind::Main});
  define_window({.name = "P", .on_release = [&] { events += "P;"; }});
  activate("P");
  EXPECT_TRUE(is_window_defined("P"));
  EXPECT_TRUE(release_window("Main"));
  EXPECT_EQ(events, "P;");
  EXPECT_FALSE(is_window_defined("P"));
  EXPECT_FALSE(release_window("P"));
}

TEST_F(Model, TimersFireOnTheClockOrAtATick) {
  std::string events;
  define_window({.name = "Main", .kind = WindowKind::Main, .on_start = [&] {
                   modal("Slow").spec.on_start = [&] {
                     add_timer("Slow", "t", 60000, true, [&] {
                       events += "slow;";
                       release_window("Slow");
                     });
                   };
                   ASSERT_EQ(queue_input("tick"), "");
                   activate("Slow");  // a minute's timer, made due by the script
                   modal("Fast").spec.on_start = [&] {
                     add_timer("Fast", "t", 20, true, [&] {
                       events += "fast;";
                       release_window("Fast");
                     });
                   };
                   const double start = clock_seconds();
                   activate("Fast");
                   EXPECT_GE(clock_seconds() - start, 0.019);
                   release_window("Main");
                 }});
  activate("Main");
  EXPECT_EQ(events, "slow;fast;");
}

TEST_F(Model, StatesAndTheWorkArea) {
  set_desktop(1280, 1024, 1280, 984);
  Window& w = define_window({.name = "W", .row = 10, .col = 20, .width = 300, .height = 200});
  activate("W");
  EXPECT_EQ(active_window(), "W");
  maximize_window("W");
  EXPECT_EQ(w.width(), 1280);
  EXPECT_EQ(w.height(), 984);
  EXPECT_EQ(w.state, WindowState::Maximized);
  restore_window("W");
  EXPECT_EQ(w.row(), 10);
  EXPECT_EQ(w.col(), 20);
  EXPECT_EQ(w.width(), 300);
  minimize_window("W");
  EXPECT_EQ(active_window(), "");  // a minimised window is not the one the user works in
  EXPECT_EQ(current_window(), "W");
  restore_window("W");
  hide_window("W");
  EXPECT_EQ(active_window(), "");
  show_window("W");
  EXPECT_EQ(active_window(), "W");
  Window& c = define_window({.name = "C", .width = 100, .height = 50, .center = true});
  activate("C");
  EXPECT_EQ(c.col(), 590);
  EXPECT_EQ(c.row(), 467);
  EXPECT_EQ(c.parent, "W");
}

TEST_F(Model, RestoreGoesBackToTheStateAWindowWasMinimisedFrom) {
  set_desktop(1280, 1024, 1280, 984);
  Window& w = define_window({.name = "W", .row = 10, .col = 20, .width = 300, .height = 200});
  activate("W");
  const auto rect = [&] {
    return std::to_string(w.row()) + "," + std::to_string(w.col()) + " " + std::to_string(w.width()) + "x" +
           std::to_string(w.height());
  };
  maximize_window("W");
  minimize_window("W");
  minimize_window("W");  // twice changes nothing
  restore_window("W");
  EXPECT_EQ(w.state, WindowState::Maximized);
  EXPECT_EQ(rect(), "0,0 1280x984");
  restore_window("W");
  EXPECT_EQ(w.state, WindowState::Normal);
  EXPECT_EQ(rect(), "10,20 300x200");
  // Minimised from the normal state, then maximised: a restore still knows
  // the normal rectangle.
  minimize_window("W");
  maximize_window("W");
  EXPECT_EQ(rect(), "0,0 1280x984");
  restore_window("W");
  EXPECT_EQ(rect(), "10,20 300x200");
  minimize_window("W");
  restore_window("W");
  EXPECT_EQ(w.state, WindowState::Normal);
  EXPECT_EQ(rect(), "10,20 300x200");
}

TEST_F(Model, MissingWindowsAndControlsEndTheProgramWithAStopBox) {
  EXPECT_THROW(window("nowhere"), Fatal);
  define_window({.name = "W"});
  EXPECT_THROW(define_window({.name = "w"}), Fatal);
  EXPECT_THROW(control("W", "X"), Fatal);
  ASSERT_EQ(rec_.boxes.size(), 3u);
  EXPECT_EQ(rec_.boxes[0].kind, BoxKind::Stop);
  EXPECT_EQ(rec_.boxes[0].text, "Window: nowhere is not defined. Program terminated.");
}

TEST_F(Model, ScriptClicksAndReadErrors) {
  std::string events;
  define_window({.name = "W"});
  define_control("W", Control{.name = "B", .kind = ControlKind::Button,
                              .on_click = [&] { events += "click;"; }});
  define_control("W", Control{.name = "L", .kind = ControlKind::ListBox, .items = {"a", "b"},
                              .on_dblclick = [&] { events += "dbl;"; }});
  define_control("W", Control{.name = "T", .kind = ControlKind::Label,
                              .on_drag = [&] { events += "drag;"; }});
  activate("W");
  EXPECT_EQ(window("W").focused, "B");  // the first control that takes the focus
  ASSERT_EQ(queue_input("click B\nselect W.L 2; dblclick L\n drag T ; key TAB; key SPACE;"
                        "type aB1; caps toggle"),
            "");
  while (deliver_input()) {
  }
  EXPECT_EQ(events, "click;dbl;drag;click;");
  EXPECT_EQ(control("W", "L").value, 2);
  EXPECT_TRUE(caps_lock_active());
  for (const char* bad : {"key", "key SHIFT+", "key NOPE", "jump", "select L", "caps maybe",
                          "type a-b", "tick 3"})
    EXPECT_EQ(queue_input(std::string("key A; ") + bad),
              "input script: cannot read \"" + std::string(bad) + "\"")
        << bad;
  EXPECT_FALSE(input_pending());  // nothing of a bad script is queued
  EXPECT_EQ(key_code("f12"), kVkF1 + 11);
  EXPECT_EQ(key_code("F13"), -1);
  EXPECT_EQ(key_name(kVkReturn), "ENTER");
}

TEST_F(Model, ClipboardFormats) {
  EXPECT_TRUE(clipboard_set(kClipboardRtf, "{\\rtf1 x}"));
  EXPECT_TRUE(clipboard_add(kClipboardText, std::string("x\0", 2)));
  EXPECT_EQ(clipboard_formats().size(), 2u);
  EXPECT_EQ(*clipboard_get(kClipboardText), std::string("x\0", 2));
  set_clipboard_busy(true);
  EXPECT_FALSE(clipboard_set(kClipboardText, "y"));
  EXPECT_FALSE(clipboard_get(kClipboardText));
  set_clipboard_busy(false);
  EXPECT_EQ(*clipboard_get(kClipboardRtf), "{\\rtf1 x}");
  EXPECT_TRUE(clipboard_set(kClipboardText, ""));  // replaces every format
  EXPECT_FALSE(clipboard_get(kClipboardRtf));
  EXPECT_EQ(*clipboard_get(kClipboardText), "");
}

TEST_F(Model, WindowTextShowsPixelsFontsAndColours) {
  define_window({.name = "W", .kind = WindowKind::Modal, .row = 5, .col = 6, .width = 70,
                 .height = 80, .caption = false, .back_color = Rgb{0, 128, 128},
                 .font = {"ARIAL", 6.75}});
  define_control("W", Control{.name = "LMsg", .row = 1, .col = 2, .width = 3, .height = 4,
                              .font = {"COURIER NEW", 9, true}, .font_color = Rgb{255, 255, 255},
                              .align = Align::Center, .caption = "\r\nhola"});
  EXPECT_EQ(window_text(window("W")),
            "window W modal row=5 col=6 width=70 height=80 state=normal hidden nocaption "
            "font=\"ARIAL\"/6.75 back=0,128,128 title=\"\"\n"
            "  label LMsg row=1 col=2 width=3 height=4 font=\"COURIER NEW\"/9 bold center "
            "fore=255,255,255 \"\\r\\nhola\"\n");
  EXPECT_EQ(pixels(12.99), 12);
}

}  // namespace
}  // namespace xr::toolkit

namespace xr::toolkit {
namespace {

// A surface that writes down what the model tells it and plays a user who
// answers a window after the model waited for him once.
class RecordingSurface : public Surface {
 public:
  void window_defined(const Window& w) override { log += "defined " + w.name() + ";"; }
  void window_changed(const Window& w) override {
    log += "changed " + w.name() + " " + state_name(w.state) + (w.visible ? "" : " hidden") +
           " " + std::to_string(w.col()) + "," + std::to_string(w.row()) + " focus=" + w.focused + ";";
  }
  void window_released(const Window& w) override {
    log += "released " + w.name() + " controls=" + std::to_string(w.controls.size()) + ";";
  }
  void control_defined(const Window& w, const Control& c) override {
    log += "control " + w.name() + "." + c.name + ";";
  }
  void control_changed(const Window& w, const Control& c) override {
    log += "value " + w.name() + "." + c.name + "=" + std::to_string(c.value) + ";";
  }
  void control_released(const Window& w, const Control& c) override {
    log += "gone " + w.name() + "." + c.name + ";";
  }
  bool pump(double wait) override {
    if (wait == 0) return false;
    log += wait < 0 ? "wait;" : "wait timer;";
    // What the user does arrives as a message of the model.
    if (answer) post(std::exchange(answer, nullptr));
    return true;
  }
  bool user_can_answer(const Window& w) const override { return w.visible && w.name() == "Real"; }
  std::string log;
  std::function<void()> answer;
};

TEST_F(Model, TheSurfaceHearsEveryChangeAndAWindowItDrawsWaitsForItsUser) {
  RecordingSurface s;
  Surface* old = set_surface(&s);
  define_window({.name = "Main", .kind = WindowKind::Main, .visible = true, .on_start = [&] {
                   modal("Real");
                   define_control("Real", Control{.name = "L", .kind = ControlKind::ListBox,
                                                  .items = {"x", "y"}, .value = 1});
                   define_control("Real", "Gone");
                   release_control("Real", "Gone");
                   move_window("Real", 10, 20, 200, 100);
                   set_focus("Real", "L");
                   ASSERT_EQ(queue_input("key DOWN; select L 1"), "");
                   s.answer = [] { release_window("Real"); };
                   activate("Real");
                   minimize_window("Main");
                   release_window("Main");
                 }});
  activate("Main");
  set_surface(old);
  EXPECT_EQ(s.log,
            "defined Main;changed Main normal 0,0 focus=;"
            "defined Real;control Real.L;control Real.Gone;gone Real.Gone;"
            // not shown before its activation
            "changed Real normal hidden 20,10 focus=;changed Real normal hidden 20,10 focus=L;"
            "changed Real normal 20,10 focus=L;"
            "value Real.L=2;value Real.L=1;"
            "wait;released Real controls=1;"
            "changed Main minimized 0,0 focus=;released Main controls=0;");
}

}  // namespace
}  // namespace xr::toolkit
