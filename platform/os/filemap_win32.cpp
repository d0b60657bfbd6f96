// Win32 backend of the filemap service. Error numbers are the system's own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>

#include "platform/os/filemap.h"
#include "platform/os/io_chunk_win32.h"

namespace xr::filemap {

namespace {

HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::uint32_t last_error() {
    const DWORD e = ::GetLastError();
    return e == ERROR_NOT_ENOUGH_MEMORY ? kErrOutOfMemory : static_cast<std::uint32_t>(e);
}

}  // namespace

bool path_exists(const std::string& path) {
    return !path.empty() && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::FILE* open_regular_file(const std::string& path) {
    if (path.empty()) return nullptr;
    // A folder cannot be opened this way; a device, console or pipe opens
    // but is no disk file and is refused before anything reads it.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        return nullptr;
    }
    // Binary: the reader sees the line ends as they stand, as on POSIX.
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return nullptr;
    }
    std::FILE* f = ::_fdopen(fd, "rb");
    if (!f) ::_close(fd);
    return f;
}

std::uint32_t list_matches(const std::string& dir, const std::string& pattern, std::vector<DirEntry>& found) {
    found.clear();
    if (pattern.empty()) return 0;
    if (!has_wildcards(pattern) && (pattern == "." || pattern == "..")) return 0;
    const std::string full = dir + pattern;
    std::vector<DirEntry> entries;
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA(full.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;  // no match, or a missing folder: nothing to list
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        ULARGE_INTEGER t;
        t.LowPart = fd.ftLastWriteTime.dwLowDateTime;
        t.HighPart = fd.ftLastWriteTime.dwHighDateTime;
        // 100-ns steps since 1601 to seconds since 1970.
        const std::int64_t seconds = static_cast<std::int64_t>(t.QuadPart / 10000000ull) - 11644473600ll;
        entries.push_back({name, (static_cast<std::uint64_t>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow, seconds});
    } while (::FindNextFileA(h, &fd));
    ::FindClose(h);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    found = std::move(entries);
    return 0;
}

std::uint32_t map_file(const std::string& path, Mapping& m) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    m.fd = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size)) return last_error();
    // An empty file cannot be mapped: the system answers ERROR_FILE_INVALID.
    HANDLE section = ::CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!section) return last_error();
    const void* p = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    const std::uint32_t error = p ? 0 : last_error();
    ::CloseHandle(section);  // the view keeps the section alive
    if (!p) return error;
    m.data = static_cast<const std::uint8_t*>(p);
    m.size = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

std::uint32_t unmap_file(Mapping& m) {
    if (m.data) {
        if (!::UnmapViewOfFile(m.data)) return last_error();
        m.data = nullptr;
        m.size = 0;
    }
    if (m.fd >= 0) {
        if (!::CloseHandle(as_handle(m.fd))) return last_error();
        m.fd = -1;
    }
    return 0;
}

// Shared reading only: nobody can write the file while it is mapped, and the
// system refuses to cut a file that has a mapped view.
bool mapping_shrank(const Mapping&) { return false; }

void release_mapped_pages(const std::uint8_t* data, std::uint64_t size) {
    // Unlocking pages that were never locked takes them out of the working
    // set; the file mapping brings them back on the next read.
    if (size) ::VirtualUnlock(const_cast<std::uint8_t*>(data), static_cast<SIZE_T>(size));
}

bool error_text(std::uint32_t number, std::string& text) {
    char* buffer = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number,
        0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    if (n == 0 || !buffer) return false;
    text.assign(buffer, n);
    ::LocalFree(buffer);
    return true;
}

std::ptrdiff_t write_some(int fd, const void* data, std::size_t size) {
    // Standard output and error by their system handles: no text-mode
    // translation, so the bytes are the same as on every other system.
    HANDLE h = ::GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (fd != 1 && fd != 2) h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return kWriteFailed;
    const DWORD chunk = win32::io_chunk(size);
    DWORD put = 0;
    if (!::WriteFile(h, data, chunk, &put, nullptr)) return kWriteFailed;
    return static_cast<std::ptrdiff_t>(put);
}

}  // namespace xr::filemap
