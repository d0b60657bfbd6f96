// Font files installed for programs to use. The Win32 backend is the
// system's font resource calls. The POSIX backend copies the file into a
// folder of fontconfig's user fonts ($XDG_DATA_HOME/fonts, else
// ~/.local/share/fonts, then "xr/") and refreshes fontconfig's cache of that
// folder; removal deletes that copy only, never a font the user installed.
// fontconfig cannot keep a font to one process, so a private font is seen
// by the user's other programs too.
#pragma once

#include <string>
#include <string_view>

namespace xr::fonts {

// The platform's private, not-enumerated flags (fonts for this program).
inline constexpr unsigned kPrivate = 0x10, kNotEnumerated = 0x20;

// Number of fonts added or removed; 0 on failure (a missing file, a file
// that is not a font, a font that was not added).
int add_font_resource(std::string_view file);
int remove_font_resource(std::string_view file);
int add_font_resource_ex(std::string_view file, unsigned flags, unsigned reserved);
int remove_font_resource_ex(std::string_view file, unsigned flags, unsigned reserved);

// The folder the POSIX backend installs into (for tests and the README).
std::string install_folder();

}  // namespace xr::fonts
