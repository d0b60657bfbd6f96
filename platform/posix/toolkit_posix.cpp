// POSIX backend of the toolkit's message boxes: there is no window system of
// the toolkit's own, so boxes go to standard error.
#include "platform/toolkit.h"

namespace xr::toolkit {

Presenter& system_presenter() { return stderr_presenter(); }

}  // namespace xr::toolkit
