// The size of one read or write call of the Win32 backends.
#pragma once

#include <windows.h>

#include <cstddef>

namespace xr::win32 {

// The system's calls count bytes in 32 bits; a gigabyte at a time stays well
// inside that and keeps every call's buffer within what one call may move.
inline DWORD io_chunk(std::size_t left) {
  constexpr std::size_t kMax = 0x40000000u;
  return static_cast<DWORD>(left > kMax ? kMax : left);
}

}  // namespace xr::win32
