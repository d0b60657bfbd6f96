// Win32 backend of the os service: paths, drives, volumes, listings, file
// deletion and copies, links, files by handle. Paths are the system's own, so
// native_path() hands them on unchanged.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/os/os.h"
#include "platform/os/wildcard.h"
#include "platform/os/io_chunk_win32.h"

namespace xr::os {
namespace {

HANDLE as_handle(FileHandle f) { return reinterpret_cast<HANDLE>(f); }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool is_wild(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

DirEntry make_entry(std::string name, DWORD attributes, FILETIME written, long long size) {
  DirEntry e;
  e.name = std::move(name);
  e.link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  e.size = folder ? 0 : size;
  FILETIME local;
  SYSTEMTIME st{};
  if (::FileTimeToLocalFileTime(&written, &local) && ::FileTimeToSystemTime(&local, &st)) {
    e.year = st.wYear;
    e.month = st.wMonth;
    e.day = st.wDay;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
  e.time = buf;
  if (attributes & FILE_ATTRIBUTE_READONLY) e.attributes += 'R';
  if (attributes & FILE_ATTRIBUTE_HIDDEN) e.attributes += 'H';
  if (attributes & FILE_ATTRIBUTE_SYSTEM) e.attributes += 'S';
  if (folder) e.attributes += 'D';
  if (attributes & FILE_ATTRIBUTE_ARCHIVE) e.attributes += 'A';
  return e;
}

long long size_of(DWORD high, DWORD low) {
  return static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low);
}

bool wanted(const DirEntry& e, int flags) {
  if (!(flags & kListHidden) && e.attributes.find('H') != std::string::npos) return false;
  if (!(flags & kListSystem) && e.attributes.find('S') != std::string::npos) return false;
  if (!(flags & kListFolders) && e.is_folder()) return false;
  return true;
}

std::string name_part(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const size_t cut = trimmed.find_last_of("\\/:");
  return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

}  // namespace

std::string native_path(std::string_view path) { return std::string(path); }

bool slash_separates() { return false; }

std::string full_path(std::string_view path) {
  const std::string p(path);
  if (p.empty()) return {};
  const DWORD need = ::GetFullPathNameA(p.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::string buf(need, '\0');
  const DWORD n = ::GetFullPathNameA(p.c_str(), need, buf.data(), nullptr);
  if (n == 0 || n >= need) return {};
  buf.resize(n);
  return buf;
}

std::optional<std::string> short_path(const std::string& path) {
  if (path.empty() || ::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  char buf[MAX_PATH];
  const DWORD n = ::GetShortPathNameA(path.c_str(), buf, sizeof buf);
  // A path whose short form does not fit in the classic limit has none.
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

char current_drive() {
  const std::string here = current_folder();
  return here.size() >= 2 && here[1] == ':' ? upper(here[0]) : 'C';
}

bool set_current_drive(char letter) {
  const char root[] = {upper(letter), ':', '\0'};
  return ::SetCurrentDirectoryA(root);
}

long long free_space(const std::string& path) {
  ULARGE_INTEGER available{};
  if (path.empty() || !::GetDiskFreeSpaceExA(path.c_str(), &available, nullptr, nullptr)) return -1;
  return static_cast<long long>(available.QuadPart);
}

std::optional<std::uint32_t> volume_serial(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char root[MAX_PATH + 1];
  if (!::GetVolumePathNameA(path.c_str(), root, sizeof root)) return std::nullopt;
  DWORD serial = 0;
  if (!::GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
  return static_cast<std::uint32_t>(serial);
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  return xr::listing_match(pattern, name, true);  // names compare as the system's lookups do
}

std::vector<DirEntry> list_folder(const std::string& pattern, int flags) {
  std::vector<DirEntry> out;
  if (pattern.empty()) return out;
  const size_t cut = pattern.find_last_of("\\/:");
  const std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (mask.empty()) return out;
  if (!is_wild(mask)) {
    if (auto e = entry_of(pattern); e && wanted(*e, flags)) out.push_back(std::move(*e));
    return out;
  }
  WIN32_FIND_DATAA fd;
  HANDLE h = ::FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    DirEntry e = make_entry(fd.cFileName, fd.dwFileAttributes, fd.ftLastWriteTime,
                            size_of(fd.nFileSizeHigh, fd.nFileSizeLow));
    if (wanted(e, flags)) out.push_back(std::move(e));
  } while (::FindNextFileA(h, &fd));
  ::FindClose(h);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::optional<DirEntry> entry_of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (path.empty() || !::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
  DirEntry e = make_entry(name_part(path), d.dwFileAttributes, d.ftLastWriteTime,
                          size_of(d.nFileSizeHigh, d.nFileSizeLow));
  if (e.link && !e.is_folder()) {
    // A link to a file shows its target's size, as a listing of it does.
    HANDLE h = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER size;
    if (h != INVALID_HANDLE_VALUE) {
      if (::GetFileSizeEx(h, &size)) e.size = size.QuadPart;
      ::CloseHandle(h);
    }
  }
  return e;
}

bool delete_file(const std::string& path) { return !path.empty() && ::DeleteFileA(path.c_str()); }

bool remove_folder(const std::string& path) { return !path.empty() && ::RemoveDirectoryA(path.c_str()); }

bool copy_new_file(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  if (::CopyFileA(source.c_str(), target.c_str(), TRUE)) return true;
  // A target that was there before is never touched; one this copy began is
  // not left half-written.
  if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)
    ::DeleteFileA(target.c_str());
  return false;
}

bool replace_file(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

namespace {

// The symbolic-link form of a reparse point's data, as the file system
// control call returns it.
struct LinkReparseData {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset, substitute_length;
  WORD print_offset, print_length;
  DWORD flags;
  WCHAR path[1];
};

}  // namespace

std::optional<std::string> read_link(const std::string& path) {
  HANDLE h = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<char> buf(16 * 1024);
  DWORD got = 0;
  const bool ok = ::DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buf.data(),
                                    static_cast<DWORD>(buf.size()), &got, nullptr);
  ::CloseHandle(h);
  if (!ok || got < offsetof(LinkReparseData, path)) return std::nullopt;
  const auto* r = reinterpret_cast<const LinkReparseData*>(buf.data());
  if (r->tag != IO_REPARSE_TAG_SYMLINK) return std::nullopt;
  const size_t end = offsetof(LinkReparseData, path) + r->print_offset + r->print_length;
  if (end > got) return std::nullopt;
  const WCHAR* text = r->path + r->print_offset / sizeof(WCHAR);
  const int chars = r->print_length / sizeof(WCHAR);
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, chars, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, chars, out.data(), n, nullptr, nullptr);
  return out;
}

bool make_link(const std::string& text, const std::string& path) {
  if (path.empty()) return false;
  // A link to a folder is made as a folder link; the text is taken from the
  // link's own folder, as the system resolves it.
  std::string target = text;
  const size_t cut = path.find_last_of("\\/");
  if (!(text.size() > 1 && text[1] == ':') && !(text.size() > 0 && text[0] == '\\') && cut != std::string::npos)
    target = path.substr(0, cut + 1) + text;
  const DWORD kind = is_folder(target) ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
  constexpr DWORD kUnprivileged = 0x2;  // allowed without the privilege where the system permits it
  return ::CreateSymbolicLinkA(path.c_str(), text.c_str(), kind | kUnprivileged) ||
         ::CreateSymbolicLinkA(path.c_str(), text.c_str(), kind);
}

FileHandle open_file(const std::string& path, Access access, bool exclusive) {
  if (path.empty()) return -1;
  const DWORD want = access == Access::Read ? GENERIC_READ
                     : access == Access::Write ? GENERIC_WRITE
                                               : GENERIC_READ | GENERIC_WRITE;
  // Exclusive: no sharing, so the open fails while anyone else has the file
  // open, and nobody else opens it while we hold it.
  const DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE h = ::CreateFileA(path.c_str(), want, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  return reinterpret_cast<FileHandle>(h);
}

FileHandle create_file(const std::string& path) {
  if (path.empty()) return -1;
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  return reinterpret_cast<FileHandle>(h);
}

long long read_bytes(FileHandle file, void* buffer, std::size_t size) {
  if (file < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const size_t left = size - done;
    const DWORD chunk = win32::io_chunk(left);
    DWORD got = 0;
    if (!::ReadFile(as_handle(file), static_cast<char*>(buffer) + done, chunk, &got, nullptr))
      return done ? static_cast<long long>(done) : -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<long long>(done);
}

long long write_bytes(FileHandle file, const void* buffer, std::size_t size) {
  if (file < 0) return -1;
  size_t done = 0;
  while (done < size) {
    const size_t left = size - done;
    const DWORD chunk = win32::io_chunk(left);
    DWORD put = 0;
    if (!::WriteFile(as_handle(file), static_cast<const char*>(buffer) + done, chunk, &put, nullptr) || put == 0)
      return done ? static_cast<long long>(done) : -1;
    done += put;
  }
  return static_cast<long long>(done);
}

long long seek_file(FileHandle file, long long offset, Whence whence) {
  if (file < 0) return -1;
  const DWORD method = whence == Whence::Start ? FILE_BEGIN : whence == Whence::Current ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER to, now;
  to.QuadPart = offset;
  if (!::SetFilePointerEx(as_handle(file), to, &now, method)) return -1;
  return now.QuadPart;
}

bool close_file(FileHandle file) { return file >= 0 && ::CloseHandle(as_handle(file)); }

}  // namespace xr::os
