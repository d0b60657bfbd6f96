// POSIX backend of the clipboard: the model's own, in memory, one content in
// its formats (the desktop's clipboard is not the toolkit's).
#include <map>
#include <string>

#include "platform/toolkit/toolkit.h"

namespace xr::toolkit {
namespace {

std::map<std::string, std::string>& content() {
  static std::map<std::string, std::string> c;
  return c;
}
bool g_busy = false;

}  // namespace

bool clipboard_set(std::string_view format, std::string_view data) {
  if (g_busy) return false;
  content().clear();
  content()[std::string(format)] = std::string(data);
  return true;
}

bool clipboard_add(std::string_view format, std::string_view data) {
  if (g_busy) return false;
  content()[std::string(format)] = std::string(data);
  return true;
}

std::optional<std::string> clipboard_get(std::string_view format) {
  if (g_busy) return std::nullopt;
  auto it = content().find(std::string(format));
  if (it == content().end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> clipboard_formats() {
  std::vector<std::string> out;
  for (const auto& [f, d] : content()) out.push_back(f);
  return out;
}

bool clipboard_clear() {
  if (g_busy) return false;
  content().clear();
  return true;
}

void set_clipboard_busy(bool busy) { g_busy = busy; }
bool clipboard_busy() { return g_busy; }

}  // namespace xr::toolkit
