// POSIX backend of the clipboard: the model's own, in memory, one content in
// its formats. With a desktop surface chosen (see surface.h), the content is
// also offered to the desktop's other programs, and what another program
// copied later is what the clipboard holds.
#include <map>
#include <string>

#include "platform/toolkit/desktop_surface.h"

namespace xr::toolkit {
namespace {

std::map<std::string, std::string>& content() {
  static std::map<std::string, std::string> c;
  return c;
}
bool g_busy = false;

SystemClipboard* desktop() { return desktop_surface().clipboard; }

void offer() {
  if (SystemClipboard* d = desktop()) d->offer(content());
}

// Another program's content replaces ours once it copied something.
void take_foreign() {
  if (SystemClipboard* d = desktop())
    if (auto theirs = d->foreign()) content() = std::move(*theirs);
}

}  // namespace

bool clipboard_set(std::string_view format, std::string_view data) {
  if (g_busy) return false;
  content().clear();
  content()[std::string(format)] = std::string(data);
  offer();
  return true;
}

bool clipboard_add(std::string_view format, std::string_view data) {
  if (g_busy) return false;
  take_foreign();
  content()[std::string(format)] = std::string(data);
  offer();
  return true;
}

std::optional<std::string> clipboard_get(std::string_view format) {
  if (g_busy) return std::nullopt;
  take_foreign();
  auto it = content().find(std::string(format));
  if (it == content().end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> clipboard_formats() {
  take_foreign();
  std::vector<std::string> out;
  for (const auto& [f, d] : content()) out.push_back(f);
  return out;
}

bool clipboard_clear() {
  if (g_busy) return false;
  content().clear();
  offer();
  return true;
}

void set_clipboard_busy(bool busy) { g_busy = busy; }
bool clipboard_busy() { return g_busy; }

}  // namespace xr::toolkit
