// POSIX backend of the interrupt service: SIGINT and SIGTERM are blocked in
// every thread and taken with sigwait on a thread of their own; the main
// thread is stopped with a signal of its own (SIGUSR1) whose handler parks it.
#include "platform/os/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace xr::interrupt {

namespace {

pthread_t g_main_thread;
Hooks g_hooks;
constexpr int kParkSignal = SIGUSR1;

// Runs on the main thread when the interrupt thread signals it: either the
// main thread stops here for good (so it runs nothing after the abort), or it
// goes on and finishes the abort itself.
extern "C" void on_park_signal(int) {
    if (g_hooks.park_main())
        for (;;) ::pause();
}

void* interrupt_thread(void*) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    for (;;) {
        int sig = 0;
        if (::sigwait(&set, &sig) == 0 && g_hooks.start_abort()) break;
    }
    ::pthread_kill(g_main_thread, kParkSignal);
    for (;;) {
        if (g_hooks.poll_abort()) {
            for (;;) ::pause();  // the main thread ends the process
        }
        timespec ts{0, 1000000};
        ::nanosleep(&ts, nullptr);
    }
}

}  // namespace

bool install(const Hooks& hooks) {
    if (!hooks.start_abort || !hooks.park_main || !hooks.poll_abort) return false;
    g_hooks = hooks;
    g_main_thread = ::pthread_self();
    struct sigaction sa {};
    sa.sa_handler = on_park_signal;
    sigfillset(&sa.sa_mask);
    if (::sigaction(kParkSignal, &sa, nullptr) != 0) return false;
    // Block the interrupt signals here; the new thread inherits the mask and
    // takes them with sigwait, so no handler ever runs inside the program.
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

void end_process_now(int code) { ::_exit(code); }

}  // namespace xr::interrupt
