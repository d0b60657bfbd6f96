// Key tables per window and what a key press does in the model.
#include <algorithm>
#include <array>
#include <string>

#include "platform/toolkit/internal.h"

namespace xr::toolkit {

using detail::trace;
using detail::upper;

namespace {

struct NamedKey {
  const char* name;
  int vk;
};

constexpr std::array<NamedKey, 14> kSpecialKeys{{
    {"BS", kVkBack}, {"TAB", kVkTab}, {"ENTER", kVkReturn}, {"ESC", kVkEscape},
    {"SPACE", kVkSpace}, {"END", kVkEnd}, {"HOME", kVkHome}, {"LEFT", kVkLeft},
    {"UP", kVkUp}, {"RIGHT", kVkRight}, {"DOWN", kVkDown}, {"INS", 45}, {"DEL", 46},
    {"PGDN", 34},
}};

std::string modifier_text(int modifiers) {
  std::string out;
  if (modifiers & kModControl) out += "CTRL+";
  if (modifiers & kModAlt) out += "ALT+";
  if (modifiers & kModShift) out += "SHIFT+";
  return out;
}

// What the control with the focus does with a key no binding took.
void default_key(Window& w, int vk, int modifiers) {
  Control* c = w.focused.empty() ? nullptr : w.find(w.focused);
  if (vk == kVkTab && modifiers == 0) {
    // The focus moves to the next control that takes it.
    std::vector<Control*> stops;
    for (Control& x : w.controls)
      if (x.visible && x.enabled &&
          (x.kind == ControlKind::Button || x.kind == ControlKind::ListBox ||
           x.kind == ControlKind::Edit || x.kind == ControlKind::RichEdit))
        stops.push_back(&x);
    if (stops.empty()) return;
    auto it = std::find(stops.begin(), stops.end(), c);
    Control* next = (it == stops.end() || it + 1 == stops.end()) ? stops.front() : *(it + 1);
    w.focused = next->name;
    surface().window_changed(w);
    return;
  }
  if (!c || !c->enabled) return;
  if (c->kind == ControlKind::Button && vk == kVkSpace && modifiers == 0) {
    if (c->on_click) {
      Action a = c->on_click;
      a();
    }
    return;
  }
  if (c->kind == ControlKind::ListBox && modifiers == 0) {
    const int n = static_cast<int>(c->items.size());
    if (n == 0) return;
    if (vk == kVkDown) c->value = std::min(n, c->value + 1);
    if (vk == kVkUp) c->value = std::max(1, c->value - 1);
    if (vk == kVkHome) c->value = 1;
    if (vk == kVkEnd) c->value = n;
    surface().control_changed(w, *c);
  }
}

}  // namespace

void bind_key(std::string_view window_name, int vk, int modifiers, KeyAction action) {
  window(window_name).keys[{vk, modifiers}] = std::move(action);
}

const KeyAction* key_binding(std::string_view window_name, int vk, int modifiers) {
  const Window& w = window(window_name);
  auto it = w.keys.find({vk, modifiers});
  return it == w.keys.end() ? nullptr : &it->second;
}

void unbind_key(std::string_view window_name, int vk, int modifiers) {
  window(window_name).keys.erase({vk, modifiers});
}

bool press_key(std::string_view window_name, int vk, int modifiers) {
  Window& w = window(window_name);
  const std::string what = "key " + modifier_text(modifiers) + key_name(vk) + " " + w.name();
  // The window is the form the key walks up to; its table counts only while
  // it is the active window.
  if (active_window() == w.name()) {
    auto it = w.keys.find({vk, modifiers});
    if (it != w.keys.end()) {
      trace(what + " fires " + it->second.text);
      std::function<void()> run = it->second.run;  // the action may unbind itself
      if (run) run();
      return true;
    }
  }
  trace(what);
  default_key(w, vk, modifiers);
  return false;
}

std::string key_name(int vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return std::string(1, static_cast<char>(vk));
  if (vk >= kVkF1 && vk < kVkF1 + 12) return "F" + std::to_string(vk - kVkF1 + 1);
  for (const NamedKey& k : kSpecialKeys)
    if (k.vk == vk) return k.name;
  return "VK" + std::to_string(vk);
}

int key_code(std::string_view name) {
  const std::string n = upper(name);
  if (n.size() == 1 && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= '0' && n[0] <= '9'))) return n[0];
  if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
    int k = 0;
    for (size_t i = 1; i < n.size(); ++i) {
      if (n[i] < '0' || n[i] > '9') return -1;
      k = k * 10 + (n[i] - '0');
    }
    return k >= 1 && k <= 12 ? kVkF1 + k - 1 : -1;
  }
  for (const NamedKey& k : kSpecialKeys)
    if (n == k.name) return k.vk;
  if (n == "ESCAPE") return kVkEscape;
  if (n == "RETURN") return kVkReturn;
  return -1;
}

}  // namespace xr::toolkit
