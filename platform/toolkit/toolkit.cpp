#include "platform/toolkit/toolkit.h"

#include <cstdio>
#include <deque>
#include <set>
#include <string>

#include "platform/toolkit/internal.h"
#include <utility>

#include "platform/os/os.h"

namespace xr::toolkit {
namespace {

Presenter* g_presenter = nullptr;
Surface* g_surface = nullptr;
std::deque<std::function<void()>> g_queue;

// The keyboard's state as the system gives it at start.
bool& caps_lock() {
  static bool on = system_surface().desktop_start().caps_lock;
  return on;
}

const char* kind_name(BoxKind kind) {
  switch (kind) {
    case BoxKind::Information: return "Information";
    case BoxKind::Stop: return "Stop";
    case BoxKind::Exclamation: return "Exclamation";
    case BoxKind::Error: return "Error";
  }
  return "Box";
}

}  // namespace

namespace detail {

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

void trace(const std::string& line) { presenter().trace(line); }

}  // namespace detail

void trace_event(std::string_view line) { detail::trace(std::string(line)); }

StderrPresenter& stderr_presenter() {
  static StderrPresenter fallback;
  return fallback;
}

Presenter& presenter() { return g_presenter ? *g_presenter : system_presenter(); }

std::string box_block(const Box& box) {
  std::string block = "[";
  block += kind_name(box.kind);
  block += "]";
  if (!box.caption.empty()) block += " " + box.caption;
  block += '\n';
  // Line ends become plain line feeds so the block reads well on a terminal.
  for (size_t i = 0; i < box.text.size(); ++i) {
    if (box.text[i] == '\r' && i + 1 < box.text.size() && box.text[i + 1] == '\n') continue;
    block += box.text[i];
  }
  if (block.back() != '\n') block += '\n';
  return block;
}

void StderrPresenter::present(const Box& box) {
  const std::string block = box_block(box);
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);
}

void StderrPresenter::window_shown(const Window& window) {
  if (!windows) return;
  const std::string block = window_text(window);
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);
}

void StderrPresenter::trace(std::string_view line) {
  if (!windows) return;
  std::string block = "> " + std::string(line) + "\n";
  std::fwrite(block.data(), 1, block.size(), stderr);
  std::fflush(stderr);
}

RecordingPresenter::~RecordingPresenter() = default;

void RecordingPresenter::window_shown(const Window& window) { windows.push_back(window); }

const Window* RecordingPresenter::shown(std::string_view name) const {
  const std::string key = detail::upper(name);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (detail::upper(it->name()) == key) return &*it;
  return nullptr;
}

Surface& surface() { return g_surface ? *g_surface : system_surface(); }

Surface* set_surface(Surface* s) {
  Surface* old = g_surface;
  g_surface = s;
  return old;
}

Presenter* set_presenter(Presenter* p) {
  Presenter* old = g_presenter;
  g_presenter = p;
  return old;
}

void message_box(BoxKind kind, std::string_view text, std::string_view caption) {
  presenter().present(Box{kind, std::string(caption), std::string(text)});
}

void post(std::function<void()> message) { g_queue.push_back(std::move(message)); }

void do_events() {
  // Messages posted while dispatching wait for the next pump, as on Windows
  // where the pump only takes what is pending when it starts.
  size_t pending = g_queue.size();
  while (pending-- > 0 && !g_queue.empty()) {
    auto message = std::move(g_queue.front());
    g_queue.pop_front();
    if (message) message();
  }
  // Then what the system holds for the drawn windows; what the user did
  // there comes back as messages of the model, for the next pump.
  surface().pump(0);
}

bool process_message() {
  if (g_queue.empty()) return surface().pump(0);
  auto message = std::move(g_queue.front());
  g_queue.pop_front();
  if (message) message();
  return true;
}

void MainWindow::activate() {
  released_ = false;
  WindowSpec spec;
  spec.name = spec_.name;
  spec.kind = WindowKind::Main;
  spec.title = spec_.title;
  spec.row = spec_.row;
  spec.col = spec_.col;
  spec.width = spec_.width;
  spec.height = spec_.height;
  spec.visible = spec_.visible;
  spec.topmost = spec_.topmost;
  spec.icon = spec_.icon;
  spec.on_start = spec_.on_start;
  spec.on_release = [this] {
    released_ = true;
    if (spec_.on_release) spec_.on_release();
  };
  define_window(std::move(spec));
  // Nothing outside the program can post to a hidden window here, so a loop
  // with nothing left to do ends just as a release does.
  toolkit::activate(spec_.name);
  if (!released_) release();
}

void MainWindow::release() {
  if (released_) return;
  if (!release_window(spec_.name)) {
    released_ = true;
    if (spec_.on_release) spec_.on_release();
  }
}

std::int32_t execute_wait(std::string_view command_line, int show_code, bool* started) {
  const os::Streams streams = show_code == kShowHide ? os::Streams::Null : os::Streams::Inherit;
  std::fflush(nullptr);  // our buffered output must not land after the command's
  const os::ProcessResult r = os::run_and_wait(command_line, streams, show_code);
  if (started) *started = r.started;
  return r.started ? r.status : -1;
}

std::int32_t execute_wait(std::string_view command_line, int show_code) {
  return execute_wait(command_line, show_code, nullptr);
}

std::string current_folder() { return os::current_folder(); }

void set_current_folder(const std::string& path) { os::set_current_folder(path); }

bool caps_lock_active() { return caps_lock(); }
void set_caps_lock(bool on) { caps_lock() = on; }

void fatal(const std::string& message) {
  message_box(BoxKind::Stop, message, "Program Error");
  throw Fatal(message);
}

}  // namespace xr::toolkit
