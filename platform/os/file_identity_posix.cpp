// POSIX backend of the file identity: device and inode numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/os/os.h"

namespace xr::os {

std::optional<FileIdentity> identify_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  FileIdentity id;
  if (path[0] == '/') {
    id.path = path;
  } else {
    // A start folder that can no longer be named gives no absolute path, and
    // a relative one would follow the current folder wherever it goes.
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return std::nullopt;
    id.path = buf;
    if (id.path.back() != '/') id.path += '/';
    id.path += path;
  }
  struct stat st;
  if (::stat(id.path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.number = static_cast<std::uint64_t>(st.st_ino);
  return id;
}

}  // namespace xr::os
