// Win32 backend of the media player control's device: the messages go to the
// player control's window, an MCI window of the system's video library.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/desktop/media.h"

namespace xr::media {

bool available() {
  // The system's MCI window class comes with its video library.
  const UINT before = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE video = ::LoadLibraryA("msvfw32.dll");
  ::SetErrorMode(before);
  if (!video) return false;
  ::FreeLibrary(video);
  return true;
}

long send(long window_handle, unsigned message, long parameter, std::string_view file) {
  HWND window = reinterpret_cast<HWND>(static_cast<LONG_PTR>(window_handle));
  // No real player window behind the handle: nothing can play.
  if (!::IsWindow(window)) return kDeviceNotInstalled;
  if (message == kOpen) {
    const std::string name(file);
    return static_cast<long>(::SendMessageA(window, message, 0, reinterpret_cast<LPARAM>(name.c_str())));
  }
  return static_cast<long>(::SendMessageA(window, message, 0, static_cast<LPARAM>(parameter)));
}

}  // namespace xr::media
