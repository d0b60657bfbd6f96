#include "platform/toolkit.h"

#include <cstdio>
#include <deque>
#include <set>
#include <utility>

#include "platform/os.h"

namespace xr::toolkit {
namespace {

Presenter* g_presenter = nullptr;
std::deque<std::function<void()>> g_queue;
MainWindow* g_active = nullptr;
bool g_caps_lock = false;
std::set<std::pair<std::string, std::string>> g_controls;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

Presenter& presenter() {
  static StderrPresenter fallback;
  return g_presenter ? *g_presenter : fallback;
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
}

bool process_message() {
  if (g_queue.empty()) return false;
  auto message = std::move(g_queue.front());
  g_queue.pop_front();
  if (message) message();
  return true;
}

void MainWindow::activate() {
  MainWindow* previous = g_active;
  g_active = this;
  released_ = false;
  if (spec_.on_start) spec_.on_start();
  // Nothing outside the program can post to a hidden window here, so an empty
  // queue ends the loop just as a release does.
  while (!released_ && !g_queue.empty()) do_events();
  if (!released_) release();
  g_active = previous;
}

void MainWindow::release() {
  if (released_) return;
  released_ = true;
  if (spec_.on_release) spec_.on_release();
}

bool release_window(std::string_view name) {
  if (!g_active || g_active->spec().name != name) return false;
  g_active->release();
  return true;
}

int desktop_width() { return 1024; }
int desktop_height() { return 768; }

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

void define_control(std::string_view window, std::string_view control) {
  g_controls.emplace(upper(window), upper(control));
}

void release_control(std::string_view window, std::string_view control) {
  g_controls.erase({upper(window), upper(control)});
}

bool is_control_defined(std::string_view control, std::string_view window) {
  return g_controls.count({upper(window), upper(control)}) != 0;
}

bool caps_lock_active() { return g_caps_lock; }
void set_caps_lock(bool on) { g_caps_lock = on; }

}  // namespace xr::toolkit
