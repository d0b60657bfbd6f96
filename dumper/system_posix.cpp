// POSIX backend of the dumper's system services.
#include "dumper/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dumper/messages.h"
#include "dumper/output.h"

namespace binspy::sys {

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

bool has_wildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool wildcard_match(const std::string& pattern, const std::string& name) {
    // Iterative match with one back-tracking point for the last '*'.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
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
    m.data = static_cast<const std::uint8_t*>(p);
    m.size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

std::uint32_t unmap_file(Mapping& m) {
    if (m.data) {
        if (::munmap(const_cast<std::uint8_t*>(m.data), static_cast<std::size_t>(m.size)) != 0)
            return number_of_errno(errno);
        m.data = nullptr;
        m.size = 0;
    }
    if (m.fd >= 0) {
        if (::close(m.fd) != 0) return number_of_errno(errno);
        m.fd = -1;
    }
    return 0;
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

}  // namespace binspy::sys

namespace binspy {

void release_mapped_pages(const std::uint8_t* data, std::uint64_t size) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    // Only whole pages inside the range; a private read-only file mapping
    // refills dropped pages from the file.
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace binspy

namespace binspy::sys {

// ---- console interrupt ------------------------------------------------------

namespace {

pthread_t g_main_thread;
constexpr int kParkSignal = SIGUSR1;

// Runs on the main thread when the interrupt thread signals it: either the
// main thread stops here for good (so it prints nothing after the abort
// line), or it was inside a write and finishes the abort itself.
extern "C" void on_park_signal(int) {
    if (Output::park_requested())
        for (;;) ::pause();
}

void* interrupt_thread(void*) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) == 0 && Output::request_abort()) break;
    }
    ::pthread_kill(g_main_thread, kParkSignal);
    for (;;) {
        out().finish_abort_if_parked();  // returns only while the main thread is not parked
        if (out().main_finishes_abort()) {
            for (;;) ::pause();  // the main thread ends the process
        }
        timespec ts{0, 1000000};
        ::nanosleep(&ts, nullptr);
    }
}

}  // namespace

bool install_interrupt_handler() {
    g_main_thread = ::pthread_self();
    struct sigaction sa {};
    sa.sa_handler = on_park_signal;
    sigfillset(&sa.sa_mask);
    if (::sigaction(kParkSignal, &sa, nullptr) != 0) return false;
    // Block the interrupt signals here; the new thread inherits the mask and
    // takes them with sigwait, so no handler ever runs inside a dump.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    pthread_t t;
    if (::pthread_create(&t, nullptr, interrupt_thread, nullptr) != 0) return false;
    ::pthread_detach(t);
    return true;
}

}  // namespace binspy::sys
