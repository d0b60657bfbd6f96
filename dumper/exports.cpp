#include "dumper/exports.h"

#include <string_view>
#include <vector>

#include "dumper/listing_budget.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/rva.h"

namespace binspy {

namespace {

struct ExportDirectory {
    std::uint32_t characteristics, timestamp;
    std::uint16_t major, minor;
    std::uint32_t name, ordinal_base, function_count, name_count;
    std::uint32_t functions, names, name_ordinals;
};

ExportDirectory read_export_directory(const ByteView& f, std::uint64_t o) {
    f.need(o, 40);
    return {f.u32(o),      f.u32(o + 4),  f.u16(o + 8),  f.u16(o + 10),
            f.u32(o + 12), f.u32(o + 16), f.u32(o + 20), f.u32(o + 24),
            f.u32(o + 28), f.u32(o + 32), f.u32(o + 36)};
}

// The forwarder text of an export, or nothing: a function address that points
// back into the export directory is a forwarder text, not code.
std::string_view forwarder(const ByteView& f, const SectionHeader& s, std::uint32_t address,
                           std::uint32_t dir_offset, std::uint32_t dir_size) {
    std::uint32_t at = offset_in_section(s, address);
    if (at != 0 && at >= dir_offset && std::uint64_t(at) < std::uint64_t(dir_offset) + dir_size) return f.cstr(at);
    return {};
}

// Takes one export line from the listing's budget, or reports that the budget
// is spent and returns false.
bool afford_export_line(ListingBudget& budget, std::string_view name, std::string_view forward,
                        std::uint32_t dir_offset) {
    if (budget.spend(name.size() + forward.size() + 48)) return true;
    report_damage("Export directory at file offset 0x%X: its names add up to many times the size of the file; "
                  "the rest of the exports is not shown.",
                  dir_offset);
    return false;
}

// The name, then the forwarder text or nothing, and the line end.
void end_export_line(std::string_view name, std::string_view forward) {
    out().write(name);
    if (!forward.empty()) {
        out().write(" (forwarded to ");
        out().write(forward);
        out().write(")\n");
    } else {
        out().put('\n');
    }
}

}  // namespace

void dump_exports(DumpContext& ctx, const SectionHeader& section, std::uint32_t dir_offset,
                  std::uint32_t dir_size) {
    if (!options().exports || ctx.exports_done || !ctx.is_image) return;
    const ByteView& f = ctx.file;
    const std::int64_t bias = section_bias(section);
    const ExportDirectory d = read_export_directory(f, dir_offset);

    std::string name(f.cstr(at_rva(bias, d.name)));
    out().print("\n\tExported symbols for %s\n\n", name.c_str());
    out().print("\t%8lX characteristics\n", (unsigned long)d.characteristics);
    out().print("\t%8lX timestamp (%.24s)\n", (unsigned long)d.timestamp, time_text(d.timestamp).c_str());
    out().print("\t%5hu.%02hu version\n", d.major, d.minor);
    out().print("\t%8lX ordinal base\n", (unsigned long)d.ordinal_base);
    out().print("\t%8lX number of functions\n", (unsigned long)d.function_count);
    out().print("\t%8lX number of names\n", (unsigned long)d.name_count);
    out().print("\n\taddress     ord  index  name\n");

    // The address table is resolved only when an entry of it is read: a
    // directory without functions may hold an RVA of 0 there.
    auto function_address = [&](std::uint32_t k) {
        return f.u32(at_rva(bias, d.functions) + 4ull * k);
    };
    // Name-ordinal entries are 16 bits, so no function index above 0xFFFF can
    // have a name; one bit per possible index keeps the unnamed pass linear.
    std::vector<bool> named(0x10000, false);
    ListingBudget budget(f.size());
    ctx.exports_done = true;
    if (d.name_count != 0) {
        const std::uint64_t names = at_rva(bias, d.names);
        const std::uint64_t ordinals = at_rva(bias, d.name_ordinals);
        for (std::uint32_t i = 0; i < d.name_count; ++i) {
            std::uint16_t k = f.u16(ordinals + 2ull * i);
            named[k] = true;
            std::uint32_t address = function_address(k);
            std::string_view export_name = f.cstr(at_rva(bias, f.u32(names + 4ull * i)));
            std::string_view forward = forwarder(f, section, address, dir_offset, dir_size);
            if (!afford_export_line(budget, export_name, forward, dir_offset)) return;
            out().print("\t%08llX  %5lX  %5lX  ", (unsigned long long)image_address(ctx, address),
                        (unsigned long)std::uint32_t(k + d.ordinal_base), (unsigned long)i);
            end_export_line(export_name, forward);
        }
    }
    for (std::uint32_t k = 0; k < d.function_count; ++k) {
        std::uint32_t address = function_address(k);
        if (address == 0 || (k < named.size() && named[k])) continue;
        std::string_view forward = forwarder(f, section, address, dir_offset, dir_size);
        if (!afford_export_line(budget, "(no name)", forward, dir_offset)) return;
        out().print("\t%08llX  %5lX         ", (unsigned long long)image_address(ctx, address),
                    (unsigned long)std::uint32_t(k + d.ordinal_base));
        end_export_line("(no name)", forward);
    }
}

}  // namespace binspy
