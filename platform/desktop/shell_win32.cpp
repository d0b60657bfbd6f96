// Win32 backend of the shell's "open" action: the system's shell execute.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/desktop/shell.h"

namespace xr::shell {

long execute(std::string_view operation, std::string_view file, std::string_view parameters,
             std::string_view folder, int show_code) {
  const std::string op(operation), f(file), p(parameters), d(folder);
  const HINSTANCE r = ::ShellExecuteA(nullptr, op.empty() ? nullptr : op.c_str(), f.c_str(),
                                      p.empty() ? nullptr : p.c_str(), d.empty() ? nullptr : d.c_str(), show_code);
  return static_cast<long>(reinterpret_cast<INT_PTR>(r));
}

}  // namespace xr::shell
