// Win32 backend of the machine facts: the connection state as the system's
// internet layer reports it, and loading a dynamic library.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <wininet.h>

#include "platform/os/system.h"

namespace xr::os {

bool network_connected() {
    DWORD how = 0;
    return ::InternetGetConnectedState(&how, 0);
}

bool library_loadable(const std::string& path) {
    if (path.empty()) return false;
    // No dialog box for a missing or damaged file: the answer is the result.
    const UINT before = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = ::LoadLibraryA(path.c_str());
    ::SetErrorMode(before);
    if (!module) return false;
    ::FreeLibrary(module);
    return true;
}

}  // namespace xr::os
