#include "dumper/output.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <vector>

#include "dumper/messages.h"
#include "platform/os/filemap.h"
#include "platform/os/interrupt.h"

namespace binspy {

Output& out() {
    static Output instance;
    return instance;
}

// ---- console interrupt --------------------------------------------------
//
// The interrupt thread asks for the abort; the main thread is then either
// parked by a signal (when it is not writing: the interrupt thread writes the
// buffer and the abort line) or, when the signal finds it inside write(),
// finishes the abort itself as soon as that write returns. Either way the
// text already formatted comes out exactly once and the abort line is last.

namespace {
enum AbortState : int { kRunning, kRequested, kMainFinishes, kParked };
std::atomic<int> g_abort{kRunning};
volatile std::sig_atomic_t g_in_write = 0;

void write_fully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        std::ptrdiff_t w = xr::filemap::write_some(fd, p, n);
        if (w == xr::filemap::kWriteInterrupted) continue;
        if (w < 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

void write_abort_line(int fd) {
    char line[64];
    int n = std::snprintf(line, sizeof line, message_text(kMsgAborted), "BINSPY");
    if (n > 0) write_fully(fd, line, static_cast<std::size_t>(n));
}
}  // namespace

bool Output::request_abort() {
    int expected = kRunning;
    return g_abort.compare_exchange_strong(expected, kRequested);
}

bool Output::park_requested() {
    if (g_in_write) return false;  // the write returns early; the main thread finishes the abort
    int expected = kRequested;
    return g_abort.compare_exchange_strong(expected, kParked);
}

bool Output::main_finishes_abort() const { return g_abort.load() == kMainFinishes; }

void Output::finish_abort_if_parked() {
    if (g_abort.load() != kParked) return;
    emergency_flush();
    write_abort_line(fd_);
    xr::interrupt::end_process_now(1);
}

// Writes buffer_[written_, end), recording every partial write at once, so
// that a main thread stopped anywhere leaves an exact account of what is out.
void Output::write_out(std::size_t end) {
    while (written_ < end) {
        g_in_write = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::ptrdiff_t w = xr::filemap::write_some(fd_, buffer_ + written_, end - written_);
        if (w > 0) written_ = written_ + static_cast<std::size_t>(w);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        g_in_write = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        int expected = kRequested;
        if (g_abort.load() == kRequested && g_abort.compare_exchange_strong(expected, kMainFinishes)) {
            write_fully(fd_, buffer_ + written_, used_ - written_);
            write_abort_line(fd_);
            xr::interrupt::end_process_now(1);
        }
        if (w == xr::filemap::kWriteFailed) {
            written_ = end;  // a closed pipe or full disk: nothing sensible left to do with the text
            write_failed_ = true;
            return;
        }
    }
}

void Output::drain() {
    if (used_ == 0) return;
    last_ = buffer_[used_ - 1];
    if (capture_) capture_->append(buffer_, used_);
    else write_out(used_);
    // used_ first: a main thread parked between the two stores must not make
    // the interrupt thread write the buffer a second time.
    used_ = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    written_ = 0;
}

void Output::flush() { drain(); }

void Output::emergency_flush() {
    std::size_t end = used_ <= kBufferSize ? used_ : kBufferSize;
    std::size_t from = written_ <= end ? written_ : end;
    if (!capture_) write_fully(fd_, buffer_ + from, end - from);
    used_ = 0;
    written_ = 0;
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
