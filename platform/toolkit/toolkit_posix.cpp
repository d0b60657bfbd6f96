// POSIX backend of the toolkit's message boxes and drawing. Without a
// desktop surface linked in and chosen there is no window system of the
// toolkit's own: boxes go to standard error and the model is drawn nowhere
// (the surface's defaults: nothing drawn, no user who could answer a window,
// a desktop of 1024 x 768 with Caps Lock off). With one (the GTK surface of
// the programs that show windows, on a display), its windows and boxes.
#include <cstdlib>
#include <cstring>

#include "platform/toolkit/desktop_surface.h"

namespace xr::toolkit {
namespace {

using Opener = DesktopSurface (*)();

Opener& opener() {
  static Opener open = nullptr;
  return open;
}

DesktopSurface choose() {
  if (!opener()) return {};
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return {};
  const char* which = std::getenv("XR_SURFACE");
  if (which && std::strcmp(which, "model") == 0) return {};
  DesktopSurface d = opener()();
  return d.surface ? d : DesktopSurface{};
}

}  // namespace

void register_desktop_surface(DesktopSurface (*open)()) { opener() = open; }

const DesktopSurface& desktop_surface() {
  static const DesktopSurface chosen = choose();
  return chosen;
}

Presenter& system_presenter() {
  if (Presenter* p = desktop_surface().presenter) return *p;
  return stderr_presenter();
}

Surface& system_surface() {
  if (Surface* s = desktop_surface().surface) return *s;
  static Surface nothing_drawn;
  return nothing_drawn;
}

}  // namespace xr::toolkit
