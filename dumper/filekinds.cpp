// The file kinds of the COFF walk: images (MZ with a PE header) and objects.
#include "dumper/filekinds.h"

#include <algorithm>

#include "dumper/coff.h"
#include "dumper/driver.h"
#include "dumper/messages.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr std::uint16_t kObjectMachines[] = {
    0x0000, 0x014C, 0x0162, 0x0166, 0x0168, 0x0169, 0x0184, 0x01A2, 0x01A4, 0x01A6,
    0x01C0, 0x01C2, 0x01C4, 0x01F0, 0x0200, 0x0266, 0x0284, 0x0366, 0x0466, 0x8664,
    0xA641, 0xA64E, 0xAA64,
};

constexpr std::uint16_t kMz = 0x5A4D;
constexpr std::uint32_t kPeSignature = 0x00004550;
constexpr std::uint16_t kDllBit = 0x2000;

}  // namespace

int try_image(FileEntry& e) {
    const ByteView& f = e.view;
    // A file too short for the two letters is simply not an image.
    if (!f.has(0, 2) || f.u16(0) != kMz) return 0;
    const std::uint64_t pe = f.has(0x3C, 4) ? f.u32(0x3C) : f.size();
    if (pe + 248 > f.size() || f.u32(pe) != kPeSignature) {
        report_message(table_error(kMsg16Bit));
        return 1;
    }
    const std::uint64_t header = pe + 4;
    if (!e.path.empty())
        out().print((f.u16(header + 18) & kDllBit) ? "\nFile type: DLL\n" : "\nFile type: EXE\n");
    dump_coff(f, header);
    return 1;
}

int try_object(FileEntry& e) {
    const ByteView& f = e.view;
    if (!f.has(0, 2)) return 0;
    const std::uint16_t machine = f.u16(0);
    if (std::find(std::begin(kObjectMachines), std::end(kObjectMachines), machine) == std::end(kObjectMachines))
        return 0;
    out().print("\nFile type: OBJ\n");
    dump_coff(f, 0);
    return 1;
}

}  // namespace binspy
