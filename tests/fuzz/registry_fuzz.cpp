// The registry store reader over any bytes: a store it reads is kept whole
// by a change (every key and value it read is there after a write, and the
// written store reads back the same); a store it cannot read is reported as
// damaged and left byte for byte as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/desktop/registry.h"

namespace {

namespace fs = std::filesystem;
namespace reg = xr::registry;

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every key path with its values, walked from the root (bounded by the
// store's own limits on depth).
void walk(const std::string& path, int depth, std::map<std::string, std::string>& out) {
  if (depth > 600) __builtin_trap();
  for (const std::string& v : reg::value_names(reg::kCurrentUser, path)) {
    auto d = reg::query_value(reg::kCurrentUser, path, v);
    if (!d) __builtin_trap();  // a listed value reads
    out[path + "|" + v] = std::to_string(d->type) + ":" + d->bytes;
  }
  out[path] = "";
  for (const std::string& k : reg::subkeys(reg::kCurrentUser, path)) walk(path.empty() ? k : path + "\\" + k, depth + 1, out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where the system offers it: every change is synced to disk.
  static std::string home = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                            std::string("/registry_fuzz_") + std::to_string(getpid());
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  fs::create_directories(home + "/xr-registry");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = reg::store_file(reg::kCurrentUser);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  const int opened = reg::open_key(reg::kCurrentUser, "", false);
  if (opened != 0) {
    if (opened != 1009) __builtin_trap();
    if (reg::last_problem().empty()) __builtin_trap();
    if (reg::set_value(reg::kCurrentUser, "", "x", {1, "y"}) == 0) __builtin_trap();
    if (reg::open_key(reg::kCurrentUser, "New\\Key", true) == 0) __builtin_trap();
    if (read_all(file) != bytes) __builtin_trap();  // never written over
    return 0;
  }
  std::map<std::string, std::string> before;
  walk("", 0, before);
  const std::string odd = size ? bytes.substr(0, std::min<std::size_t>(size, 12)) : "v";
  if (reg::query_value(reg::kCurrentUser, "Fuzz\\" + odd, odd)) return 0;  // would be written over
  if (reg::open_key(reg::kCurrentUser, "Fuzz\\" + odd, true) != 0) {
    // Only a name the platform cannot hold is refused.
    if (reg::last_problem().empty()) __builtin_trap();
  } else if (reg::set_value(reg::kCurrentUser, "Fuzz\\" + odd, odd, {1, odd}) != 0) {
    __builtin_trap();
  }
  std::map<std::string, std::string> after;
  walk("", 0, after);
  for (const auto& [k, v] : before) {
    auto it = after.find(k);
    if (it == after.end() || it->second != v) __builtin_trap();
  }
  std::map<std::string, std::string> again;
  walk("", 0, again);
  if (again != after) __builtin_trap();
  return 0;
}
