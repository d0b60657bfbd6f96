// A fresh temporary folder made current for one test, with the log pointed
// into it and message boxes recorded; helpers to make and read files there.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"

namespace xr::testing {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    old_cwd_ = fs::current_path();
    root_ = fs::temp_directory_path() /
            ("xrfiles_" + std::to_string(std::random_device{}()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::current_path(root_);
    XRLOGSETFILE((root_ / "test.LOG").string());
    old_presenter_ = toolkit::set_presenter(&boxes_);
  }
  void TearDown() override {
    namespace fs = std::filesystem;
    toolkit::set_presenter(old_presenter_);
    XRLOGSETFILE("");
    fs::current_path(old_cwd_);
    // Read-only files and folders would stop the cleanup.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::none);
         it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_symlink()) ::chmod(it->path().c_str(), it->is_directory() ? 0755 : 0644);
    fs::remove_all(root_);
  }

  // Path below the test folder (absolute, with '/').
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  void put(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(at(rel)).parent_path());
    std::ofstream(at(rel), std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(at(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& rel) const {
    return std::filesystem::exists(std::filesystem::symlink_status(at(rel)));
  }
  void read_only(const std::string& rel) { ::chmod(at(rel).c_str(), 0444); }
  std::string log() const { return get("test.LOG"); }

  std::filesystem::path root_, old_cwd_;
  toolkit::RecordingPresenter boxes_;
  toolkit::Presenter* old_presenter_ = nullptr;
};

}  // namespace xr::testing
