#include "xrlib/timedate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"

namespace xr {
namespace {

TEST(TimeTexts, FromSeconds) {
  struct Case { double s; const char* sectime; const char* cen; } cases[] = {
      {0, "00:00:00", "00:00:00.00"},
      {3661, "01:01:01", "01:01:01.00"},
      {45296.12, "12:34:56", "12:34:56.12"},
      {86399.99, "23:59:59", "23:59:59.99"},
      {360000, "**:00:00", "**:00:00.00"},  // 100 hours do not fit two digits
      {0.994, "00:00:00", "00:00:00.99"},
      // Fractions of .995 and more carry into the next second.
      {59.995, "00:00:59", "00:01:00.00"},
      {59.996, "00:00:59", "00:01:00.00"},
      {3599.999, "00:59:59", "01:00:00.00"},
      {1.005, "00:00:01", "00:00:01.01"},   // rounded as the figure reads
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XR_SECTIME(c.s), c.sectime) << c.s;
    EXPECT_EQ(XR_SECTIMECEN(c.s), c.cen) << c.s;
  }
  EXPECT_EQ(XR_MILSECTIME(3723004), "01:02:03.004");
  EXPECT_EQ(XR_MILSECTIME(0), "00:00:00.000");
  EXPECT_EQ(XR_MILSECTIME(86399999), "23:59:59.999");
}

TEST(TimeTexts, ToSeconds) {
  struct Case { const char* text; double sec; } cases[] = {
      {"01:02:03", 3723}, {" 1: 2: 3", 3723}, {"ab:02:03", 123}, {"23:59", 86340}, {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(XR_TIMESEC(c.text), c.sec) << c.text;
  EXPECT_EQ(XR_TIMEMILSEC("00:00:01.500"), 1500);
  EXPECT_EQ(XR_TIMEMILSEC("01:00:00.007"), 3600007);
  EXPECT_EQ(XR_TIMEMILSEC("00:00:02"), 2000);
  EXPECT_EQ(XR_TIMEDIS("00:05:30"), "    5:30");
  EXPECT_EQ(XR_TIMEDIS("01:02:03"), " 1:02:03");
  EXPECT_EQ(XR_TIMEDIS("10:00:00"), "10:00:00");
  EXPECT_EQ(XR_TIMEDIS("00:00:00"), "    0:00");
}

TEST(Stamps, NowAndDisplayForms) {
  os::LocalTime t;
  t.year = 2024, t.month = 1, t.day = 31, t.hour = 12, t.minute = 34, t.second = 56, t.hundredths = 12;
  EXPECT_EQ(XRIDATETIME(t), "20240131123456");
  EXPECT_EQ(XRIDATESECONDS(t), "2024013145296");
  t.hour = 1, t.minute = 1, t.second = 1, t.hundredths = 50;  // 3661.5 rounds up
  EXPECT_EQ(XRIDATESECONDS(t), "2024013103662");

  EXPECT_EQ(XR_DIS_DATETIME("20240131235959"), "31/01/2024 23:59:59");
  EXPECT_EQ(XR_DIS_DATETIME("20240131235959", true), "23:59:59 31/01/2024");
  EXPECT_EQ(XR_DIS_DATETIMECEN("2024013123595950"), "31/01/2024 23:59:59.50");
  EXPECT_EQ(XR_DIS_DATETIMECEN("2024013123595950", true), "23:59:59.50 31/01/2024");
  EXPECT_EQ(XR_DIS_DATESECONDS("2024013145296"), "31/01/2024 12:34:56");
  EXPECT_EQ(XR_DIS_DATESECONDS("2024013145296", true), "12:34:56 31/01/2024");
  EXPECT_EQ(XR_DIS_DATESECONDS2("2024013145296"), "2024/01/31 12:34:56");
  EXPECT_EQ(XR_DIS_DATESECONDS2("2024013100005", true), "00:00:05 2024/01/31");

  // The clock of the process (TZ=UTC in the tests).
  const std::time_t before = std::time(nullptr);
  const std::string now = XR_DATETIME();
  const std::time_t after = std::time(nullptr);
  char lo[16], hi[16];
  std::strftime(lo, sizeof lo, "%Y%m%d%H%M%S", std::localtime(&before));
  std::strftime(hi, sizeof hi, "%Y%m%d%H%M%S", std::localtime(&after));
  EXPECT_TRUE(now >= lo && now <= hi) << now;
  EXPECT_EQ(XR_DATESECONDS().size(), 13u);
}

class Elapsed : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = (std::filesystem::temp_directory_path() / ("xr_elapsed_" + std::to_string(std::random_device{}()))).string();
    std::filesystem::remove(log_);
    XRLOGSETFILE(log_);
    old_ = toolkit::set_presenter(&boxes_);
  }
  void TearDown() override {
    toolkit::set_presenter(old_);
    XRLOGSETFILE("");
    std::filesystem::remove(log_);
  }
  std::string log_text() {
    std::FILE* f = std::fopen(log_.c_str(), "rb");
    if (!f) return {};
    std::string s;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
  }
  std::string log_;
  toolkit::RecordingPresenter boxes_;
  toolkit::Presenter* old_ = nullptr;
};

TEST_F(Elapsed, AcrossDaysAndErrors) {
  struct Case { const char* start; const char* end; double seconds; } cases[] = {
      {"2024010123595950", "2024010200000025", 0.75},
      {"2024010110000000", "2024010110000150", 1.50},
      {"2024010100000000", "2024010300000000", 172800},
      {"2024022812000000", "2024030112000000", 172800},  // a leap day between
      {"2023022812000000", "2023030112000000", 86400},
      {"2023123123000000", "2024010101000000", 7200},
      {"2024010112000000", "2024010112000000", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(XR_ELAPSEDMIL(c.start, c.end), c.seconds) << c.start;
  EXPECT_TRUE(log_text().empty());

  EXPECT_EQ(XR_ELAPSEDMIL("2024010200000025", "2024010123595950"), -1);
  EXPECT_NE(log_text().find(" XR_ELAPSEDMIL("), std::string::npos);
  EXPECT_NE(log_text().find("): Error 22 in function XR_ELAPSEDMIL\r\n"), std::string::npos);
  EXPECT_EQ(XR_ELAPSEDMIL("2024010112000001", "2024010112000000"), -1);
  EXPECT_NE(log_text().find("): Error 11 in function XR_ELAPSEDMIL\r\n"), std::string::npos);
  ASSERT_EQ(boxes_.boxes.size(), 2u);  // each error is also shown
  // A stamp that holds no calendar date has no day count: an error as well.
  EXPECT_EQ(XR_ELAPSEDMIL("2024023012000000", "2024030112000000"), -1);
}

TEST(Wait, ProcessesMessagesAndReturns) {
  int ran = 0;
  toolkit::post([&] { ++ran; });
  toolkit::post([&] { ++ran; });
  EXPECT_TRUE(XR_PROCESSMESS());
  EXPECT_EQ(ran, 1);
  XR_DOEVENTS();
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(XR_PROCESSMESS());
  toolkit::post([&] { ++ran; });
  EXPECT_TRUE(XR_WAIT(0));
  EXPECT_TRUE(XR_WAIT(0.05));
  EXPECT_EQ(ran, 3);  // messages are dispatched while it waits
}

}  // namespace
}  // namespace xr
