// A small Windows program for the tests under the compatibility layer. It is
// the command the runner starts (and reports what it finds there), it finds
// and answers message boxes as real windows, and it tries opening a file as
// another program would.
//
//   probe child OUT CONTROL CODE   writes what it sees into OUT, ends with CODE
//   probe box WAIT_MS [CONTROL]    finds a message box, prints its caption and
//                                  text (and what the control file looks like
//                                  while it is shown), then presses OK
//   probe open FILE                prints the error number of a shared open
//   probe exit CODE                ends at once with CODE (a trivial command)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// 0 when the file opens for reading with every sharing mode, else the error.
DWORD open_error(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

int child(const char* out, const char* control, int code) {
  std::string report;
  char cwd[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof cwd, cwd);
  report += std::string("cwd=") + cwd + "\n";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  GetStartupInfoA(&si);
  report += "show=" + std::to_string((si.dwFlags & STARTF_USESHOWWINDOW) ? si.wShowWindow : -1) + "\n";
  report += "open=" + std::to_string(open_error(control)) + "\n";
  const BOOL deleted = DeleteFileA(control);
  report += "delete=" + std::to_string(deleted ? 0 : GetLastError()) + "\n";
  HANDLE made = CreateFileA("made_by_probe.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (made != INVALID_HANDLE_VALUE) CloseHandle(made);
  HANDLE f = CreateFileA(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 100;
  DWORD put = 0;
  WriteFile(f, report.data(), static_cast<DWORD>(report.size()), &put, nullptr);
  CloseHandle(f);
  return code;
}

HWND g_box = nullptr;

BOOL CALLBACK find_box(HWND w, LPARAM) {
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(w)) {
    g_box = w;
    return FALSE;
  }
  return TRUE;
}

// Prints the box as lines: caption, text (line ends shown as \r and \n),
// whether it stays on top, and the control file's state; then presses OK.
int box(int wait_ms, const char* control) {
  for (int waited = 0; !g_box && waited < wait_ms; waited += 50) {
    EnumWindows(find_box, 0);
    if (!g_box) Sleep(50);
  }
  if (!g_box) {
    std::printf("none\n");
    return 1;
  }
  char caption[256] = "", text[4096] = "";
  GetWindowTextA(g_box, caption, sizeof caption);
  GetDlgItemTextA(g_box, 0xFFFF, text, sizeof text);  // the text of a message box
  std::string shown;
  for (const char* p = text; *p; ++p) shown += *p == '\r' ? std::string("\\r") : *p == '\n' ? std::string("\\n") : std::string(1, *p);
  std::printf("caption=%s\ntext=%s\n", caption, shown.c_str());
  std::printf("topmost=%d\n", (GetWindowLongA(g_box, GWL_EXSTYLE) & WS_EX_TOPMOST) ? 1 : 0);
  std::printf("ok_button=%d\n", GetDlgItem(g_box, IDOK) ? 1 : 0);
  if (control) {
    std::printf("control_exists=%d\n", GetFileAttributesA(control) != INVALID_FILE_ATTRIBUTES ? 1 : 0);
    std::printf("control_open=%lu\n", open_error(control));
  }
  std::fflush(stdout);
  PostMessageA(g_box, WM_COMMAND, IDOK, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "child" && argc == 5) return child(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "box" && (argc == 3 || argc == 4)) return box(std::atoi(argv[2]), argc == 4 ? argv[3] : nullptr);
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "open" && argc == 3) {
    std::printf("%lu\n", open_error(argv[2]));
    return 0;
  }
  std::fprintf(stderr, "usage: probe child OUT CONTROL CODE | box WAIT_MS [CONTROL] | open FILE | exit CODE\n");
  return 2;
}
