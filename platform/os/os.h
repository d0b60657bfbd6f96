// Operating-system services: files and folders, program path, current folder,
// clock, process start and wait, exclusive lock of an open file. One backend
// per system (the _posix and _win32 files beside it); callers see only this
// header.
#pragma once

#include <cstddef>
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

// Which file a path names, taken once: the path made absolute (a relative one
// from the current folder) and the file's identity on its volume. A file
// deleted later through it is that file or none, even when the current folder
// has changed or another file has come to bear the name since.
struct FileIdentity {
  std::string path;
  std::uint64_t volume = 0, number = 0;
};
// nullopt when the path names no file.
std::optional<FileIdentity> identify_file(const std::string& path);
// Deletes the identified file when its path still names it; false otherwise.
bool remove_identified_file(const FileIdentity& file);

// ---------------------------------------------------------------------------
// Files, folders and volumes as the utility library sees them. The library
// writes Windows paths: a backslash separates folders and a path may begin
// with a drive letter and a colon. native_path() turns such a path into one
// this system opens; the functions below take native paths.

// The path as this system names it. On POSIX the backslash reads as '/', and
// the one file tree is drive C: ("C:\x" is "/x", "C:x" is "x"); a path on
// any other drive gives the empty text, which every file service refuses.
std::string native_path(std::string_view path);
// True when '/' separates folders too (POSIX); on Windows only '\' does.
bool slash_separates();
// The absolute native form of a path (relative ones are taken from the
// current folder); no link is resolved.
std::string full_path(std::string_view path);
// The short (8.3) form of an existing path, or nullopt when it does not
// exist. A system without short names answers the path as given, which is
// what the Windows call answers on a volume that keeps no short names.
std::optional<std::string> short_path(const std::string& path);

// The current drive letter (upper case); POSIX has one, C.
char current_drive();
// Makes a drive current: true when it exists (on POSIX only C, and the
// current folder stays where it is).
bool set_current_drive(char letter);
// Free bytes available to this program on the volume of a path (or -1).
long long free_space(const std::string& path);
// The serial number of the volume holding a path (POSIX: the low 32 bits of
// the file system id), or nullopt when the volume cannot be queried.
std::optional<std::uint32_t> volume_serial(const std::string& path);

// One entry of a folder listing. Attribute letters: "R" read-only (POSIX: no
// write permission for the owner), "H" hidden (POSIX: a name that begins with
// a dot), "S" system (never on POSIX), "D" folder, "A" archive (POSIX keeps
// no archive bit: every regular file has it, as Windows marks each file it
// writes). A symbolic link shows what it points to and is marked `link`.
struct DirEntry {
  std::string name;  // without folder
  long long size = 0;
  int year = 0, month = 0, day = 0;  // local date of the last write
  std::string time;                  // hh:mm:ss
  std::string attributes;
  bool link = false;
  bool is_folder() const { return attributes.find('D') != std::string::npos; }
};
enum ListFlags : int { kListHidden = 1, kListSystem = 2, kListFolders = 4 };
// The entries of the folder part of `pattern` whose names match its last
// part (wildcards * and ?, "*.*" matches every name, the system's case),
// in name order. Hidden, system and folder entries only with their flags;
// "." and ".." come with folders, as on Windows.
std::vector<DirEntry> list_folder(const std::string& pattern, int flags);
// The entry of one path (no wildcards), or nullopt when it does not exist.
std::optional<DirEntry> entry_of(const std::string& path);
// True when the name matches the wildcard pattern (Windows rules as above).
bool wildcard_match(std::string_view pattern, std::string_view name);

// Deletes a file as Windows does: a read-only file is refused.
bool delete_file(const std::string& path);
bool remove_folder(const std::string& path);  // an empty folder, or a link itself
// Copies the bytes of `source` into `target`, which must not exist yet (it is
// created, never replaced); a target left half-written is removed.
bool copy_new_file(const std::string& source, const std::string& target);
// Moves `from` over `to` in one step, replacing a file of that name.
bool replace_file(const std::string& from, const std::string& to);
// The text of a symbolic link, and a new link holding that text.
std::optional<std::string> read_link(const std::string& path);
bool make_link(const std::string& text, const std::string& path);

// Files by handle, for the byte-level functions. -1 is no file.
using FileHandle = std::intptr_t;
enum class Access { Read, Write, ReadWrite };
// Opens an existing file. Exclusive: refused while another process holds the
// file (POSIX: any whole-file or record lock another process holds).
FileHandle open_file(const std::string& path, Access access, bool exclusive = false);
// Creates (or truncates) a file for writing.
FileHandle create_file(const std::string& path);
long long read_bytes(FileHandle file, void* buffer, std::size_t size);  // -1 on error
long long write_bytes(FileHandle file, const void* buffer, std::size_t size);
enum class Whence { Start, Current, End };
long long seek_file(FileHandle file, long long offset, Whence whence);  // new position or -1
bool close_file(FileHandle file);

}  // namespace xr::os
