// The console interrupt (Ctrl+C, or a request to terminate): the operating
// system's part only. The interrupt is taken on a thread of its own, never
// inside the program's code; what an interrupt means (which text still goes
// out, who ends the process) is the program's, given as hooks. One backend
// per system (the _posix and _win32 files beside it).
#pragma once

namespace xr::interrupt {

struct Hooks {
    // On the interrupt thread, for each interrupt: true when this one starts
    // the abort; false ignores it (an abort is already under way).
    bool (*start_abort)() = nullptr;
    // On the main thread, from the signal sent to it once the abort started:
    // true parks the main thread for good (it runs no more program code);
    // false lets it go on (it was inside a write and finishes the abort).
    // Must be async-signal-safe.
    bool (*park_main)() = nullptr;
    // On the interrupt thread, repeatedly after the main thread was signalled
    // (about every millisecond) until it returns true; it may end the process
    // itself. True means the main thread ends the process: the interrupt
    // thread then only waits.
    bool (*poll_abort)() = nullptr;
};

// Starts the interrupt thread with these hooks. Must be called on the main
// thread before any other thread exists. False when the thread or the signal
// set-up cannot be made.
bool install(const Hooks& hooks);

// Ends the process at once with this exit code: no exit handlers, no
// flushing of C streams. Safe from a signal handler and from any thread.
[[noreturn]] void end_process_now(int code);

}  // namespace xr::interrupt
