// Per-window key tables of the toolkit model and key firing.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace xr::toolkit {

// Modifier bits as the platform's hot-key modifiers count them.
inline constexpr int kModAlt = 1;
inline constexpr int kModControl = 2;
inline constexpr int kModShift = 4;

// Virtual-key codes the model itself acts on.
inline constexpr int kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkEscape = 27, kVkSpace = 32;
inline constexpr int kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39,
                     kVkDown = 40;
inline constexpr int kVkF1 = 112;

struct KeyAction {
  std::string text;  // what the action is, for traces (an action text)
  std::function<void()> run;
};

// One table per window: at most one action per (key code, modifiers).
using KeyTable = std::map<std::pair<int, int>, KeyAction>;

// Binds (replacing), looks up and removes a key of a window; the window must
// exist (fatal otherwise).
void bind_key(std::string_view window, int vk, int modifiers, KeyAction action);
const KeyAction* key_binding(std::string_view window, int vk, int modifiers);
void unbind_key(std::string_view window, int vk, int modifiers);

// A key-down of the key with exactly these modifiers held, arriving at the
// window (or at the control with the focus inside it): the window's form
// runs its binding and consumes the key when it is the active window and
// holds one; otherwise the control with the focus handles the key its own
// way (lists move, buttons press on Space, Tab moves the focus). True when
// a binding fired.
bool press_key(std::string_view window, int vk, int modifiers);

// The name of a key code for traces and scripts ("F5", "A", "ENTER"), and
// the code of such a name (-1 when unknown).
std::string key_name(int vk);
int key_code(std::string_view name);

}  // namespace xr::toolkit
