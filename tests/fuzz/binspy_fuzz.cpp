// libFuzzer target: the whole dump of one mapped buffer, as the driver runs it
// for a file (file-kind tests in order under the per-file guard). The last
// byte of the input chooses the options, so one corpus reaches every dump.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>

#include "dumper/driver.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace {
struct Exited {
    int code;
};
[[noreturn]] void throw_exit(int code) { throw Exited{code}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace binspy;
    static const bool ready = [] {
        set_exit_hook(throw_exit);
        out().to_fd(::open("/dev/null", O_WRONLY));
        return true;
    }();
    (void)ready;
    reset_run_state();
    const std::uint8_t pick = size ? data[size - 1] : 0;
    DumpOptions& o = options();
    o.headers = true;
    if (pick & 0x20) {
        // Everything /ALL turns on, as the dumps of other file kinds land.
        o.archive_members = o.linker_member_1 = o.linker_member_2 = o.directives = true;
        o.disasm = o.exports = o.imports = o.debug_directory = o.codeview = o.codeview_all = true;
        o.line_numbers = o.pdata = o.relocations = o.resource_headers = o.resource_data = true;
        o.symbols = o.symbol_aux = o.wceload = o.security = true;
        o.load_config = o.tls = o.clr_header = o.dependents = true;
    }
    // The brief CodeView form (/DEBUG:CV) where the full one is not on.
    if ((pick & 0x60) == 0x40) o.debug_directory = o.codeview = true;
    static constexpr int kUnits[] = {0, 1, 2, 4};
    o.raw_data_unit = kUnits[pick & 3];
    o.guids = pick & 4;
    o.comments = pick & 8;
    if (pick & 0x10) o.section_filter = {".text"};

    FileEntry e;
    e.path = "fuzz.bin";
    e.size = size;
    e.view = ByteView(data, size);
    try {
        dump_entry(e);
    } catch (const Exited&) {
        // a fatal message (out of memory) ended the "run"
    }
    out().flush();
    return 0;
}
