// POSIX backend of the os service: paths, drives, volumes, listings, file
// deletion and copies, files by handle.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/os.h"
#include "platform/os/wildcard.h"

namespace xr::os {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool has_drive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

bool is_wild(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Names the system shows as hidden: a leading dot, except "." and "..".
bool hidden_name(std::string_view name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

DirEntry make_entry(std::string name, const struct stat& st, bool link) {
  DirEntry e;
  e.name = std::move(name);
  e.link = link;
  const bool folder = S_ISDIR(st.st_mode);
  e.size = folder ? 0 : static_cast<long long>(st.st_size);
  struct tm tm {};
  time_t t = st.st_mtime;
  ::localtime_r(&t, &tm);
  e.year = tm.tm_year + 1900;
  e.month = tm.tm_mon + 1;
  e.day = tm.tm_mday;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  e.time = buf;
  if (!(st.st_mode & S_IWUSR)) e.attributes += 'R';
  if (hidden_name(e.name)) e.attributes += 'H';
  if (folder) e.attributes += 'D';
  if (S_ISREG(st.st_mode)) e.attributes += 'A';
  return e;
}

// The entry of a native path under the name given; a link shows its target
// (or itself when the target is missing).
std::optional<DirEntry> entry_at(const std::string& path, std::string name) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    return make_entry(std::move(name), ::stat(path.c_str(), &target) == 0 ? target : st, true);
  }
  return make_entry(std::move(name), st, false);
}

bool wanted(const DirEntry& e, int flags) {
  if (!(flags & kListHidden) && e.attributes.find('H') != std::string::npos) return false;
  if (!(flags & kListFolders) && e.is_folder()) return false;
  return true;
}

}  // namespace

std::string native_path(std::string_view path) {
  std::string out;
  if (has_drive(path)) {
    if (upper(path[0]) != 'C') return {};
    path.remove_prefix(2);
    if (path.empty()) return ".";  // the current folder of drive C
  }
  out.assign(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool slash_separates() { return true; }

std::string full_path(std::string_view path) {
  std::string native = native_path(path);
  if (native.empty() || native[0] == '/') return native;
  std::string cwd = current_folder();
  if (cwd.empty()) return {};
  if (cwd.back() != '/') cwd += '/';
  return cwd + native;
}

std::optional<std::string> short_path(const std::string& path) {
  struct stat st;
  const std::string native = native_path(path);
  if (native.empty() || ::lstat(native.c_str(), &st) != 0) return std::nullopt;
  return path;
}

char current_drive() { return 'C'; }

bool set_current_drive(char letter) { return upper(letter) == 'C'; }

long long free_space(const std::string& path) {
  struct statvfs vs;
  if (path.empty() || ::statvfs(path.c_str(), &vs) != 0) return -1;
  return static_cast<long long>(vs.f_bavail) * static_cast<long long>(vs.f_frsize);
}

std::optional<std::uint32_t> volume_serial(const std::string& path) {
  struct statvfs vs;
  struct stat st;
  if (path.empty() || ::statvfs(path.c_str(), &vs) != 0 || ::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  // File systems made with an identity (a UUID) report it as the id; the
  // others report 0, and then the device number names the volume here.
  std::uint64_t id = vs.f_fsid != 0 ? static_cast<std::uint64_t>(vs.f_fsid)
                                    : static_cast<std::uint64_t>(st.st_dev);
  return static_cast<std::uint32_t>(id & 0xFFFFFFFFu);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  return xr::listing_match(pattern, name, false);  // the file system's case
}

std::vector<DirEntry> list_folder(const std::string& pattern, int flags) {
  std::vector<DirEntry> out;
  if (pattern.empty()) return out;
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) return out;
  if (!is_wild(mask)) {
    if (auto e = entry_at(pattern, mask); e && wanted(*e, flags)) out.push_back(std::move(*e));
    return out;
  }
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return out;
  while (struct dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (!wildcard_match(mask, name)) continue;
    if (auto e = entry_at(folder + name, name); e && wanted(*e, flags)) out.push_back(std::move(*e));
  }
  ::closedir(dir);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::optional<DirEntry> entry_of(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  return entry_at(path, slash == std::string::npos ? trimmed : trimmed.substr(slash + 1));
}

bool delete_file(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // The read-only attribute protects a file from deletion, whatever the
  // folder's permissions say.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return false;
  }
  return ::unlink(path.c_str()) == 0;
}

bool remove_folder(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return ::unlink(path.c_str()) == 0;
  return ::rmdir(path.c_str()) == 0;
}

bool copy_new_file(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  // The kernel copies without a trip through our memory where it can; a
  // file system that cannot falls back to plain reads and writes.
  bool kernel = true;
  std::vector<char> buf;
  while (true) {
    ssize_t got;
    if (kernel) {
      got = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernel = false;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) ok = false;
      if (got <= 0) break;
      continue;
    }
    if (buf.empty()) buf.resize(1 << 20);
    got = ::read(in, buf.data(), buf.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (ssize_t off = 0; off < got;) {
      ssize_t put = ::write(out, buf.data() + off, static_cast<size_t>(got - off));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        ok = false;
        break;
      }
      off += put;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(target.c_str());
  return ok;
}

bool replace_file(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> read_link(const std::string& path) {
  std::string buf(4096, '\0');
  ssize_t len = ::readlink(path.c_str(), buf.data(), buf.size());
  if (len < 0 || static_cast<size_t>(len) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<size_t>(len));
  return buf;
}

bool make_link(const std::string& text, const std::string& path) {
  return !path.empty() && ::symlink(text.c_str(), path.c_str()) == 0;
}

FileHandle open_file(const std::string& path, Access access, bool exclusive) {
  if (path.empty()) return -1;
  int mode = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  // O_NONBLOCK keeps a FIFO without a writer from hanging the open.
  int fd = ::open(path.c_str(), mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (exclusive) {
    // Another process's whole-file lock, or a record lock anywhere in the
    // file, means the file is in use; ours is held until the file closes.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

FileHandle create_file(const std::string& path) {
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
}

long long read_bytes(FileHandle file, void* buffer, std::size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(static_cast<int>(file), static_cast<char*>(buffer) + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return done ? static_cast<long long>(done) : -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long long>(done);
}

long long write_bytes(FileHandle file, const void* buffer, std::size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(static_cast<int>(file), static_cast<const char*>(buffer) + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return done ? static_cast<long long>(done) : -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<long long>(done);
}

long long seek_file(FileHandle file, long long offset, Whence whence) {
  int w = whence == Whence::Start ? SEEK_SET : whence == Whence::Current ? SEEK_CUR : SEEK_END;
  return static_cast<long long>(::lseek(static_cast<int>(file), static_cast<off_t>(offset), w));
}

bool close_file(FileHandle file) { return file >= 0 && ::close(static_cast<int>(file)) == 0; }

}  // namespace xr::os
