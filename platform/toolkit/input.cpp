// The input script (what a user does) and the timers of the model.
#include <chrono>
#include <deque>
#include <limits>
#include <string>

#include "platform/toolkit/internal.h"

namespace xr::toolkit {

using detail::trace;
using detail::upper;

namespace {

struct Item {
  enum Kind { Key, Click, DblClick, Drag, Select, Tick, Caps, Close, Call } kind = Key;
  int vk = 0, modifiers = 0, number = 0;
  std::string target;
  std::function<void()> call;
};

std::deque<Item> g_input;

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

bool takes_focus(ControlKind kind) {
  return kind == ControlKind::Button || kind == ControlKind::ListBox || kind == ControlKind::Edit ||
         kind == ControlKind::RichEdit;
}

// "CTRL+SHIFT+A" to the key code and modifiers; false when unknown.
bool parse_key(const std::string& text, int& vk, int& modifiers) {
  modifiers = 0;
  std::string rest = upper(text);
  while (true) {
    const size_t plus = rest.find('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    const std::string mod = rest.substr(0, plus);
    if (mod == "SHIFT") modifiers |= kModShift;
    else if (mod == "CTRL" || mod == "CONTROL") modifiers |= kModControl;
    else if (mod == "ALT") modifiers |= kModAlt;
    else return false;
    rest = rest.substr(plus + 1);
  }
  vk = key_code(rest);
  return vk >= 0;
}

// "WINDOW.CONTROL" or "CONTROL" (of the active window).
std::pair<std::string, std::string> split_target(const std::string& target) {
  const size_t dot = target.find('.');
  if (dot == std::string::npos) return {active_window(), target};
  return {target.substr(0, dot), target.substr(dot + 1)};
}

void deliver(const Item& item) {
  switch (item.kind) {
    case Item::Key: {
      const std::string w = active_window();
      if (w.empty()) {
        trace("key " + key_name(item.vk) + " with no active window");
        return;
      }
      press_key(w, item.vk, item.modifiers);
      return;
    }
    case Item::Click:
    case Item::DblClick:
    case Item::Drag:
    case Item::Select: {
      const auto [w, name] = split_target(item.target);
      if (item.kind != Item::Select) {
        user_pointer(w, name, item.kind == Item::Click ? Pointer::Click
                              : item.kind == Item::Drag ? Pointer::Drag
                                                        : Pointer::DblClick);
        return;
      }
      Control& c = control(w, name);
      trace("select " + c.window + "." + c.name);
      if (!c.visible || !c.enabled) return;
      if (takes_focus(c.kind)) window(w).focused = c.name;
      if (item.number >= 1 && item.number <= static_cast<int>(c.items.size())) c.value = item.number;
      surface().control_changed(window(w), c);
      return;
    }
    case Item::Tick:
      if (advance_to_next_timer()) fire_due_timers();
      return;
    case Item::Caps:
      set_caps_lock(item.number == 2 ? !caps_lock_active() : item.number == 1);
      trace(std::string("caps ") + (caps_lock_active() ? "on" : "off"));
      return;
    case Item::Close: {
      const std::string w = active_window();
      if (!w.empty()) close_window(w);
      return;
    }
    case Item::Call:
      if (item.call) item.call();
      return;
  }
}

}  // namespace

void user_pointer(std::string_view w, std::string_view name, Pointer what) {
  Control& c = control(w, name);
  static const char* const verbs[] = {"click", "dblclick", "drag"};
  trace(std::string(verbs[static_cast<int>(what)]) + " " + c.window + "." + c.name);
  if (!c.visible || !c.enabled) return;
  if (takes_focus(c.kind)) window(w).focused = c.name;
  Action a = what == Pointer::Click ? c.on_click : what == Pointer::Drag ? c.on_drag : c.on_dblclick;
  if (a) a();
}

std::string queue_input(std::string_view script) {
  std::deque<Item> items;
  size_t pos = 0;
  while (pos <= script.size()) {
    size_t end = script.find_first_of(";\n", pos);
    if (end == std::string_view::npos) end = script.size();
    const std::string line = trimmed(script.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    const std::string verb = upper(line.substr(0, blank));
    const std::string arg = blank == std::string::npos ? "" : trimmed(line.substr(blank + 1));
    Item item;
    const std::string bad = "input script: cannot read \"" + line + "\"";
    if (verb == "KEY") {
      if (!parse_key(arg, item.vk, item.modifiers)) return bad;
    } else if (verb == "TYPE") {
      for (char ch : line.substr(blank == std::string::npos ? line.size() : blank + 1)) {
        Item k;
        if (ch >= 'a' && ch <= 'z') k.vk = ch - 32;
        else if ((ch >= 'A' && ch <= 'Z')) k.vk = ch, k.modifiers = kModShift;
        else if (ch >= '0' && ch <= '9') k.vk = ch;
        else if (ch == ' ') k.vk = kVkSpace;
        else return bad;
        items.push_back(k);
      }
      continue;
    } else if (verb == "CLICK" || verb == "DBLCLICK" || verb == "DRAG") {
      if (arg.empty()) return bad;
      item.kind = verb == "CLICK" ? Item::Click : verb == "DRAG" ? Item::Drag : Item::DblClick;
      item.target = arg;
    } else if (verb == "SELECT") {
      const size_t sp = arg.rfind(' ');
      if (sp == std::string::npos) return bad;
      item.kind = Item::Select;
      item.target = trimmed(arg.substr(0, sp));
      try {
        item.number = std::stoi(arg.substr(sp + 1));
      } catch (...) {
        return bad;
      }
    } else if (verb == "TICK" && arg.empty()) {
      item.kind = Item::Tick;
    } else if (verb == "CAPS") {
      item.kind = Item::Caps;
      const std::string a = upper(arg);
      if (a == "ON") item.number = 1;
      else if (a == "OFF") item.number = 0;
      else if (a == "TOGGLE") item.number = 2;
      else return bad;
    } else if (verb == "CLOSE" && arg.empty()) {
      item.kind = Item::Close;
    } else {
      return bad;
    }
    items.push_back(std::move(item));
  }
  for (Item& i : items) g_input.push_back(std::move(i));
  return {};
}

void queue_call(std::function<void()> call) {
  Item item;
  item.kind = Item::Call;
  item.call = std::move(call);
  g_input.push_back(std::move(item));
}

bool input_pending() { return !g_input.empty(); }
void clear_input() { g_input.clear(); }

bool deliver_input() {
  if (g_input.empty()) return false;
  Item item = std::move(g_input.front());
  g_input.pop_front();
  deliver(item);
  return true;
}

double clock_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void add_timer(std::string_view window_name, std::string_view name, int interval_ms, bool once,
               std::function<void()> action) {
  Window& w = window(window_name);
  remove_timer(window_name, name);
  Timer t;
  t.name = std::string(name);
  t.interval_ms = interval_ms;
  t.once = once;
  t.due = clock_seconds() + interval_ms / 1000.0;
  t.action = std::move(action);
  w.timers.push_back(std::move(t));
}

void remove_timer(std::string_view window_name, std::string_view name) {
  Window* w = find_window(window_name);
  if (!w) return;
  const std::string key = upper(name);
  std::erase_if(w->timers, [&](const Timer& t) { return upper(t.name) == key; });
}

namespace {

// The window and timer that are due first.
std::pair<Window*, Timer*> earliest() {
  std::pair<Window*, Timer*> best{nullptr, nullptr};
  for (auto& [key, w] : detail::model().windows) {
    if (w->released) continue;
    for (Timer& t : w->timers)
      if (!best.second || t.due < best.second->due) best = {w.get(), &t};
  }
  return best;
}

}  // namespace

bool fire_due_timers() {
  auto [w, t] = earliest();
  if (!t || t->due > clock_seconds()) return false;
  std::function<void()> action = t->action;
  const std::string window_name = w->name(), timer_name = t->name;
  if (t->once)
    remove_timer(window_name, timer_name);
  else
    t->due = clock_seconds() + t->interval_ms / 1000.0;
  trace("timer " + window_name + "." + timer_name);
  if (action) action();
  return true;
}

double next_timer_in() {
  auto [w, t] = earliest();
  if (!t) return -1;
  const double wait = t->due - clock_seconds();
  return wait < 0 ? 0 : wait;
}

bool advance_to_next_timer() {
  auto [w, t] = earliest();
  if (!t) return false;
  t->due = clock_seconds() - 1e-9;
  return true;
}

}  // namespace xr::toolkit
