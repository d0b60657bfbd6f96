#include "dumper/imports.h"

#include "dumper/coff.h"
#include "dumper/listing_budget.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/rva.h"

namespace binspy {

namespace {

constexpr std::uint32_t kImportDescriptorSize = 20;
constexpr std::uint32_t kDelayDescriptorSize = 32;

// Takes one line of an import listing (text: the names it prints) from the
// budget, or reports that the budget is spent and returns false.
bool afford_import_line(ListingBudget& budget, std::uint64_t text, const char* what, std::uint64_t at) {
    if (budget.spend(text + 48)) return true;
    report_damage("%s at file offset 0x%llX: its names add up to many times the size of the file; the rest of "
                  "the imports is not shown.",
                  what, static_cast<unsigned long long>(at));
    return false;
}

// Lists one lookup (or address) table: entries of entry_size bytes up to the
// zero entry; the top bit marks an import by ordinal. False when the budget
// ran out.
bool list_lookup_table(const ByteView& f, std::int64_t bias, std::uint64_t table, bool wide,
                       ListingBudget& budget, std::uint64_t first) {
    for (std::uint64_t at = table;; at += wide ? 8 : 4) {
        std::uint64_t entry = wide ? f.u64(at) : f.u32(at);
        if (entry == 0) break;
        bool by_ordinal = wide ? (entry >> 63) != 0 : (entry & 0x80000000u) != 0;
        if (by_ordinal) {
            if (!afford_import_line(budget, 0, "Import directory", first)) return false;
            out().print("\t%5lX  (ordinal)\n", (unsigned long)(entry & 0xFFFF));
        } else {
            std::uint64_t hint_at = at_rva(bias, std::uint32_t(entry));
            std::uint16_t hint = f.u16(hint_at);
            std::string_view name = f.cstr(hint_at + 2);
            if (!afford_import_line(budget, name.size(), "Import directory", first)) return false;
            out().print("\t%5hX  ", hint);
            out().write(name);
            out().put('\n');
        }
    }
    return true;
}

void dump_imports(DumpContext& ctx, const SectionHeader& section, std::uint32_t first, bool wide) {
    if (!options().imports || ctx.imports_done || !ctx.is_image) return;
    const ByteView& f = ctx.file;
    const std::int64_t bias = section_bias(section);
    out().print("\n\tImported symbols\n");
    ListingBudget budget(f.size());
    ctx.imports_done = true;
    for (std::uint64_t d = first;; d += kImportDescriptorSize) {
        std::uint32_t lookup = f.u32(d), timestamp = f.u32(d + 4), name = f.u32(d + 12),
                      addresses = f.u32(d + 16);
        if (name == 0) break;
        std::string_view dll = f.cstr(at_rva(bias, name));
        if (!afford_import_line(budget, dll.size(), "Import directory", first)) return;
        out().write("\n\t");
        out().write(dll);
        out().put('\n');
        out().print("\t%8lX timestamp (%.24s)\n", (unsigned long)timestamp, time_text(timestamp).c_str());
        out().print("\n\tindex  name\n");
        std::uint32_t table = lookup != 0 ? lookup : addresses;
        if (table != 0 && !list_lookup_table(f, bias, at_rva(bias, table), wide, budget, first)) return;
    }
}

}  // namespace

void dump_imports_32(DumpContext& ctx, const SectionHeader& section, std::uint32_t first) {
    dump_imports(ctx, section, first, false);
}

void dump_imports_64(DumpContext& ctx, const SectionHeader& section, std::uint32_t first) {
    dump_imports(ctx, section, first, true);
}

void dump_delay_imports(DumpContext& ctx, const SectionHeader& /*section*/, std::uint32_t first,
                        bool wide) {
    if (!options().imports || !ctx.is_image) return;
    const ByteView& f = ctx.file;
    out().print("\n\tImported symbols with delayed loading\n");
    ListingBudget budget(f.size());
    for (std::uint64_t d = first;; d += kDelayDescriptorSize) {
        std::uint32_t attributes = f.u32(d), name = f.u32(d + 4), module = f.u32(d + 8),
                      addresses = f.u32(d + 12), names = f.u32(d + 16), timestamp = f.u32(d + 28);
        if (name == 0) break;
        // Older linkers store virtual addresses here; current ones set bit 0 of
        // the attributes and store RVAs, which must not lose the image base.
        const std::uint32_t base = (attributes & 1) ? 0 : ctx.image_base;
        auto position = [&](std::uint32_t address) -> std::uint64_t {
            return offset_in_image(ctx, address - base);
        };
        std::string_view dll = f.cstr(position(name));
        if (!afford_import_line(budget, dll.size(), "Delay-load directory", first)) return;
        out().write("\n\t");
        out().write(dll);
        out().put('\n');
        out().print("\t%8lX timestamp (%.24s)\n", (unsigned long)timestamp, time_text(timestamp).c_str());
        out().print("\t%8lX characteristics\n", (unsigned long)attributes);
        out().print("\t%8lX virtual address of HMODULE\n", (unsigned long)module);
        out().print("\n\tindex  name\n");
        const std::uint64_t step = wide ? 8 : 4;
        std::uint64_t a = position(addresses), n = position(names);
        for (;; a += step, n += step) {
            std::uint64_t address = wide ? f.u64(a) : f.u32(a);
            if (address == 0) break;
            std::uint64_t entry = wide ? f.u64(n) : f.u32(n);
            bool by_ordinal = wide ? (entry >> 63) != 0 : (entry & 0x80000000u) != 0;
            if (by_ordinal) {
                if (!afford_import_line(budget, 0, "Delay-load directory", first)) return;
                out().print("\t%5lX  (ordinal)\n", (unsigned long)(entry & 0xFFFF));
            } else {
                std::uint64_t hint_at = position(std::uint32_t(entry));
                std::uint16_t hint = f.u16(hint_at);
                std::string_view import = f.cstr(hint_at + 2);
                if (!afford_import_line(budget, import.size(), "Delay-load directory", first)) return;
                out().print("\t%5lX  ", (unsigned long)hint);
                out().write(import);
                out().put('\n');
            }
        }
    }
}

void dump_bound_imports(const DumpContext& ctx, std::uint64_t dir) {
    if (!options().imports) return;
    const ByteView& f = ctx.file;
    out().print("\nBOUND MODULES:\n");
    ListingBudget budget(f.size());
    std::uint64_t d = dir;
    for (;;) {
        std::uint32_t timestamp = f.u32(d);
        std::uint16_t name = f.u16(d + 4), refs = f.u16(d + 6);
        if (name == 0) break;
        std::string module(f.cstr(dir + name));
        if (!afford_import_line(budget, module.size(), "Bound import directory", dir)) return;
        out().print("  %s (%.24s)\n", module.c_str(), time_text(timestamp).c_str());
        d += 8;
        for (std::uint16_t r = 0; r < refs; ++r, d += 8) {
            std::uint32_t ref_time = f.u32(d);
            std::string ref(f.cstr(dir + f.u16(d + 4)));
            if (!afford_import_line(budget, ref.size(), "Bound import directory", dir)) return;
            out().print("\t%s (%.24s)\n", ref.c_str(), time_text(ref_time).c_str());
        }
    }
}

namespace {

constexpr const char* kImportTypes[] = {"code symbol", "data symbol", "constant", "???"};
constexpr const char* kNameTypes[] = {"ordinal", "name", "name without prefix", "undecorated name",
                                      "???", "???", "???", "???"};

}  // namespace

std::string import_name(std::string_view symbol, unsigned name_type) {
    switch (name_type) {
    case 1:
        return std::string(symbol);
    case 2:
    case 3: {
        std::string_view s = symbol;
        if (!s.empty() && (s[0] == '?' || s[0] == '@' || s[0] == '_')) s.remove_prefix(1);
        if (name_type == 3) s = s.substr(0, s.find('@'));
        return std::string(s);
    }
    default:
        return {};
    }
}

void dump_import_header(const ByteView& o) {
    if (!options().imports) return;
    std::uint16_t version = o.u16(4), machine = o.u16(6), ordinal_or_hint = o.u16(16),
                  flags = o.u16(18);
    std::uint32_t timestamp = o.u32(8), data_size = o.u32(12);
    unsigned type = flags & 3, name_type = (flags >> 2) & 7;
    std::string symbol(o.cstr(20));
    std::string dll(o.cstr(20 + symbol.size() + 1));
    if (options().headers) {
        out().print("\nIMPORT HEADER\n");
        out().print("%8hX version\n", version);
        out().print("%8hX machine (%s)\n", machine, machine_name(machine));
        out().print("%8lX timestamp (%.24s)\n", (unsigned long)timestamp, time_text(timestamp).c_str());
        out().print("%8lX size of data\n", (unsigned long)data_size);
        out().print("%8X type (%s)\n", type, kImportTypes[type]);
        out().print("%8X name type (%s)\n", name_type, kNameTypes[name_type]);
        if (name_type != 0) out().print("%8X (hint)\n\n", (unsigned)ordinal_or_hint);
        else out().put('\n');
    }
    if (name_type != 0)
        out().print("%s: %s (%s)\n", dll.c_str(), import_name(symbol, name_type).c_str(), symbol.c_str());
    else
        out().print("%s: %X (ordinal) (%s)\n", dll.c_str(), (unsigned)ordinal_or_hint, symbol.c_str());
}

}  // namespace binspy
