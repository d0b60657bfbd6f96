// The dumper's one text stream. Every dump prints through print() with the
// printf-style format of its line; text is collected in a large buffer and
// written to the sink (standard output, or a string in tests) when the buffer
// fills, at flush() and at exit.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Formats are checked against the printf family actually used: on Windows the
// C++ runtime's own (which knows %hh and %ll), not the system library's.
#ifdef __MINGW_PRINTF_FORMAT
#define BINSPY_PRINTF(fmt, args) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, args)))
#else
#define BINSPY_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

namespace binspy {

class Output {
public:
    static constexpr std::size_t kBufferSize = 1 << 16;

    void print(const char* fmt, ...) BINSPY_PRINTF(2, 3);
    void vprint(const char* fmt, va_list ap);
    void write(std::string_view text);
    void put(char c) {
        if (used_ == kBufferSize) drain();
        buffer_[used_++] = c;
    }
    void flush();

    // Whether the text so far ends with a complete line (or is empty): a
    // message must not be glued to the end of a line that was half printed.
    bool at_line_start() const { return used_ ? buffer_[used_ - 1] == '\n' : last_ == '\n'; }

    // Sends all further text to a string instead of a file descriptor (tests).
    void capture(std::string* into) { flush(); capture_ = into; last_ = '\n'; }
    void to_fd(int fd) { flush(); capture_ = nullptr; fd_ = fd; write_failed_ = false; last_ = '\n'; }

    // True once a write to the file descriptor failed (a full disk, a closed
    // output): text was lost, so the run cannot end as a success.
    bool write_failed() const { return write_failed_; }

    // Writes whatever the buffer holds without touching any other state; safe to
    // call from the interrupt path once the main thread is stopped.
    void emergency_flush();

    // The console interrupt, between the interrupt thread and the main thread:
    // request_abort() (interrupt thread; false when an abort is under way),
    // then the park signal on the main thread, whose handler parks the main
    // thread for good when park_requested() says so; otherwise the main thread
    // was writing and finishes the abort itself when that write returns
    // (main_finishes_abort() tells). finish_abort_if_parked() (interrupt
    // thread) writes the buffer and the abort line and ends the process.
    static bool request_abort();
    static bool park_requested();
    bool main_finishes_abort() const;
    void finish_abort_if_parked();

private:
    void drain();
    void write_out(std::size_t end);
    char buffer_[kBufferSize];
    std::size_t used_ = 0;
    volatile std::size_t written_ = 0;  // bytes of buffer_ already written by drain()
    int fd_ = 1;
    std::string* capture_ = nullptr;
    char last_ = '\n';  // the last character handed on by drain()
    bool write_failed_ = false;
};

// The program-wide writer.
Output& out();

}  // namespace binspy
