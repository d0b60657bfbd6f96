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
  // Creates (or empties) a file, held exclusively. With `must_be_new` a file
  // that exists already is left alone and the answer is false (EEXIST).
  bool create(const std::string& path, bool must_be_new = false);
  // Before a finished file is renamed over `path`: takes `path` exclusively
  // without waiting, so that nobody holds it open when it is replaced. True
  // when the file is missing or now held; false when another holder refuses
  // (EAGAIN) or it cannot be opened. Where an open file cannot be renamed
  // over, the check is made and the file let go again.
  bool hold_for_replace(const std::string& path);
  // Lets go of this handle's file where the system cannot rename over an
  // open file; elsewhere the handle (and its lock) stay until closed.
  void release_for_rename();
  // Renames `from` over `to` in one step; false with the errno otherwise.
  static bool rename_over(const std::string& from, const std::string& to, int& error);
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
