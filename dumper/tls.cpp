#include "dumper/tls.h"

#include "dumper/image_map.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

using ULL = unsigned long long;
constexpr std::uint32_t kTlsDirectory = 9;

// The directory's four addresses are pointer-sized (4 bytes in PE32, 8 in
// PE32+); the zero-fill size and the characteristics are 32 bits in both.
constexpr const char* kAddressFields[] = {"start of raw data", "end of raw data", "address of index",
                                          "address of callbacks"};

}  // namespace

void dump_tls(const DumpContext& ctx) {
    if (!options().tls || !ctx.is_image) return;
    const Directory dir = data_directory(ctx, kTlsDirectory);
    if (dir.rva == 0) return;
    const ByteView& f = ctx.file;
    Output& w = out();
    const std::uint32_t width = ctx.pe32plus ? 8 : 4;
    const std::uint32_t size = 4 * width + 8;
    w.print("\nTHREAD STORAGE DIRECTORY\n\n");
    const Place at = place_of_rva(ctx, dir.rva);
    if (!at.found || at.room < size) {
        report_damage("Thread storage directory at address 0x%X: its %u bytes do not lie within a section's data",
                      dir.rva, size);
        return;
    }
    std::uint64_t callbacks = 0;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint64_t value = ctx.pe32plus ? f.u64(at.offset + 8 * k) : f.u32(at.offset + 4 * k);
        w.print("%8llX %s\n", ULL(value), kAddressFields[k]);
        if (k == 3) callbacks = value;
    }
    const std::uint32_t zero_fill = f.u32(at.offset + 4 * width);
    const std::uint32_t characteristics = f.u32(at.offset + 4 * width + 4);
    w.print("%8X size of zero fill\n", zero_fill);
    w.print("%8X characteristics:\n", characteristics);
    // The alignment of the data, coded as in section headers; 0 leaves it
    // to the loader.
    if (const std::uint32_t n = (characteristics >> 20) & 0xF) w.print("\t   %u byte alignment\n", 1u << (n - 1));

    if (callbacks == 0) return;
    const Place list = place_of_address(ctx, callbacks);
    if (!list.found) {
        report_damage("Thread storage callbacks at address 0x%llX: the list lies in no section's data",
                      ULL(callbacks));
        return;
    }
    const ImageLabels labels(ctx);
    w.print("\n\tTLS callbacks\n\n\taddress   name\n");
    for (std::uint64_t k = 0;; k += width) {
        if (k + width > list.room) {
            report_damage("Thread storage callbacks at file offset 0x%llX: the list has no terminating zero "
                          "within its section",
                          ULL(list.offset));
            return;
        }
        const std::uint64_t callback = ctx.pe32plus ? f.u64(list.offset + k) : f.u32(list.offset + k);
        if (callback == 0) break;
        const std::string_view name = labels.at(callback);
        if (name.empty()) w.print("\t%08llX\n", ULL(callback));
        else w.print("\t%08llX  %.*s\n", ULL(callback), int(name.size()), name.data());
    }
}

}  // namespace binspy
