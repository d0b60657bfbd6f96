// Win32 backend of the interrupt service: a console control handler, which
// the system runs on a thread of its own for each Ctrl+C, Ctrl+Break, close,
// logoff or shutdown. It suspends the main thread through a duplicate of its
// handle taken at installation, then either keeps it suspended for good or,
// when the main thread was inside a write, lets it go on to finish the abort.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/os/interrupt.h"

namespace xr::interrupt {

namespace {

HANDLE g_main_thread = nullptr;
Hooks g_hooks;

BOOL WINAPI on_console_event(DWORD) {
    if (!g_hooks.start_abort()) return TRUE;  // an abort is already under way
    if (::SuspendThread(g_main_thread) != static_cast<DWORD>(-1)) {
        // SuspendThread only asks; reading the thread's context waits until
        // it has really stopped.
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        ::GetThreadContext(g_main_thread, &context);
        if (!g_hooks.park_main()) ::ResumeThread(g_main_thread);
    }
    for (;;) {
        if (g_hooks.poll_abort()) {
            for (;;) ::Sleep(INFINITE);  // the main thread ends the process
        }
        ::Sleep(1);
    }
}

}  // namespace

bool install(const Hooks& hooks) {
    if (!hooks.start_abort || !hooks.park_main || !hooks.poll_abort) return false;
    g_hooks = hooks;
    HANDLE self = ::GetCurrentProcess();
    if (!::DuplicateHandle(self, ::GetCurrentThread(), self, &g_main_thread,
                           THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
        return false;
    return ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void end_process_now(int code) {
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    for (;;) ::Sleep(INFINITE);
}

}  // namespace xr::interrupt
