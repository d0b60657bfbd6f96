// POSIX backend of the filemap service.
#include "platform/os/filemap.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace xr::filemap {

namespace {

// Windows error numbers and the errno whose text stands for them. The first
// row with a given errno is also the number that errno turns into.
struct ErrorRow {
    std::uint32_t number;
    int errno_value;
};
constexpr ErrorRow kErrors[] = {
    {kErrFileNotFound, ENOENT}, {kErrPathNotFound, ENOTDIR}, {4, EMFILE},
    {kErrAccessDenied, EACCES}, {kErrAccessDenied, EPERM},   {kErrAccessDenied, EISDIR},
    {6, EBADF},                 {8, ENOMEM},                 {kErrOutOfMemory, ENOMEM},
    {21, EAGAIN},               {31, EIO},                   {32, EBUSY},
    {87, EINVAL},               {112, ENOSPC},               {206, ENAMETOOLONG},
    {1006, EINVAL},             {1450, ENFILE},
};

std::uint32_t number_of_errno(int e) {
    if (e == ENOMEM) return kErrOutOfMemory;
    for (const ErrorRow& r : kErrors)
        if (r.errno_value == e) return r.number;
    return 31;  // a general failure: the system gave a reason we have no number for
}

// ENOENT means "path not found" when the folder part itself is missing.
std::uint32_t not_found_number(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return kErrFileNotFound;
    struct stat st;
    std::string dir = path.substr(0, slash);
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kErrPathNotFound;
    return kErrFileNotFound;
}

}  // namespace

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::FILE* open_regular_file(const std::string& path) {
    // Not blocking: opening a pipe for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "r");
    if (!f) ::close(fd);
    return f;
}

std::uint32_t list_matches(const std::string& dir, const std::string& pattern,
                           std::vector<DirEntry>& found) {
    found.clear();
    std::string folder = dir.empty() ? std::string(".") : dir;
    auto fill = [&](const std::string& name) {
        std::string full = dir + name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0) return;
        found.push_back({name, static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)});
    };
    if (pattern.empty()) return 0;
    if (!has_wildcards(pattern)) {
        if (pattern != "." && pattern != "..") fill(pattern);
        return 0;
    }
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;  // a missing folder simply has no matches
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (wildcard_match(pattern, name)) names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) fill(name);
    return 0;
}

namespace {

// Reading a mapped page whose file bytes are gone (the file was truncated
// after mapping) raises SIGBUS, which would end the process with the output
// still in its buffer. The handler answers such a read with a page of zeros
// in place and marks the mapping; faults outside our mappings keep their
// default action. Slots are plain atomics so the handler can read them.
struct GuardSlot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> shrank{false};
};
constexpr std::size_t kGuardSlots = 16;
GuardSlot g_slots[kGuardSlots];
std::atomic<std::uintptr_t> g_page_size{4096};  // read once outside the handler

GuardSlot* slot_of(const void* data) {
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    for (GuardSlot& s : g_slots)
        if (s.start.load() == at && at != 0) return &s;
    return nullptr;
}

void on_bus_error(int sig, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardSlot& s : g_slots) {
        if (at < s.start.load() || at >= s.end.load()) continue;
        const std::uintptr_t page = g_page_size.load();
        void* p = ::mmap(reinterpret_cast<void*>(at & ~(page - 1)), page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p != MAP_FAILED) {
            s.shrank.store(true);
            return;  // the read is tried again and finds zeros
        }
        break;
    }
    ::signal(sig, SIG_DFL);  // not ours, or no page to put there: fault as usual
}

void install_bus_guard() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_page_size.store(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)));
        struct sigaction sa {};
        sa.sa_sigaction = on_bus_error;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, nullptr);
    });
}

void guard_mapping(const void* data, std::uint64_t size) {
    install_bus_guard();
    for (GuardSlot& s : g_slots) {
        if (s.start.load() != 0) continue;
        s.shrank.store(false);
        s.end.store(reinterpret_cast<std::uintptr_t>(data) + size);
        s.start.store(reinterpret_cast<std::uintptr_t>(data));
        return;
    }
    // More mappings at once than slots: this one keeps the default action.
}

void unguard_mapping(const void* data) {
    if (GuardSlot* s = slot_of(data)) {
        s->start.store(0);
        s->end.store(0);
        s->shrank.store(false);
    }
}

}  // namespace

std::uint32_t map_file(const std::string& path, Mapping& m) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? not_found_number(path) : number_of_errno(errno);
    m.fd = fd;
    struct stat st;
    if (::fstat(fd, &st) != 0) return number_of_errno(errno);
    if (S_ISDIR(st.st_mode)) return kErrAccessDenied;  // as opening a folder for reading fails there
    if (st.st_size == 0) return kErrFileInvalid;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return number_of_errno(errno);
    ::madvise(p, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
    guard_mapping(p, static_cast<std::uint64_t>(st.st_size));
    m.data = static_cast<const std::uint8_t*>(p);
    m.size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

std::uint32_t unmap_file(Mapping& m) {
    if (m.data) {
        unguard_mapping(m.data);
        if (::munmap(const_cast<std::uint8_t*>(m.data), static_cast<std::size_t>(m.size)) != 0)
            return number_of_errno(errno);
        m.data = nullptr;
        m.size = 0;
    }
    if (m.fd >= 0) {
        if (::close(static_cast<int>(m.fd)) != 0) return number_of_errno(errno);
        m.fd = -1;
    }
    return 0;
}

bool mapping_shrank(const Mapping& m) {
    const GuardSlot* s = m.data ? slot_of(m.data) : nullptr;
    return s && s->shrank.load();
}

bool error_text(std::uint32_t number, std::string& text) {
    for (const ErrorRow& r : kErrors) {
        if (r.number == number) {
            text = std::strerror(r.errno_value);
            return true;
        }
    }
    return false;
}

void release_mapped_pages(const std::uint8_t* data, std::uint64_t size) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    // Only whole pages inside the range; a private read-only file mapping
    // refills dropped pages from the file.
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

std::ptrdiff_t write_some(int fd, const void* data, std::size_t size) {
    ssize_t w = ::write(fd, data, size);
    if (w >= 0) return static_cast<std::ptrdiff_t>(w);
    return errno == EINTR ? kWriteInterrupted : kWriteFailed;
}

}  // namespace xr::filemap
