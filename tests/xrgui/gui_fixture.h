// A fresh current folder per test, with the log and the message boxes
// recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/table/table.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"

namespace xr::testing {

class GuiFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_dir_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("xrgui_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    XRLOGSETFILE((dir_ / "test.LOG").string());
    old_presenter_ = toolkit::set_presenter(&boxes_);
  }
  void TearDown() override {
    table::session().close_all();
    table::session().select(1);
    toolkit::set_presenter(old_presenter_);
    XRLOGSETFILE("");
    std::filesystem::current_path(old_dir_);
    std::filesystem::remove_all(dir_);
  }
  std::string log() const { return read(dir_ / "test.LOG"); }
  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  // The texts of the boxes shown; a box of a log entry shows the entry's
  // line, of which the text after the time stamp and routine is kept.
  std::vector<std::string> box_texts() const {
    std::vector<std::string> out;
    for (const toolkit::Box& b : boxes_.boxes) out.push_back(shown(b.text));
    return out;
  }
  static std::string shown(std::string t) {
    if (t.size() > 25 && t.back() == '\n' && t[24] == ' ') {
      const std::size_t at = t.find("): ");
      if (at != std::string::npos) t = t.substr(at + 3, t.size() - at - 4);
    }
    return t;
  }

  std::filesystem::path old_dir_, dir_;
  toolkit::RecordingPresenter boxes_;
  toolkit::Presenter* old_presenter_ = nullptr;
};

}  // namespace xr::testing
