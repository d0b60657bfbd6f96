// Win32 backend of the file identity: the volume serial number and the file
// index, read through a handle that asks for no data access, so it is granted
// even while another process holds the file without sharing.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <vector>

#include "platform/os/os.h"

namespace xr::os {

std::optional<FileIdentity> identify_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  FileIdentity id;
  const DWORD need = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::nullopt;
  std::vector<char> buf(need + 1);
  const DWORD got = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
  if (got == 0 || got >= buf.size()) return std::nullopt;
  id.path.assign(buf.data(), got);
  HANDLE h = ::CreateFileA(id.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  id.volume = info.dwVolumeSerialNumber;
  id.number = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

}  // namespace xr::os
