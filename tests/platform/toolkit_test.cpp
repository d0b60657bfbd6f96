#include "platform/toolkit.h"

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
