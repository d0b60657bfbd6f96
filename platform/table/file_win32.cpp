// Win32 backend of the table engine's file handle. The open-mode lock is the
// sharing mode of the open itself: an exclusive open shares nothing, a shared
// one shares reading and writing, so the two refuse each other at once.
// Writers of a shared table meet on a lock of one byte far beyond any record.
// The engine reads its failures as errno numbers; the system's are turned
// into those here.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cerrno>

#include "platform/table/file.h"
#include "platform/os/io_chunk_win32.h"

namespace xr::table {
namespace {

constexpr DWORD kWriterLockByte = 0x7FFFFFF0;

// Handles are 32-bit values on every Windows, so the int slot holds one
// (sign-extended back, as the system documents for handle interchange).
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
int slot_of(HANDLE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }

int errno_of(DWORD e) {
  switch (e) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EAGAIN;  // held by another open: "in use"
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
  }
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

}  // namespace

bool DataFile::open(const std::string& path, bool writable, Hold hold) {
  close();
  const DWORD share = hold == Hold::Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0), share, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = errno_of(::GetLastError());
    return false;
  }
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    error_ = EISDIR;
    ::CloseHandle(h);
    return false;
  }
  fd_ = slot_of(h);
  return true;
}

bool DataFile::create(const std::string& path, bool must_be_new) {
  close();
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           must_be_new ? CREATE_NEW : CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = errno_of(::GetLastError());
    return false;
  }
  fd_ = slot_of(h);
  return true;
}

// An open file cannot be renamed over here: the check opens the file without
// sharing and lets it go at once; the rename then fails by itself should
// another open come in between.
bool DataFile::hold_for_replace(const std::string& path) {
  close();
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error_ = errno_of(::GetLastError());
    return error_ == ENOENT;
  }
  ::CloseHandle(h);
  return true;
}

void DataFile::release_for_rename() { close(); }

bool DataFile::rename_over(const std::string& from, const std::string& to, int& error) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  error = errno_of(::GetLastError());
  return false;
}

void DataFile::close() {
  if (fd_ >= 0) ::CloseHandle(handle_of(fd_));
  fd_ = -1;
}

long long DataFile::read_some(std::uint64_t offset, void* buffer, std::size_t size) const {
  char* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t left = size - done;
    const DWORD chunk = win32::io_chunk(left);
    OVERLAPPED o = at(offset + done);
    DWORD got = 0;
    if (!::ReadFile(handle_of(fd_), p + done, chunk, &got, &o)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      error_ = errno_of(::GetLastError());
      return -1;
    }
    if (got == 0) break;
    done += got;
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
    const std::size_t left = size - done;
    const DWORD chunk = win32::io_chunk(left);
    OVERLAPPED o = at(offset + done);
    DWORD put = 0;
    if (!::WriteFile(handle_of(fd_), p + done, chunk, &put, &o) || put == 0) {
      error_ = put == 0 && ::GetLastError() == 0 ? ENOSPC : errno_of(::GetLastError());
      return false;
    }
    done += put;
  }
  return true;
}

bool DataFile::truncate(std::uint64_t size) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(size);
  if (::SetFilePointerEx(handle_of(fd_), to, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle_of(fd_))) return true;
  error_ = errno_of(::GetLastError());
  return false;
}

long long DataFile::size() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handle_of(fd_), &size)) {
    error_ = errno_of(::GetLastError());
    return -1;
  }
  return size.QuadPart;
}

bool DataFile::sync() { return ::FlushFileBuffers(handle_of(fd_)); }

bool DataFile::lock_writers() {
  OVERLAPPED o = at(kWriterLockByte);
  if (::LockFileEx(handle_of(fd_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o)) return true;
  error_ = errno_of(::GetLastError());
  return false;
}

void DataFile::unlock_writers() {
  OVERLAPPED o = at(kWriterLockByte);
  ::UnlockFileEx(handle_of(fd_), 0, 1, 0, &o);
}

}  // namespace xr::table
