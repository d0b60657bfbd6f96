// The file handle under the table engine: positioned reads and writes,
// truncation, and the two kinds of lock the engine holds (one on the whole
// file for the open mode, one short lock that serialises writers of a shared
// table). One backend per system.
#pragma once

#include <cstdint>
#include <string>

namespace xr::table {

class DataFile {
 public:
  enum class Hold { Shared, Exclusive };
  DataFile() = default;
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  ~DataFile() { close(); }

  // Opens an existing file and takes the open-mode lock without waiting;
  // false when the file is missing or another holder refuses the lock.
  bool open(const std::string& path, bool writable, Hold hold);
  // Creates (or empties) a file, held exclusively.
  bool create(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  void close();

  // Whole transfers or false.
  bool read_at(std::uint64_t offset, void* buffer, std::size_t size) const;
  // Reads up to size bytes; the count read, or -1.
  long long read_some(std::uint64_t offset, void* buffer, std::size_t size) const;
  bool write_at(std::uint64_t offset, const void* data, std::size_t size);
  bool truncate(std::uint64_t size);
  long long size() const;  // -1 on failure
  bool sync();

  // The writers' lock of a shared table; waits for other writers.
  bool lock_writers();
  void unlock_writers();

  int last_os_error() const { return error_; }

 private:
  int fd_ = -1;
  mutable int error_ = 0;
};

}  // namespace xr::table
