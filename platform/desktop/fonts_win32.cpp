// Win32 backend of font files: the system's font resource calls.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "platform/desktop/fonts.h"

namespace xr::fonts {

std::string install_folder() { return {}; }  // the system keeps fonts where they are

int add_font_resource(std::string_view file) { return ::AddFontResourceA(std::string(file).c_str()); }

int remove_font_resource(std::string_view file) { return ::RemoveFontResourceA(std::string(file).c_str()) ? 1 : 0; }

int add_font_resource_ex(std::string_view file, unsigned flags, unsigned reserved) {
  return ::AddFontResourceExA(std::string(file).c_str(), flags, reinterpret_cast<void*>(static_cast<UINT_PTR>(reserved)));
}

int remove_font_resource_ex(std::string_view file, unsigned flags, unsigned reserved) {
  return ::RemoveFontResourceExA(std::string(file).c_str(), flags,
                                 reinterpret_cast<void*>(static_cast<UINT_PTR>(reserved)))
             ? 1
             : 0;
}

}  // namespace xr::fonts
