// A small Windows program for the tests under the compatibility layer. It is
// the command the runner starts (and reports what it finds there), it finds
// and answers message boxes as real windows, and it tries opening a file as
// another program would.
//
//   probe child OUT CONTROL CODE   writes what it sees into OUT (its folder,
//                                  show code, the control file, whether the
//                                  parent's windows answer a sent message),
//                                  ends with CODE
//   probe box WAIT_MS [CONTROL]    finds a message box, prints its caption and
//                                  text (and what the control file looks like
//                                  while it is shown), then presses OK
//   probe open FILE                prints the error number of a shared open
//   probe exit CODE                ends at once with CODE (a trivial command)
//   probe keep                     stays until the session ends, so that the
//                                  layer's desktop (and the clipboard) stays
//   probe gui WAIT_MS TITLE CHILD [ACTION...]
//                                  finds a window of the toolkit by its title
//                                  and the text of one of its controls ("-":
//                                  any), prints it, its controls and the
//                                  desktop, then acts as a user: click TEXT,
//                                  key NAME, dblclick N (item of the list),
//                                  close (the close box), minimize, maximize,
//                                  restore (its system commands), move X,Y
//                                  (as a user drags it there), drag TEXT DX,DY
//                                  (the mouse on control TEXT, moved with
//                                  its button down), sleep MS,
//                                  show (prints the window and its controls
//                                  again)
//   probe clip get FORMAT | put FORMAT TEXT [FORMAT TEXT]... | formats | hold MS
//                                  the clipboard read and written as any
//                                  program does (texts with their zero byte);
//                                  hold keeps it open, after printing "held"
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 0 when the file opens for reading with every sharing mode, else the error.
DWORD open_error(const char* path) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return 0;
}

DWORD parent_process() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 e{};
  e.dwSize = sizeof e;
  DWORD parent = 0;
  for (BOOL more = Process32First(snap, &e); more; more = Process32Next(snap, &e))
    if (e.th32ProcessID == GetCurrentProcessId()) parent = e.th32ParentProcessID;
  CloseHandle(snap);
  return parent;
}

struct ParentWindows {
  DWORD process;
  int windows = 0, answered = 0;
};

// Sends a message to each top-level window of the parent, as a program that
// broadcasts one (a DDE start, a settings change) does: a parent that does not
// take sent messages while it waits would hold such a program for ever.
BOOL CALLBACK ask_parent_window(HWND w, LPARAM param) {
  auto* p = reinterpret_cast<ParentWindows*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(w, &process);
  if (process != p->process) return TRUE;
  ++p->windows;
  DWORD_PTR result = 0;
  if (SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)) ++p->answered;
  return TRUE;
}

int child(const char* out, const char* control, int code) {
  std::string report;
  ParentWindows parent{parent_process()};
  EnumWindows(ask_parent_window, reinterpret_cast<LPARAM>(&parent));
  report += "parent_windows=" + std::to_string(parent.windows) + "\n";
  report += "parent_answered=" + std::to_string(parent.answered) + "\n";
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

// A message box: the system's dialog class, shown, with the static control
// that holds the message. Other dialogs (a crash report, a file dialog) are
// not ours to answer.
BOOL CALLBACK find_box(HWND w, LPARAM) {
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) == "#32770" && IsWindowVisible(w) && GetDlgItem(w, 0xFFFF)) {
    g_box = w;
    return FALSE;
  }
  return TRUE;
}

// The text of a control of another program. A plain WM_GETTEXT waits for
// that program's thread for ever; this waits a few seconds at most.
bool text_of(HWND w, char* text, size_t size) {
  DWORD_PTR length = 0;
  text[0] = 0;
  return SendMessageTimeoutA(w, WM_GETTEXT, size, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &length) != 0;
}

// Prints the box as lines: caption, text (line ends shown as \r and \n),
// whether it stays on top, and the control file's state; then presses OK.
int box(int wait_ms, const char* control) {
  // Looking through the windows takes time of its own: the limit is the clock's.
  for (const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(wait_ms); !g_box;) {
    EnumWindows(find_box, 0);
    if (g_box || GetTickCount64() >= until) break;
    Sleep(50);
  }
  if (!g_box) {
    std::printf("none\n");
    return 1;
  }
  char caption[256] = "", text[4096] = "";
  GetWindowTextA(g_box, caption, sizeof caption);
  if (!text_of(GetDlgItem(g_box, 0xFFFF), text, sizeof text)) {
    std::printf("unreadable\n");
    return 1;
  }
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


// Texts printed on one line: line ends as \r and \n, other bytes outside
// printable ASCII as \xNN.
std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    char buf[8];
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c >= 0x7F) std::snprintf(buf, sizeof buf, "\\x%02X", c), out += buf;
    else out += static_cast<char>(c);
  }
  return out;
}

std::string text_of(HWND w) {
  char buf[4096] = "";
  GetWindowTextA(w, buf, sizeof buf);
  return buf;
}

std::string class_of(HWND w) {
  char buf[256] = "";
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

std::string rect_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
         std::to_string(r.bottom - r.top);
}

struct Wanted {
  std::string title, child;
  HWND found = nullptr;
};

BOOL CALLBACK has_child_text(HWND c, LPARAM p) {
  Wanted* w = reinterpret_cast<Wanted*>(p);
  if (text_of(c) != w->child) return TRUE;
  w->child = "-";
  return FALSE;
}

BOOL CALLBACK find_toolkit_window(HWND w, LPARAM p) {
  Wanted* want = reinterpret_cast<Wanted*>(p);
  if (class_of(w) != "XRWindow" || !IsWindowVisible(w) || text_of(w) != want->title) return TRUE;
  if (want->child != "-") {
    Wanted inner = *want;
    EnumChildWindows(w, has_child_text, reinterpret_cast<LPARAM>(&inner));
    if (inner.child != "-") return TRUE;
  }
  want->found = w;
  return FALSE;
}

BOOL CALLBACK print_child(HWND c, LPARAM) {
  RECT r;
  GetWindowRect(c, &r);
  std::string line = "child class=" + class_of(c) + " rect=" + rect_text(r) +
                     " visible=" + std::to_string(IsWindowVisible(c) ? 1 : 0) +
                     " enabled=" + std::to_string(IsWindowEnabled(c) ? 1 : 0);
  if (_stricmp(class_of(c).c_str(), "ListBox") == 0) {
    const int n = static_cast<int>(SendMessageA(c, LB_GETCOUNT, 0, 0));
    std::string items;
    for (int i = 0; i < n; ++i) {
      // Asked in the wide form: another program's list answers in it.
      wchar_t wide[512] = L"";
      char item[512] = "";
      if (SendMessageW(c, LB_GETTEXTLEN, i, 0) < 512) SendMessageW(c, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide));
      WideCharToMultiByte(CP_ACP, 0, wide, -1, item, sizeof item, nullptr, nullptr);
      items += (i ? "|" : "") + escaped(item);
    }
    line += " items=" + items + " sel=" + std::to_string(SendMessageA(c, LB_GETCURSEL, 0, 0) + 1);
  }
  line += " text=" + escaped(text_of(c));
  std::printf("%s\n", line.c_str());
  return TRUE;
}

struct FindChild {
  std::string text;
  HWND found = nullptr;
};

BOOL CALLBACK child_by_text(HWND c, LPARAM p) {
  FindChild* f = reinterpret_cast<FindChild*>(p);
  if (text_of(c) == f->text || (f->text.empty() && _stricmp(class_of(c).c_str(), "ListBox") == 0)) {
    f->found = c;
    return FALSE;
  }
  return TRUE;
}

HWND child(HWND w, const std::string& text) {
  FindChild f{text};
  EnumChildWindows(w, child_by_text, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

void print_window(HWND w) {
  RECT r, client;
  GetWindowRect(w, &r);
  GetClientRect(w, &client);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  const LONG style = GetWindowLongA(w, GWL_STYLE), ex = GetWindowLongA(w, GWL_EXSTYLE);
  HWND owner = GetWindow(w, GW_OWNER);
  std::printf("window rect=%s client=%ld,%ld,%ld,%ld caption=%d sysmenu=%d thickframe=%d maxbox=%d minbox=%d "
              "topmost=%d owner_enabled=%d visible=%d iconic=%d zoomed=%d text=%s\n",
              rect_text(r).c_str(), origin.x, origin.y, client.right, client.bottom,
              (style & WS_CAPTION) == WS_CAPTION, (style & WS_SYSMENU) != 0, (style & WS_THICKFRAME) != 0,
              (style & WS_MAXIMIZEBOX) != 0, (style & WS_MINIMIZEBOX) != 0, (ex & WS_EX_TOPMOST) != 0,
              owner ? (IsWindowEnabled(owner) ? 1 : 0) : -1, IsWindowVisible(w) ? 1 : 0, IsIconic(w) ? 1 : 0,
              IsZoomed(w) ? 1 : 0, escaped(text_of(w)).c_str());
  std::fflush(stdout);
}

int key_code(const std::string& name) {
  static const struct { const char* name; int vk; } keys[] = {
      {"ENTER", VK_RETURN}, {"ESC", VK_ESCAPE}, {"DOWN", VK_DOWN}, {"UP", VK_UP}, {"TAB", VK_TAB},
      {"SPACE", VK_SPACE}, {"F1", VK_F1}, {"HOME", VK_HOME}, {"END", VK_END}};
  for (const auto& k : keys)
    if (name == k.name) return k.vk;
  return name.size() == 1 ? name[0] : 0;
}

// Acts as the user on window w; false when the action's target is missing.
bool act(HWND w, const std::string& what, const std::string& arg) {
  if (what == "click") {
    HWND b = child(w, arg);
    if (!b) return false;
    PostMessageA(b, BM_CLICK, 0, 0);
  } else if (what == "key") {
    const int vk = key_code(arg);
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &gi);
    HWND target = gi.hwndFocus ? gi.hwndFocus : w;
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(vk, 0)) << 16;
    PostMessageA(target, WM_KEYDOWN, vk, 1 | scan);
    PostMessageA(target, WM_KEYUP, vk, 1 | scan | (3L << 30));
  } else if (what == "dblclick") {
    HWND list = child(w, "");
    if (!list) return false;
    const int item = std::atoi(arg.c_str()) - 1;
    const int h = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    const LPARAM at = MAKELPARAM(4, (item - top) * h + h / 2);
    PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(list, WM_LBUTTONUP, 0, at);
  } else if (what == "close") {
    PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (what == "minimize" || what == "maximize" || what == "restore") {
    const WPARAM command = what == "minimize" ? SC_MINIMIZE : what == "maximize" ? SC_MAXIMIZE : SC_RESTORE;
    PostMessageA(w, WM_SYSCOMMAND, command, 0);
    // Until the program has drawn the new state (or a while has passed: the
    // test then finds the state it did draw).
    for (const ULONGLONG until = GetTickCount64() + 10000; GetTickCount64() < until; Sleep(50)) {
      const bool iconic = IsIconic(w), zoomed = IsZoomed(w);
      if (what == "minimize" ? iconic : what == "maximize" ? zoomed : !iconic && !zoomed) break;
    }
    Sleep(300);  // and put it in its place
  } else if (what == "show") {
    print_window(w);
    EnumChildWindows(w, print_child, 0);
    std::fflush(stdout);
  } else if (what == "move") {
    const size_t comma = arg.find(',');
    if (comma == std::string::npos) return false;
    SetWindowPos(w, nullptr, std::atoi(arg.c_str()), std::atoi(arg.c_str() + comma + 1), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (what == "drag") {
    // arg: TEXT:DX,DY
    const size_t colon = arg.rfind(':');
    if (colon == std::string::npos) return false;
    HWND c = child(w, arg.substr(0, colon));
    if (!c) return false;
    RECT r;
    GetWindowRect(c, &r);
    const int dx = std::atoi(arg.c_str() + colon + 1), dy = std::atoi(arg.c_str() + arg.find(',', colon) + 1);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Sleep(100);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    SendInput(1, &in, sizeof in);
    // The mouse moves once the program's window follows it (its thread is
    // in the system's move loop), however long the program takes to get there.
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    const DWORD thread = GetWindowThreadProcessId(w, nullptr);
    for (const ULONGLONG until = GetTickCount64() + 10000; GetTickCount64() < until; Sleep(50))
      if (GetGUIThreadInfo(thread, &gi) && (gi.flags & GUI_INMOVESIZE)) break;
    std::printf("movesize=%d\n", (gi.flags & GUI_INMOVESIZE) ? 1 : 0);
    for (int step = 1; step <= 4; ++step) {
      SetCursorPos((r.left + r.right) / 2 + dx * step / 4, (r.top + r.bottom) / 2 + dy * step / 4);
      in.mi.dwFlags = MOUSEEVENTF_MOVE;
      in.mi.dx = in.mi.dy = 0;
      SendInput(1, &in, sizeof in);
      Sleep(100);
    }
    in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof in);
    Sleep(400);
  } else if (what == "caps") {
    // The Caps Lock key on the keyboard, as the system delivers it to the
    // window in front.
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_CAPITAL;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SetForegroundWindow(w);
    SendInput(2, in, sizeof(INPUT));
  } else if (what == "sleep") {
    Sleep(static_cast<DWORD>(std::atoi(arg.c_str())));
  } else {
    return false;
  }
  Sleep(100);  // one action at a time, as a user's come
  return true;
}

int gui(int wait_ms, const std::string& title, const std::string& child_text, int argc, char** argv) {
  Wanted want{title, child_text};
  // Looking through the windows takes time of its own: the limit is the clock's.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(wait_ms);
  for (;;) {
    EnumWindows(find_toolkit_window, reinterpret_cast<LPARAM>(&want));
    if (want.found || GetTickCount64() >= until) break;
    Sleep(50);
  }
  if (!want.found) {
    std::printf("none\n");
    return 1;
  }
  HWND w = want.found;
  Sleep(200);  // the window shows its controls as it appears
  print_window(w);
  EnumChildWindows(w, print_child, 0);
  RECT work;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  std::printf("desktop screen=%d,%d work=%s\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
              rect_text(work).c_str());
  std::fflush(stdout);
  for (int i = 0; i < argc;) {
    const std::string what = argv[i++];
    const bool bare = what == "close" || what == "minimize" || what == "maximize" || what == "restore" ||
                      what == "show" || what == "caps";
    const std::string arg = bare || i >= argc ? "" : argv[i++];
    if (!act(w, what, arg)) {
      std::printf("cannot %s %s\n", what.c_str(), arg.c_str());
      return 1;
    }
  }
  return 0;
}

HWND clip_owner() {
  return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
}

UINT clip_format(const std::string& name) {
  if (name == "CF_TEXT") return CF_TEXT;
  if (name == "CF_UNICODETEXT") return CF_UNICODETEXT;
  return RegisterClipboardFormatA(name.c_str());
}

int clip(int argc, char** argv) {
  const std::string what = argc > 0 ? argv[0] : "";
  if (!OpenClipboard(clip_owner())) {
    std::printf("busy\n");
    return 1;
  }
  int code = 0;
  if (what == "get" && argc == 2) {
    HANDLE h = GetClipboardData(clip_format(argv[1]));
    const char* p = h ? static_cast<const char*>(GlobalLock(h)) : nullptr;
    if (!p) {
      std::printf("none\n");
    } else {
      // Up to the zero that ends a text.
      std::printf("data=%s\n", escaped(std::string(p, strnlen(p, GlobalSize(h)))).c_str());
      GlobalUnlock(h);
    }
  } else if (what == "put" && argc >= 3 && argc % 2 == 1) {
    EmptyClipboard();
    for (int i = 1; i + 1 < argc; i += 2) {
      const size_t n = std::strlen(argv[i + 1]) + 1;
      HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
      std::memcpy(GlobalLock(mem), argv[i + 1], n);
      GlobalUnlock(mem);
      if (!SetClipboardData(clip_format(argv[i]), mem)) code = 1;
    }
  } else if (what == "formats") {
    for (UINT id = EnumClipboardFormats(0); id; id = EnumClipboardFormats(id)) {
      char name[256] = "";
      if (GetClipboardFormatNameA(id, name, sizeof name) > 0) std::printf("format %s\n", name);
      else std::printf("format #%u\n", id);
    }
  } else if (what == "hold" && argc == 2) {
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::atoi(argv[1])));
  } else {
    code = 2;
  }
  CloseClipboard();
  return code;
}

// Stays until the session ends, a program of the desktop as a user's session
// always has some: the layer ends its desktop process, and with it the
// clipboard's content, whenever the last such program ends.
BOOL CALLBACK any_window(HWND, LPARAM) { return TRUE; }

int keep() {
  EnumWindows(any_window, 0);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "child" && argc == 5) return child(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "box" && (argc == 3 || argc == 4)) return box(std::atoi(argv[2]), argc == 4 ? argv[3] : nullptr);
  if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
  if (mode == "keep" && argc == 2) return keep();
  if (mode == "gui" && argc >= 5) return gui(std::atoi(argv[2]), argv[3], argv[4], argc - 5, argv + 5);
  if (mode == "clip") return clip(argc - 2, argv + 2);
  if (mode == "open" && argc == 3) {
    std::printf("%lu\n", open_error(argv[2]));
    return 0;
  }
  std::fprintf(stderr,
               "usage: probe child OUT CONTROL CODE | box WAIT_MS [CONTROL] | open FILE | exit CODE | keep |\n"
               "       gui WAIT_MS TITLE CHILD [ACTION...] | clip get|put|formats|hold ...\n");
  return 2;
}
