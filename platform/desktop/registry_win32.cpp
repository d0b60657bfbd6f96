// Win32 backend of the registry: the system's own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/desktop/registry.h"

namespace xr::registry {
namespace {

HKEY root_key(std::uint32_t root) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(root))); }

bool known_root(std::uint32_t root) {
  return root == kClassesRoot || root == kCurrentUser || root == kLocalMachine || root == kUsers ||
         root == kCurrentConfig;
}

// An open key for one operation, closed at the end of it.
struct Key {
  HKEY h = nullptr;
  LONG error = ERROR_INVALID_HANDLE;
  Key(std::uint32_t root, const std::string& path, REGSAM access, bool create = false) {
    if (!known_root(root)) return;
    if (create)
      error = ::RegCreateKeyExA(root_key(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                &h, nullptr);
    else
      error = ::RegOpenKeyExA(root_key(root), path.c_str(), 0, access, &h);
    if (error != ERROR_SUCCESS) h = nullptr;
  }
  ~Key() {
    if (h) ::RegCloseKey(h);
  }
};

}  // namespace

std::string store_file(std::uint32_t) { return {}; }  // the system keeps its own
std::string last_problem() { return {}; }             // the code says it all

int open_key(std::uint32_t root, const std::string& path, bool create) {
  return Key(root, path, KEY_READ, create).error;
}

std::optional<Data> query_value(std::uint32_t root, const std::string& path, const std::string& name) {
  Key k(root, path, KEY_QUERY_VALUE);
  if (!k.h) return std::nullopt;
  DWORD type = 0, size = 0;
  if (::RegQueryValueExA(k.h, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::string bytes(size, '\0');
  if (::RegQueryValueExA(k.h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  bytes.resize(size);
  return Data{type, bytes};
}

int set_value(std::uint32_t root, const std::string& path, const std::string& name, const Data& data) {
  Key k(root, path, KEY_SET_VALUE);
  if (!k.h) return k.error;
  return ::RegSetValueExA(k.h, name.c_str(), 0, data.type, reinterpret_cast<const BYTE*>(data.bytes.data()),
                          static_cast<DWORD>(data.bytes.size()));
}

int delete_value(std::uint32_t root, const std::string& path, const std::string& name) {
  Key k(root, path, KEY_SET_VALUE);
  if (!k.h) return k.error;
  return ::RegDeleteValueA(k.h, name.c_str());
}

int delete_key(std::uint32_t root, const std::string& path, const std::string& subkey) {
  Key k(root, path, KEY_ALL_ACCESS);
  if (!k.h) return k.error;
  return ::RegDeleteKeyA(k.h, subkey.c_str());
}

std::vector<std::string> subkeys(std::uint32_t root, const std::string& path) {
  std::vector<std::string> out;
  Key k(root, path, KEY_ENUMERATE_SUB_KEYS);
  if (!k.h) return out;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (::RegEnumKeyExA(k.h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, size);
  }
  return out;
}

std::vector<std::string> value_names(std::uint32_t root, const std::string& path) {
  std::vector<std::string> out;
  Key k(root, path, KEY_QUERY_VALUE);
  if (!k.h) return out;
  char name[16384];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (::RegEnumValueA(k.h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.emplace_back(name, size);
  }
  return out;
}

bool enable_shutdown_privilege() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES tp{};
  tp.PrivilegeCount = 1;
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool ok = ::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid) &&
            ::AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) &&
            ::GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
  ::CloseHandle(token);
  return ok;
}

}  // namespace xr::registry
