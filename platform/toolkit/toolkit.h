// The GUI toolkit as the libraries and the runner use it: message boxes
// through a presenter, a message pump, process start and wait, current
// folder; windows and controls by name (windows.h), key tables (keys.h),
// scripted input and timers (input.h) and the clipboard (clipboard.h). The
// POSIX backend draws nothing: it keeps the model in memory, and a Win32
// backend draws the same model.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace xr::toolkit {

// Show-window codes handed to a started process for its first window.
enum ShowCode : int {
  kShowHide = 0,       // SW_HIDE
  kShowMaximized = 3,  // SW_SHOWMAXIMIZED
  kShowNormal = 5,     // SW_SHOW
  kShowMinimize = 6,   // SW_MINIMIZE
};

// Message boxes are system-modal with one OK button; they differ by icon.
enum class BoxKind { Information, Stop, Exclamation, Error };

struct Box {
  BoxKind kind = BoxKind::Information;
  std::string caption;
  std::string text;
};

struct Window;

// Shows boxes and windows to the user. A box is modal: present() returns
// when the user has pressed OK. window_shown() sees a window as it is when
// it is activated or shown, with its controls; trace() gets one line per
// thing that happens to windows (release, keys fired, clicks, states).
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(const Box& box) = 0;
  virtual void window_shown(const Window& window) { (void)window; }
  virtual void trace(std::string_view line) { (void)line; }
};

// Writes each box as one block on standard error and returns at once, as if
// OK had been pressed; with `windows` set also every window shown (as
// window_text() writes it) and every trace line.
class StderrPresenter : public Presenter {
 public:
  void present(const Box& box) override;
  void window_shown(const Window& window) override;
  void trace(std::string_view line) override;
  bool windows = false;
};

// Keeps boxes, shown windows (copies, controls included) and trace lines for
// inspection (tests).
class RecordingPresenter : public Presenter {
 public:
  // Out of line: Window is complete only in the model's own files, and some
  // standard libraries check that when the vector's destructor is instantiated.
  ~RecordingPresenter() override;
  void present(const Box& box) override { boxes.push_back(box); }
  void window_shown(const Window& window) override;
  void trace(std::string_view line) override { events.emplace_back(line); }
  // The last shown window of that name (case-insensitive), or nullptr.
  const Window* shown(std::string_view name) const;
  std::vector<Box> boxes;
  std::vector<Window> windows;
  std::vector<std::string> events;
};

// The backend's own presenter, used while none is installed: the
// standard-error one on POSIX, the system's message box on Windows.
Presenter& system_presenter();

// Tells the presenter's trace one thing that happened (a library operation
// the model has no window state for, such as a tone).
void trace_event(std::string_view line);

// Installs a presenter (nullptr: the backend's own); returns the previous.
Presenter* set_presenter(Presenter* presenter);
Presenter& presenter();
// The standard-error presenter (the POSIX backend's own).
StderrPresenter& stderr_presenter();
// The text block the standard-error presenter writes for a box.
std::string box_block(const Box& box);

void message_box(BoxKind kind, std::string_view text, std::string_view caption = {});
inline void msg_info(std::string_view text, std::string_view caption = {}) {
  message_box(BoxKind::Information, text, caption);
}
inline void msg_stop(std::string_view text, std::string_view caption = {}) {
  message_box(BoxKind::Stop, text, caption);
}
inline void msg_exclamation(std::string_view text, std::string_view caption = {}) {
  message_box(BoxKind::Exclamation, text, caption);
}

// Message queue of the program's one thread.
void post(std::function<void()> message);
// Dispatches every pending message, then returns.
void do_events();
// Dispatches the oldest pending message; false when none was pending.
bool process_message();

// The program's main window as the runner defines it: a main window of the
// model (windows.h). Releasing it runs its release event and ends the
// program's event loop, so activate() returns.
struct MainWindowSpec {
  std::string name;
  std::string title;
  int row = 0, col = 0, width = 0, height = 0;
  bool visible = true;
  bool topmost = false;
  std::string icon;
  std::function<void()> on_start;
  std::function<void()> on_release;
};

class MainWindow {
 public:
  explicit MainWindow(MainWindowSpec spec) : spec_(std::move(spec)) {}
  // Defines the window, runs the start event at once, then dispatches
  // messages and scripted input until the window is released.
  void activate();
  void release();
  bool released() const { return released_; }
  const MainWindowSpec& spec() const { return spec_; }

 private:
  MainWindowSpec spec_;
  bool released_ = false;
};

// Starts the command line (program from its first token, no shell) in the
// current folder with the given show code, waits without time limit and
// returns its exit code as a signed 32-bit number; -1 when the process could
// not be created. On POSIX the hide code puts the command's standard streams
// on the null device; every other code inherits the caller's streams.
std::int32_t execute_wait(std::string_view command_line, int show_code);
// The same with the fact whether the process was created at all.
std::int32_t execute_wait(std::string_view command_line, int show_code, bool* started);

std::string current_folder();
void set_current_folder(const std::string& path);  // failure is not reported

// Caps Lock state of the keyboard. The POSIX backend has no keyboard of its
// own: the state is off until a test or an input script sets it.
bool caps_lock_active();
void set_caps_lock(bool on);

// A programming error the toolkit ends the program for (a window or control
// that does not exist, a window name defined twice). It shows its stop box
// first; the exception ends the caller's run (an evaluation reports it).
class Fatal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
[[noreturn]] void fatal(const std::string& message);

}  // namespace xr::toolkit

#include "platform/toolkit/clipboard.h"
#include "platform/toolkit/input.h"
#include "platform/toolkit/keys.h"
#include "platform/toolkit/windows.h"
#include "platform/toolkit/surface.h"
