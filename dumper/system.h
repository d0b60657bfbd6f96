// The few operating-system services the dumper needs: listing the entries of
// a folder that match a wildcard pattern, a read-only mapping of a whole file,
// the system's text for an error number, and the console interrupt. Errors are
// Windows error numbers (2 file not found, 3 path not found, 5 access denied,
// 14 out of memory, ...) so that the messages mean the same on every system;
// only this file's backend includes operating-system headers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace binspy::sys {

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

// The entries of folder dir (empty = the current folder) whose names match
// pattern, in listing order (by name, byte-wise, so runs are reproducible).
// A pattern without wildcards names one entry directly. "." and ".." are never
// listed. Returns 0 or an error number; no match is not an error.
std::uint32_t list_matches(const std::string& dir, const std::string& pattern,
                           std::vector<DirEntry>& found);

// True when the path names anything that exists (file, folder, ...).
bool path_exists(const std::string& path);

struct Mapping {
    int fd = -1;
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
};

// Opens the file for reading and maps all of it read-only. Returns 0 or the
// error number of the first step that failed; an empty file fails at mapping.
std::uint32_t map_file(const std::string& path, Mapping& m);
// Unmaps and closes what is present; returns 0 or the first error number.
std::uint32_t unmap_file(Mapping& m);

// The system's text for a Windows error number; false when it has none.
bool error_text(std::uint32_t number, std::string& text);

// Starts the thread that waits for the console interrupt (SIGINT, SIGTERM):
// it stops the main thread, writes what the output buffer holds, prints the
// abort line and ends the process with exit code 1. Must be called on the main
// thread before any other thread exists. False when the thread cannot be made.
bool install_interrupt_handler();

}  // namespace binspy::sys
