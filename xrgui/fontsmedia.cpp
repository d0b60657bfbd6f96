#include "xrgui/fontsmedia.h"

#include "platform/fonts.h"
#include "platform/toolkit.h"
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

void XR_MSGINFO(const Value& value, const Value& title) {
  toolkit::msg_info(XR_TODOSTR(value), title.is_text() ? title.as_text() : std::string());
}

}  // namespace xr
