// The registry: keys under predefined root keys, each holding named values
// (type and bytes). The Win32 backend is the system's registry; the POSIX
// backend keeps one file per root key under the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config, then "xr-registry/"), rewritten whole
// through a temporary file and a rename while a lock file is held, so
// concurrent writers neither corrupt the file nor lose each other's changes.
//
// Key paths use "\" between subkeys; names of keys and values are compared
// without regard to case, as the platform does. Codes are the platform's
// error numbers (0 success, 2 not found, 5 access denied, 6 bad root key,
// 87 a value name too long, 1009 a store that does not read as one, 1010 a
// key path deeper than 512 levels or a key name over 255 characters). A
// store the POSIX backend cannot read is reported and never written over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xr::registry {

// The platform's predefined root key handle values.
enum Root : std::uint32_t {
  kClassesRoot = 0x80000000u,
  kCurrentUser = 0x80000001u,
  kLocalMachine = 0x80000002u,
  kUsers = 0x80000003u,
  kCurrentConfig = 0x80000005u,
};

enum ValueType : std::uint32_t { kString = 1 };

struct Data {
  std::uint32_t type = kString;
  std::string bytes;
};

// Opens a key, creating it (and its parents) when `create` and it is missing.
int open_key(std::uint32_t root, const std::string& path, bool create);
// Value operations on an existing key; nullopt / false when the key or value
// is missing or the store cannot be written.
std::optional<Data> query_value(std::uint32_t root, const std::string& path, const std::string& name);
int set_value(std::uint32_t root, const std::string& path, const std::string& name, const Data& data);
int delete_value(std::uint32_t root, const std::string& path, const std::string& name);
// Deletes a subkey that has no subkeys of its own (as the platform does).
int delete_key(std::uint32_t root, const std::string& path, const std::string& subkey);
// Names of the subkeys and values of a key (for listings and tests).
std::vector<std::string> subkeys(std::uint32_t root, const std::string& path);
std::vector<std::string> value_names(std::uint32_t root, const std::string& path);

// Enables the privilege to shut the system down for this process; true when
// the process holds it afterwards. POSIX has no privileges per process: only
// the superuser may shut the system down.
bool enable_shutdown_privilege();

// Where the POSIX backend keeps a root key's file (for tests and the README).
std::string store_file(std::uint32_t root);

// What the last failed call found wrong, for the caller's report (a damaged
// store: the file and the line, kept as it is; a key path beyond the
// platform's limits); empty when the backend has nothing to add.
std::string last_problem();

}  // namespace xr::registry
