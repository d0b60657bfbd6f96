#include "xrgui/fontsmedia.h"

#include "platform/desktop/fonts.h"
#include "platform/desktop/media.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

// The installation step shared by both operations: the call by the shared
// argument, the log line without display, and the result.
int font_step(const char* what, const std::string& file, const Value& shared, int (*system_wide)(std::string_view),
              int (*private_ex)(std::string_view, unsigned, unsigned)) {
  const bool everyone = shared.is_logical() && shared.as_logical();
  const int rc = everyone ? system_wide(file) : private_ex(file, fonts::kPrivate | fonts::kNotEnumerated, 0);
  XR_LOG(Value(std::string(what) + file + ", compartida: " + XR_TODOSTR(shared) +
               ", RC=" + XR_TODOSTR(Value(rc)) + ", " + (rc != 0 ? "OK" : "ERROR")),
         false);
  return rc != 0 ? 0 : -1;
}

}  // namespace

int ADDFONTRESOURCE(const std::string& file) { return fonts::add_font_resource(file); }
int REMOVEFONTRESOURCE(const std::string& file) { return fonts::remove_font_resource(file); }
int ADDFONTRESOURCEEX(const std::string& file, unsigned flags, unsigned reserved) {
  return fonts::add_font_resource_ex(file, flags, reserved);
}
int REMOVEFONTRESOURCEEX(const std::string& file, unsigned flags, unsigned reserved) {
  return fonts::remove_font_resource_ex(file, flags, reserved);
}

int XR_ADDFONT(const std::string& file, const Value& shared) {
  return font_step("AddFont: ", file, shared, fonts::add_font_resource, fonts::add_font_resource_ex);
}

int XR_REMOVEFONT(const std::string& file, const Value& shared) {
  return font_step("RemoveFont: ", file, shared, fonts::remove_font_resource, fonts::remove_font_resource_ex);
}

namespace {

// One message to the player control's window, seen in the model's trace.
long mci(long handle, unsigned message, long parameter, const std::string& file = {}) {
  const long result = media::send(handle, message, parameter, file);
  const toolkit::Control* c = toolkit::control_by_handle(handle);
  toolkit::trace_event("mci " + (c ? c->window + "." + c->name : std::to_string(handle)) + " message=" +
                       std::to_string(message) + " parameter=" + (file.empty() ? std::to_string(parameter) : file) +
                       " result=" + std::to_string(result));
  return result;
}

}  // namespace

long XR_MCIFUNC(long handle, int operation, const Value& argument) {
  namespace m = media;
  const long number = argument.is_number() ? static_cast<long>(argument.as_number()) : 0;
  switch (operation) {
    case 1: return mci(handle, m::kPlay, 0);
    case 2: return mci(handle, m::kStop, 0);
    case 3: return mci(handle, m::kPause, 0);
    case 4: return mci(handle, m::kCloseMedium, 0);
    case 5:  // the close message destroys the player's window: the control goes
      mci(handle, m::kClose, 0);
      if (const toolkit::Control* c = toolkit::control_by_handle(handle)) {
        const std::string window = c->window, name = c->name;
        toolkit::release_control(window, name);
      }
      return 0;
    case 6: return mci(handle, m::kEject, 0);
    case 7: return mci(handle, m::kSeek, -2);
    case 8: return mci(handle, m::kSeek, -1);
    case 9: return mci(handle, m::kOpen, 0, argument.is_text() ? argument.as_text() : std::string());
    case 10: return mci(handle, m::kOpen, -1);
    case 11: return mci(handle, m::kPlayReverse, 0);
    case 12: return mci(handle, m::kResume, 0);
    case 13: mci(handle, m::kSetRepeat, argument.is_logical() && argument.as_logical() ? 1 : 0); return 0;
    case 14: return mci(handle, m::kSetSpeed, number);
    case 15: return mci(handle, m::kSetVolume, number);
    case 16: mci(handle, m::kSetZoom, number); return 0;
    case 17: return mci(handle, m::kGetLength, 0);
    case 18: return mci(handle, m::kGetPosition, 0);
    case 19: return mci(handle, m::kGetVolume, 0);
    case 20: mci(handle, m::kSeek, number); return 0;
    default: return 0;
  }
}

void XR_SETPLAYERPOSITION(const std::string& window, const std::string& control, const Value& position) {
  if (const toolkit::Control* c = toolkit::find_control(window, control)) XR_MCIFUNC(c->handle, 20, position);
}

void XR_MSGINFO(const Value& value, const Value& title) {
  toolkit::msg_info(XR_TODOSTR(value), title.is_text() ? title.as_text() : std::string());
}

}  // namespace xr
