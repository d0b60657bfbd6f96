// The shell's "open" action: hands a file (or a program and its parameters)
// to the application the desktop associates with it, without waiting for it.
//
// The Win32 backend is the system's shell execute. The POSIX backend opens
// documents and addresses through the desktop's opener (xdg-open) and maps
// the two Windows programs the libraries name: "notepad" opens its
// parameter, a text file, with the desktop's opener; "HH.exe", the compiled
// help viewer, opens the help file named in its parameters the same way (a
// topic inside the file cannot be passed on).
#pragma once

#include <string_view>

namespace xr::shell {

// Above 32 on success; on failure the platform's code of 32 or less
// (0 out of memory, 2 file not found, 3 path not found, 5 access denied,
// 31 no application associated, ...).
long execute(std::string_view operation, std::string_view file, std::string_view parameters,
             std::string_view folder, int show_code);

}  // namespace xr::shell
