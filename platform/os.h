// Operating-system services: files and folders, program path, current folder,
// clock, process start and wait, exclusive lock of an open file. One backend
// per system (platform/posix, platform/win32); callers see only this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xr::os {

// Files and folders.
bool exists(const std::string& path);  // file or folder
bool is_folder(const std::string& path);
std::optional<std::string> read_file(const std::string& path);  // whole file
bool write_file(const std::string& path, std::string_view bytes);  // create or overwrite
// Appends to a file, creating it if missing, and tells which step failed.
enum class AppendResult { Ok, OpenFailed, WriteFailed };
AppendResult append_file(const std::string& path, std::string_view bytes);
bool remove_file(const std::string& path);
bool make_folder(const std::string& path);

// Full path of the running program file.
std::string program_path();
std::string current_folder();
bool set_current_folder(const std::string& path);

// Local wall-clock time.
struct LocalTime {
  int year = 0, month = 0, day = 0;  // month 1-12
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
  int hundredths = 0;
};
LocalTime local_time();

// Splits a command line into arguments by the Windows rules: the program
// token ends at the first blank or tab unless quoted, and takes no escapes;
// in the other arguments 2n backslashes before a quote give n backslashes and
// toggle quoting, 2n+1 give n backslashes and a literal quote, and "" inside
// quotes gives a literal quote.
std::vector<std::string> split_command_line(std::string_view line);

// How the new process's standard streams are set up.
enum class Streams {
  Inherit,  // the caller's standard input, output and error
  Null,     // standard input, output and error on the null device
};

// Outcome of a process start and wait.
struct ProcessResult {
  bool started = false;  // false: the process could not be created
  // The exit status as a signed 32-bit number when started. A process ended
  // by a crash reads negative (on POSIX: minus the signal number).
  std::int32_t status = -1;
};

// Starts the command line as a new process (the program is the first token,
// searched on the usual program path; no command shell is involved) with the
// caller's environment and current folder, and waits without time limit.
// `show_code` is the show state of the first window; backends without
// windows ignore it.
ProcessResult run_and_wait(std::string_view command_line, Streams streams, int show_code);

// A file opened for writing only if it exists (never created), held
// exclusively: while it is held, another process asking for the file is
// refused at once. The handle is not inherited by started processes.
class ExclusiveFile {
 public:
  ExclusiveFile() = default;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;
  ~ExclusiveFile() { close(); }

  bool open(const std::string& path);  // false when missing or held elsewhere
  bool is_open() const { return handle_ >= 0; }
  void close();

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace xr::os
