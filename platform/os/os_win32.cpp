// Win32 backend of the os service: whole files, folders, program path, clock,
// process start and wait, the control file held without sharing. Texts are
// the program's single-byte texts, so the ANSI forms of the calls are used.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <vector>

#include "platform/os/os.h"
#include "platform/os/io_chunk_win32.h"

namespace xr::os {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

bool write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = win32::io_chunk(bytes.size());
    DWORD put = 0;
    if (!::WriteFile(h, bytes.data(), chunk, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

}  // namespace

bool exists(const std::string& path) {
  return !path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_folder(const std::string& path) {
  if (path.empty()) return false;
  const DWORD a = ::GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> read_file(const std::string& path) {
  if (path.empty()) return std::nullopt;
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  // Only files on a disk: a pipe or a device could block or never end.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return std::nullopt;
  }
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ::CloseHandle(h);
      return std::nullopt;
    }
    if (got == 0) break;
    data.append(buf, got);
  }
  ::CloseHandle(h);
  return data;
}

bool write_file(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = write_all(h, bytes);
  if (!::CloseHandle(h)) ok = false;
  return ok;
}

AppendResult append_file(const std::string& path, std::string_view bytes) {
  if (path.empty()) return AppendResult::OpenFailed;
  // Append access alone: every write lands at the end, even when another
  // program appends to the same file at the same time.
  HANDLE h = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return AppendResult::OpenFailed;
  bool ok = write_all(h, bytes);
  if (!::CloseHandle(h)) ok = false;
  return ok ? AppendResult::Ok : AppendResult::WriteFailed;
}

bool remove_file(const std::string& path) { return !path.empty() && ::DeleteFileA(path.c_str()); }

bool make_folder(const std::string& path) { return !path.empty() && ::CreateDirectoryA(path.c_str(), nullptr); }

std::string program_path() {
  std::string buf(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string current_folder() {
  const DWORD need = ::GetCurrentDirectoryA(0, nullptr);
  if (need == 0) return {};
  std::string buf(need, '\0');
  const DWORD n = ::GetCurrentDirectoryA(need, buf.data());
  if (n == 0 || n >= need) return {};
  buf.resize(n);
  return buf;
}

bool set_current_folder(const std::string& path) {
  return !path.empty() && ::SetCurrentDirectoryA(path.c_str());
}

LocalTime local_time() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  LocalTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  t.weekday = st.wDayOfWeek;
  t.hundredths = st.wMilliseconds / 10;
  return t;
}

namespace {

// Waits for the process while answering messages other programs send to this
// thread's windows: a command that broadcasts one (a DDE start, a settings
// change) waits for every top-level window, the caller's hidden ones too.
// Posted messages stay queued, so nothing of the caller runs meanwhile.
void wait_taking_sent_messages(HANDLE process) {
  while (::MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

ProcessResult run_and_wait(std::string_view command_line, Streams /*streams*/, int show_code) {
  // The command gets a console of its own, so its standard streams are that
  // console's whatever the caller's are; the show code decides how its first
  // window appears.
  ProcessResult result;
  std::string line(command_line);
  if (line.find_first_not_of(" \t") == std::string::npos) return result;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(show_code);
  PROCESS_INFORMATION pi{};
  // No program name of its own: the system takes the first token of the line
  // and searches for it as it always does. Inheritable handles go along.
  if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi))
    return result;
  ::CloseHandle(pi.hThread);
  wait_taking_sent_messages(pi.hProcess);
  DWORD code = 0;
  const bool got = ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  result.started = true;
  result.status = got ? static_cast<std::int32_t>(code) : -1;
  return result;
}

bool ExclusiveFile::open(const std::string& path) {
  close();
  if (path.empty()) return false;
  // Write access, no sharing at all: until it is closed, every other open of
  // the file fails with a sharing violation and the file cannot be deleted.
  // The handle is not inheritable, so the command does not hold it.
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return true;
}

void ExclusiveFile::close() {
  if (handle_ >= 0) {
    ::CloseHandle(as_handle(handle_));
    handle_ = -1;
  }
}

}  // namespace xr::os
