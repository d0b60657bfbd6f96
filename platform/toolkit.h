// The GUI toolkit as the libraries and the runner use it: a hidden main
// window with start and release events, message boxes through a presenter,
// a message pump, process start and wait, current folder. The POSIX backend
// draws nothing; a Win32 backend may show real windows behind the same calls.
#pragma once

#include <cstdint>
#include <functional>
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

// Shows boxes to the user. The box is modal: present() returns when the user
// has pressed OK.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void present(const Box& box) = 0;
};

// Writes each box as one block on standard error and returns at once, as if
// OK had been pressed.
class StderrPresenter : public Presenter {
 public:
  void present(const Box& box) override;
};

// Keeps the boxes for inspection (tests).
class RecordingPresenter : public Presenter {
 public:
  void present(const Box& box) override { boxes.push_back(box); }
  std::vector<Box> boxes;
};

// Installs a presenter (nullptr: the standard-error one); returns the previous.
Presenter* set_presenter(Presenter* presenter);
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

// The program's main window. Releasing it runs its release event and ends
// the program's event loop, so activate() returns.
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
  // Runs the start event at once, then dispatches messages until the window
  // is released.
  void activate();
  void release();
  bool released() const { return released_; }
  const MainWindowSpec& spec() const { return spec_; }

 private:
  MainWindowSpec spec_;
  bool released_ = false;
};

// Releases the active main window by name; false when no such window.
bool release_window(std::string_view name);

int desktop_width();
int desktop_height();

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

// Controls by window name and control name (names compared in upper case).
// The model keeps only which controls exist.
void define_control(std::string_view window, std::string_view control);
void release_control(std::string_view window, std::string_view control);
bool is_control_defined(std::string_view control, std::string_view window);

// Caps Lock state of the keyboard. The POSIX backend has no keyboard of its
// own: the state is off until a test or an input script sets it.
bool caps_lock_active();
void set_caps_lock(bool on);

}  // namespace xr::toolkit
