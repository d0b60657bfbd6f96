// The media player control's device: messages of the platform's MCI window
// interface sent to a player control's window. The Win32 backend sends them
// to the real MCI window. POSIX has no MCI device: every command answers the
// platform's "device not installed" error and every query answers 0, so a
// program sees that nothing plays rather than a pretended success.
#pragma once

#include <string_view>

namespace xr::media {

// MCI window messages (decimal, as the platform numbers them).
enum Message : unsigned {
  kClose = 16,          // the window's close message
  kGetPosition = 1126,
  kGetLength = 1128,
  kEject = 1131,
  kSetZoom = 1132,
  kSetVolume = 1134,
  kGetVolume = 1135,
  kSetSpeed = 1136,
  kSetRepeat = 1138,
  kPlayReverse = 1163,
  kOpen = 1177,
  kCloseMedium = 2052,
  kPlay = 2054,
  kSeek = 2055,
  kStop = 2056,
  kPause = 2057,
  kResume = 2133,
};

// MCIERR_BASE + 50: the device is not installed.
inline constexpr long kDeviceNotInstalled = 306;

// True when the platform has a media device behind player controls.
bool available();

// Sends a message with its numeric parameter (or, for kOpen, a file name);
// answers the message's result.
long send(long window_handle, unsigned message, long parameter, std::string_view file = {});

}  // namespace xr::media
