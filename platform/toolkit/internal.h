// State of the toolkit model shared by its files.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/toolkit.h"

namespace xr::toolkit::detail {

struct Model {
  std::map<std::string, std::unique_ptr<Window>> windows;  // by upper-case name
  std::vector<std::string> order;                          // upper-case names, defined first
  std::vector<std::string> active;                         // activation order, last on top
  long next_handle = 0x10010;
  int screen_width = 1024, screen_height = 768;
  int work_width = 1024, work_height = 768;
};

Model& model();
std::string upper(std::string_view s);
void trace(const std::string& line);

}  // namespace xr::toolkit::detail
