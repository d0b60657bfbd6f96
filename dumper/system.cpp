// The dumper's side of its system services: what the console interrupt means
// for the output (the protocol itself is in Output), and giving back pages of
// a mapped file as a dump moves on.
#include "dumper/system.h"

#include "dumper/output.h"
#include "dumper/view.h"
#include "platform/os/interrupt.h"

namespace binspy {

void release_mapped_pages(const std::uint8_t* data, std::uint64_t size) {
    xr::filemap::release_mapped_pages(data, size);
}

}  // namespace binspy

namespace binspy::sys {

namespace {

// The interrupt thread, after the main thread was signalled: writes the
// buffer and the abort line and ends the process once the main thread is
// parked; true when the main thread was writing and ends the process itself.
bool poll_abort() {
    out().finish_abort_if_parked();  // returns only while the main thread is not parked
    return out().main_finishes_abort();
}

}  // namespace

bool install_interrupt_handler() {
    xr::interrupt::Hooks hooks;
    hooks.start_abort = &Output::request_abort;
    hooks.park_main = &Output::park_requested;
    hooks.poll_abort = &poll_abort;
    return xr::interrupt::install(hooks);
}

}  // namespace binspy::sys
