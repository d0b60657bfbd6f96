// POSIX backend of the table engine's file handle. The open-mode lock is an
// flock (shared or exclusive, never waiting); writers of a shared table meet
// on an fcntl lock of one byte far beyond any record, so readers are never
// held up by it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/table/file.h"

namespace xr::table {
namespace {
constexpr off_t kWriterLockByte = 0x7FFFFFF0;

// The fcntl request of type on the writers' byte.
struct flock writer_byte(short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kWriterLockByte;
  fl.l_len = 1;
  return fl;
}

// Takes the open-mode lock (LOCK_EX or LOCK_SH) of a freshly opened fd
// without waiting; on failure closes the fd and keeps the error.
bool take_open_lock(int fd, int how, int& error) {
  if (::flock(fd, how | LOCK_NB) == 0) return true;
  error = errno;
  ::close(fd);
  return false;
}
}  // namespace

bool DataFile::open(const std::string& path, bool writable, Hold hold) {
  close();
  int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = EISDIR;
    ::close(fd);
    return false;
  }
  if (!take_open_lock(fd, hold == Hold::Exclusive ? LOCK_EX : LOCK_SH, error_)) return false;
  fd_ = fd;
  return true;
}

bool DataFile::create(const std::string& path, bool must_be_new) {
  close();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | (must_be_new ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return false;
  }
  if (!take_open_lock(fd, LOCK_EX, error_)) return false;
  fd_ = fd;
  return true;
}

bool DataFile::hold_for_replace(const std::string& path) {
  close();
  // Without waiting on whatever the name is (a pipe would block the open).
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return errno == ENOENT;
  }
  if (!take_open_lock(fd, LOCK_EX, error_)) return false;
  fd_ = fd;
  return true;
}

// A file renamed away stays locked by its holder here, so nothing to do.
void DataFile::release_for_rename() {}

bool DataFile::rename_over(const std::string& from, const std::string& to, int& error) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

void DataFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

long long DataFile::read_some(std::uint64_t offset, void* buffer, std::size_t size) const {
  char* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

bool DataFile::read_at(std::uint64_t offset, void* buffer, std::size_t size) const {
  return read_some(offset, buffer, size) == static_cast<long long>(size);
}

bool DataFile::write_at(std::uint64_t offset, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool DataFile::truncate(std::uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
  error_ = errno;
  return false;
}

long long DataFile::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    return -1;
  }
  return st.st_size;
}

bool DataFile::sync() { return ::fdatasync(fd_) == 0; }

bool DataFile::lock_writers() {
  struct flock fl = writer_byte(F_WRLCK);
  while (::fcntl(fd_, F_SETLKW, &fl) != 0) {
    if (errno != EINTR) {
      error_ = errno;
      return false;
    }
  }
  return true;
}

void DataFile::unlock_writers() {
  struct flock fl = writer_byte(F_UNLCK);
  ::fcntl(fd_, F_SETLK, &fl);
}

}  // namespace xr::table
