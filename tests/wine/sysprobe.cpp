// A small Windows program for the tests of the system services under the
// compatibility layer: it reads back through the Win32 API what the library
// functions did, and plays the programs and windows they talk to.
//
//   sysprobe regget ROOT KEY NAME     type and bytes (hexadecimal) of a registry value
//   sysprobe fonts FILE FAMILY        installs and removes the font file through the
//                                     library's XR_ADDFONT / XR_REMOVEFONT, shared and
//                                     private, and reports what this process sees
//   sysprobe window CLASS WAIT_MS     finds a window of the class, prints its title
//                                     and closes it
//   sysprobe mciwnd WAIT_MS           makes a media player window (the system's MCI
//                                     window), prints its handle, and runs until the
//                                     window is destroyed (exit 0) or the time is up
//   sysprobe ctrlc file|pipe OUT DELAY_MS PROGRAM ARGS...
//                                     starts PROGRAM in a console of its own with its
//                                     output into OUT (directly, or through a pipe
//                                     left unread for a while), sends the console's
//                                     Ctrl+C after DELAY_MS and prints the exit code
//
// Copied under another name (HH.exe, notepad.exe, an association's handler) it
// is the program the shell starts: it appends its command line to NAME.txt in
// the current folder and ends.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "xrgui/fontsmedia.h"
#include "platform/value.h"

namespace {

int regget(const char* root, const char* key, const char* name) {
  HKEY r = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(std::strtoul(root, nullptr, 10))));
  BYTE data[4096];
  DWORD type = 0, size = sizeof data;
  const LONG e = RegGetValueA(r, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size);
  if (e != ERROR_SUCCESS) {
    std::printf("missing=%ld\n", e);
    return 0;
  }
  std::printf("type=%lu\nbytes=", type);
  for (DWORD i = 0; i < size; ++i) std::printf("%02X", data[i]);
  std::printf("\n");
  return 0;
}

int CALLBACK count_face(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
  ++*reinterpret_cast<int*>(found);
  return 1;
}

// Whether the system's font enumeration lists the family.
std::string seen(const char* family) {
  HDC dc = GetDC(nullptr);
  LOGFONTA lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynA(lf.lfFaceName, family, LF_FACESIZE);
  int listed = 0;
  EnumFontFamiliesExA(dc, &lf, count_face, reinterpret_cast<LPARAM>(&listed), 0);
  ReleaseDC(nullptr, dc);
  return std::string("listed=") + (listed ? "1" : "0");
}

int fonts(const char* file, const char* family) {
  using xr::Value;
  std::printf("before %s\n", seen(family).c_str());
  for (const Value& shared : {Value(true), Value()}) {
    const char* how = shared.is_logical() ? "shared" : "private";
    const int added = xr::XR_ADDFONT(file, shared);
    std::printf("%s add=%d %s\n", how, added, seen(family).c_str());
    const int removed = xr::XR_REMOVEFONT(file, shared);
    std::printf("%s remove=%d %s\n", how, removed, seen(family).c_str());
  }
  std::printf("remove again=%d\n", xr::XR_REMOVEFONT(file, Value(true)));
  return 0;
}

int mciwnd(int wait_ms) {
  HWND w = MCIWndCreateA(nullptr, GetModuleHandleA(nullptr), WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
  if (!w) {
    std::printf("no window\n");
    return 2;
  }
  std::printf("%lld\n", static_cast<long long>(reinterpret_cast<INT_PTR>(w)));
  std::fflush(stdout);
  const DWORD end = GetTickCount() + wait_ms;
  while (IsWindow(w) && GetTickCount() < end) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  const bool gone = !IsWindow(w);
  std::printf("%s\n", gone ? "destroyed" : "still there");
  return gone ? 0 : 1;
}

HWND g_found = nullptr;
const char* g_class = nullptr;

BOOL CALLBACK find_class(HWND w, LPARAM) {
  char cls[256] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (lstrcmpiA(cls, g_class) == 0 && IsWindowVisible(w)) {
    g_found = w;
    return FALSE;
  }
  return TRUE;
}

// A top-level window of the class: its title, then closed as its user would.
int window(const char* cls, int wait_ms) {
  g_class = cls;
  for (int waited = 0; !g_found && waited < wait_ms; waited += 50) {
    EnumWindows(find_class, 0);
    if (!g_found) Sleep(50);
  }
  if (!g_found) {
    std::printf("none\n");
    return 1;
  }
  // Its program done with starting up (a document it opens is loaded).
  DWORD pid = 0;
  GetWindowThreadProcessId(g_found, &pid);
  if (HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
    WaitForInputIdle(p, wait_ms);
    CloseHandle(p);
  }
  Sleep(200);
  char title[512] = "";
  GetWindowTextA(g_found, title, sizeof title);
  std::printf("title=%s\n", title);
  PostMessageA(g_found, WM_CLOSE, 0, 0);
  for (int waited = 0; IsWindow(g_found) && waited < wait_ms; waited += 50) Sleep(50);
  std::printf("%s\n", IsWindow(g_found) ? "still there" : "closed");
  return 0;
}

BOOL WINAPI ignore_interrupt(DWORD) { return TRUE; }

// Into a file the program never blocks: the event finds it busy. Into a
// pipe that this process stops reading, it is blocked inside a write. The
// event is sent after DELAY_MS once 200000 bytes of output have come.
int ctrlc(const std::string& sink, const char* out, int delay_ms, char** program) {
  // A console of its own, which the program shares; the event goes to every
  // process of the console, and this one lives on. Made before any
  // inheritable handle exists, so the console's host holds none of them.
  FreeConsole();
  if (!AllocConsole()) std::printf("console=%lu\n", GetLastError());
  SetConsoleCtrlHandler(ignore_interrupt, TRUE);
  std::string line;
  for (char** a = program; *a; ++a) line += std::string(a == program ? "" : " ") + "\"" + *a + "\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileA(out, GENERIC_WRITE, FILE_SHARE_READ, sink == "file" ? &inherit : nullptr, CREATE_ALWAYS,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  HANDLE read_end = nullptr, write_end = file;
  if (sink == "pipe") {
    if (!CreatePipe(&read_end, &write_end, &inherit, 65536)) return 2;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 3;
  CloseHandle(write_end);
  std::string buffer(65536, '\0');
  DWORD got = 0;
  auto copy = [&](std::size_t limit) {
    std::size_t total = 0;
    while (total < limit && ReadFile(read_end, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got) {
      DWORD put = 0;
      WriteFile(file, buffer.data(), got, &put, nullptr);
      total += got;
    }
  };
  if (read_end) {
    copy(200000);
  } else {
    // Sent once the dump is under way (its handler installed), not on a guess of time.
    WIN32_FILE_ATTRIBUTE_DATA a{};
    while (WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT &&
           !(GetFileAttributesExA(out, GetFileExInfoStandard, &a) && a.nFileSizeLow >= 200000)) {
    }
  }
  Sleep(delay_ms);
  const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  if (!sent) std::printf("send_error=%lu\n", GetLastError());
  if (read_end) {
    copy(static_cast<std::size_t>(-1));
    CloseHandle(read_end);
    CloseHandle(file);
  }
  const DWORD waited = WaitForSingleObject(pi.hProcess, 10000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("sent=%d\nended=%d\ncode=%lu\n", sent ? 1 : 0, waited == WAIT_OBJECT_0 ? 1 : 0, code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  return 0;
}

// Started by the shell under another name: the command line it was given.
int record(const std::string& self) {
  const std::string out = self + ".txt";
  HANDLE f = CreateFileA(out.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 1;
  const std::string line = std::string(GetCommandLineA()) + "\r\n";
  DWORD put = 0;
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  CloseHandle(f);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string self = path;
  self = self.substr(self.find_last_of("\\/") + 1);
  if (lstrcmpiA(self.c_str(), "sysprobe.exe") != 0) return record(self);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "regget" && argc == 5) return regget(argv[2], argv[3], argv[4]);
  if (mode == "fonts" && argc == 4) return fonts(argv[2], argv[3]);
  if (mode == "window" && argc == 4) return window(argv[2], std::atoi(argv[3]));
  if (mode == "mciwnd" && argc == 3) return mciwnd(std::atoi(argv[2]));
  if (mode == "ctrlc" && argc >= 6 && (std::string(argv[2]) == "file" || std::string(argv[2]) == "pipe"))
    return ctrlc(argv[2], argv[3], std::atoi(argv[4]), argv + 5);
  std::fprintf(stderr,
               "usage: sysprobe regget ROOT KEY NAME | fonts FILE FAMILY | window CLASS WAIT_MS | mciwnd WAIT_MS | "
               "ctrlc file|pipe OUT DELAY_MS PROGRAM ARGS...\n");
  return 2;
}
