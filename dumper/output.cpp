#include "dumper/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace binspy {

Output& out() {
    static Output instance;
    return instance;
}

// Writes buffer_[*done, end) and advances *done after every partial write, so
// that a writer stopped in the middle leaves an exact record of what is out.
static void write_all(int fd, const char* buffer, volatile std::size_t* done, std::size_t end) {
    while (*done < end) {
        ssize_t w = ::write(fd, buffer + *done, end - *done);
        if (w < 0) {
            if (errno == EINTR) continue;
            *done = end;  // a closed pipe or full disk: nothing sensible left to do with the text
            return;
        }
        *done = *done + static_cast<std::size_t>(w);
    }
}

void Output::drain() {
    if (used_ == 0) return;
    if (capture_) capture_->append(buffer_, used_);
    else write_all(fd_, buffer_, &written_, used_);
    written_ = 0;
    used_ = 0;
}

void Output::flush() { drain(); }

void Output::emergency_flush() {
    std::size_t end = used_ <= kBufferSize ? used_ : kBufferSize;
    std::size_t from = written_ <= end ? written_ : end;
    if (!capture_) write_all(fd_, buffer_, &from, end);
    written_ = 0;
    used_ = 0;
}

void Output::write(std::string_view text) {
    while (!text.empty()) {
        if (used_ == kBufferSize) drain();
        std::size_t n = std::min(text.size(), kBufferSize - used_);
        std::memcpy(buffer_ + used_, text.data(), n);
        used_ += n;
        text.remove_prefix(n);
    }
}

void Output::vprint(const char* fmt, va_list ap) {
    va_list again;
    va_copy(again, ap);
    std::size_t room = kBufferSize - used_;
    int n = std::vsnprintf(buffer_ + used_, room, fmt, ap);
    if (n < 0) { va_end(again); return; }
    if (static_cast<std::size_t>(n) < room) {
        used_ += static_cast<std::size_t>(n);
    } else if (static_cast<std::size_t>(n) < kBufferSize) {
        drain();
        used_ = static_cast<std::size_t>(std::vsnprintf(buffer_, kBufferSize, fmt, again));
    } else {
        // A line longer than the whole buffer (a huge name): format it on the heap.
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        write({big.data(), static_cast<std::size_t>(n)});
    }
    va_end(again);
}

void Output::print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprint(fmt, ap);
    va_end(ap);
}

}  // namespace binspy
