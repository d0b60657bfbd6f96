// The surface a backend draws the toolkit model on. The model stays the one
// source of truth: it tells the surface what changed, and the surface turns
// what a real user does (a click, a key, the close box) into calls of the
// model, queued on the model's message queue. The POSIX backend's surface
// draws nothing; the Win32 one keeps a real window per model window and a
// standard control per model control at the model's pixel positions.
#pragma once

#include "platform/toolkit/windows.h"

namespace xr::toolkit {

// What the system gives the model to start with.
struct DesktopStart {
  int screen_width = 1024, screen_height = 768;
  int work_width = 1024, work_height = 768;
  bool caps_lock = false;
};

class Surface {
 public:
  virtual ~Surface() = default;
  // A window or control came into the model, changed (any property: shown,
  // moved, state, caption, value, focus, ...), or left it. A window's release
  // comes before the model forgets its controls.
  virtual void window_defined(const Window& window) { (void)window; }
  virtual void window_changed(const Window& window) { (void)window; }
  virtual void window_released(const Window& window) { (void)window; }
  virtual void control_defined(const Window& window, const Control& control) {
    (void)window, (void)control;
  }
  virtual void control_changed(const Window& window, const Control& control) {
    (void)window, (void)control;
  }
  virtual void control_released(const Window& window, const Control& control) {
    (void)window, (void)control;
  }
  // One step of the pump: brings the drawing in step with the model (the
  // libraries also change properties in place), then dispatches what the
  // system has queued; with wait_seconds > 0 (negative: no limit) it first
  // waits that long at most for the system to have something. True when
  // something was dispatched.
  virtual bool pump(double wait_seconds) {
    (void)wait_seconds;
    return false;
  }
  // Whether a real user can still answer the window (it is drawn and can be
  // seen). Then a waiting window with nothing left to do waits for the user
  // instead of being closed as the model does when no one is there.
  virtual bool user_can_answer(const Window& window) const {
    (void)window;
    return false;
  }
  virtual DesktopStart desktop_start() const { return {}; }
};

// The backend's own surface, used while none is installed.
Surface& system_surface();
// Installs a surface (nullptr: the backend's own); returns the previous.
Surface* set_surface(Surface* surface);
Surface& surface();

}  // namespace xr::toolkit
