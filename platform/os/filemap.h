// Files as the dumper sees them: listing the entries of a folder that match a
// wildcard pattern, a read-only mapping of a whole file, the system's text for
// an error number, and plain writes to an open file descriptor. Errors are
// Windows error numbers (2 file not found, 3 path not found, 5 access denied,
// 14 out of memory, ...) so that the messages mean the same on every system.
// One backend per system (the _posix and _win32 files beside it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xr::filemap {

inline constexpr std::uint32_t kErrFileNotFound = 2;
inline constexpr std::uint32_t kErrPathNotFound = 3;
inline constexpr std::uint32_t kErrAccessDenied = 5;
inline constexpr std::uint32_t kErrOutOfMemory = 14;
inline constexpr std::uint32_t kErrFileInvalid = 1006;  // an empty file cannot be mapped

struct DirEntry {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t write_time = 0;  // seconds since 1970
};

// True when the text holds a wildcard character (* or ?).
bool has_wildcards(const std::string& text);
// Wildcard match of one path component: * any run of characters, ? one character.
bool wildcard_match(const std::string& pattern, const std::string& name);

// The entries of folder dir (empty = the current folder; otherwise it ends in
// the separator) whose names match pattern, in listing order (by name,
// byte-wise, so runs are reproducible). A pattern without wildcards names one
// entry directly. "." and ".." are never listed. Returns 0 or an error
// number; no match is not an error.
std::uint32_t list_matches(const std::string& dir, const std::string& pattern,
                           std::vector<DirEntry>& found);

// True when the path names anything that exists (file, folder, ...).
bool path_exists(const std::string& path);

// Opens an existing regular file for reading as a stream; nullptr for
// anything else. Folders, devices, pipes and sockets are refused without
// waiting on them, so a path that comes from the data being read can neither
// block the caller nor make it read a terminal or its own input.
std::FILE* open_regular_file(const std::string& path);

struct Mapping {
    std::intptr_t fd = -1;  // the open file (descriptor or handle) while present
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

// Opens the file for reading and maps all of it read-only. Returns 0 or the
// error number of the first step that failed; an empty file fails at mapping.
std::uint32_t map_file(const std::string& path, Mapping& m);
// Unmaps and closes what is present; returns 0 or the first error number.
std::uint32_t unmap_file(Mapping& m);
// True when the file shrank under the mapping after map_file (another program
// truncated or rewrote it): the bytes it lost read as zeros instead of ending
// the process, and the caller must not take what it read for the file.
bool mapping_shrank(const Mapping& m);

// Gives back the memory of the whole pages inside [data, data+size) of a
// read-only file mapping; a later read refills them from the file.
void release_mapped_pages(const std::uint8_t* data, std::uint64_t size);

// The system's text for a Windows error number; false when it has none.
bool error_text(std::uint32_t number, std::string& text);

// One write of up to size bytes to an open file descriptor (1 = standard
// output). Returns the bytes written (possibly fewer than asked), or
// kWriteInterrupted when a signal stopped it before anything was written
// (try again), or kWriteFailed (closed pipe, full disk, ...). Safe to call
// from a signal handler and from any thread.
inline constexpr std::ptrdiff_t kWriteInterrupted = -1;
inline constexpr std::ptrdiff_t kWriteFailed = -2;
std::ptrdiff_t write_some(int fd, const void* data, std::size_t size);

}  // namespace xr::filemap
