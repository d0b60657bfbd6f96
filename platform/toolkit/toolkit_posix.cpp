// POSIX backend of the toolkit's message boxes and drawing: there is no
// window system of the toolkit's own, so boxes go to standard error and the
// model is drawn nowhere (the surface's defaults: nothing drawn, no user who
// could answer a window, a desktop of 1024 x 768 with Caps Lock off).
#include "platform/toolkit/toolkit.h"

namespace xr::toolkit {

Presenter& system_presenter() { return stderr_presenter(); }

Surface& system_surface() {
  static Surface nothing_drawn;
  return nothing_drawn;
}

}  // namespace xr::toolkit
