#include "platform/desktop/media.h"

namespace xr::media {

bool available() { return false; }

long send(long, unsigned message, long, std::string_view) {
  switch (message) {
    case kGetPosition:
    case kGetLength:
    case kGetVolume: return 0;  // nothing is loaded, nothing has a length
    default: return kDeviceNotInstalled;
  }
}

}  // namespace xr::media
