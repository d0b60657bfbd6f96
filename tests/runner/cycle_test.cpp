#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/os/os.h"
#include "platform/toolkit/toolkit.h"
#include "runner/xr_run.h"

namespace xr::runner {
namespace {

// Looks at the control file at the moment the failure box is up.
class WatchingPresenter : public toolkit::Presenter {
 public:
  explicit WatchingPresenter(std::string control) : control_(std::move(control)) {}
  void present(const toolkit::Box& box) override {
    texts.push_back(box.text);
    existed = os::exists(control_);
    os::ExclusiveFile other;
    locked = existed && !other.open(control_);
  }
  std::vector<std::string> texts;
  bool existed = false;
  bool locked = false;

 private:
  std::string control_;
};

TEST(RunCycle, ControlFileStaysLockedUntilTheFailureBoxIsDismissed) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("xr_cycle_test_" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string control = (dir / "job.ctl").string();
  ASSERT_TRUE(os::write_file(control, ""));

  WatchingPresenter watch(control);
  toolkit::Presenter* old = toolkit::set_presenter(&watch);
  CCMD = "sh -c \"exit 9\"";
  CCONTROLFILE = control;
  CDEFAULTPATH = dir.string();
  CMODE = "HIDE";
  FAILED = false;
  const std::string start = os::current_folder();
  XR_RUNINIT();
  toolkit::set_presenter(old);

  ASSERT_EQ(watch.texts.size(), 1u);
  EXPECT_EQ(watch.texts[0], "XR_Run 333: Error Running: sh -c \"exit 9\"\r\nCode: 0000000009");
  EXPECT_TRUE(watch.existed);
  EXPECT_TRUE(watch.locked);
  EXPECT_TRUE(FAILED);
  EXPECT_FALSE(os::exists(control));
  EXPECT_EQ(os::current_folder(), start);  // the folder is restored before the box
  EXPECT_EQ(CCURRENTPATH, start);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace xr::runner
