// POSIX: a desktop surface a program links in (the GTK one, surface_gtk.cpp,
// in the programs that show windows), with the message boxes and clipboard
// of its window system. The backend's own surface, presenter and clipboard
// are the desktop's when one is registered, DISPLAY is set and XR_SURFACE is
// not "model"; headless runs, BINSPY, XR_Run and the unit tests keep the
// model alone.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/toolkit/toolkit.h"

namespace xr::toolkit {

// A window system's clipboard beside the model's: what the program copies is
// offered to other programs, and what another program offers is read.
class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  // The program's content, format -> bytes (empty: the program gives it up).
  virtual void offer(const std::map<std::string, std::string>& content) = 0;
  // The content another program offers, or nullopt while the program's own
  // offer stands (or no program offers anything).
  virtual std::optional<std::map<std::string, std::string>> foreign() = 0;
};

struct DesktopSurface {
  Surface* surface = nullptr;  // null: no display could be opened
  Presenter* presenter = nullptr;
  SystemClipboard* clipboard = nullptr;
};

void register_desktop_surface(DesktopSurface (*open)());
// The desktop chosen (all null when none is).
const DesktopSurface& desktop_surface();

}  // namespace xr::toolkit
