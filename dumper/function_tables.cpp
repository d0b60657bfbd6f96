#include "dumper/function_tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dumper/messages.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr std::uint16_t kRelArmAddr32 = 1;
constexpr std::uint16_t kRelAmd64Addr32Nb = 3;

constexpr const char* kUnwindRegisters[16] = {"RAX", "RCX", "RDX", "RBX", "RSP", "RBP", "RSI", "RDI",
                                              "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "R15"};
constexpr const char* kUnwindOperations[16] = {
    "UWOP_PUSH_NONVOL", "UWOP_ALLOC_LARGE",    "UWOP_ALLOC_SMALL", "UWOP_SET_FPREG",
    "UWOP_SAVE_NONVOL", "UWOP_SAVE_NONVOL_FAR", "UWOP_SAVE_XMM",   "UWOP_SAVE_XMM_FAR",
    "UWOP_SAVE_XMM128", "UWOP_SAVE_XMM128_FAR", "UWOP_PUSH_MACHFRAME", "???", "???", "???", "???", "???"};
constexpr const char* kUnwindFlags[3] = {"function has exception handler", "function has termination handler",
                                         "information is chained"};
constexpr std::uint8_t kFlagHandler = 1, kFlagTermination = 2, kFlagChained = 4;

// Links of chained unwind information followed before the chain counts as
// looping; the system's own unwinder gives up far sooner.
constexpr int kMaxChainDepth = 32;

// The relocations of the section being dumped, by (offset, type): the first
// record in table order of each pair gives the name.
class RelocNames {
public:
    explicit RelocNames(const DumpContext& ctx) : ctx_(ctx) {
        for (std::uint32_t i = 0; i < ctx.reloc_count; ++i) {
            if (!ctx.file.has(ctx.relocs_offset + std::uint64_t(i) * kRelocationSize, kRelocationSize)) break;
            const Relocation r = ctx.relocation(i);
            items_.push_back({r.offset, r.type, i, r.symbol_index});
        }
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.type < b.type;
        });
    }
    // The name of the relocation at offset of type; false when there is none
    // (or when it names no symbol of the table).
    bool find(std::uint64_t offset, std::uint16_t type, std::string& name) const {
        const Item key{static_cast<std::uint32_t>(offset), type, 0, 0};
        auto it = std::lower_bound(items_.begin(), items_.end(), key, [](const Item& a, const Item& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.type < b.type;
        });
        if (offset > 0xFFFFFFFFu || it == items_.end() || it->offset != key.offset || it->type != type) return false;
        if (it->symbol >= ctx_.symbol_count ||
            !ctx_.file.has(ctx_.symbols_offset + std::uint64_t(it->symbol) * kSymbolSize, kSymbolSize))
            return false;
        name = symbol_name(ctx_, ctx_.symbol(it->symbol));
        return true;
    }

private:
    struct Item {
        std::uint32_t offset;
        std::uint16_t type;
        std::uint32_t order;
        std::uint32_t symbol;
    };
    const DumpContext& ctx_;
    std::vector<Item> items_;
};

std::string size_text(std::uint32_t size) {
    char buf[32];
    if (size >= 0x100000) std::snprintf(buf, sizeof buf, "%lu MB", (unsigned long)(size / 0x100000));
    else if (size < 1024) std::snprintf(buf, sizeof buf, "%lu bytes", (unsigned long)size);
    else std::snprintf(buf, sizeof buf, "%lu kB", (unsigned long)(size / 1024));
    return buf;
}

// Follows the chain that starts at the unwind information of rva, as long as
// it lies in this section, and reports a chain that does not end.
void check_chain(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t section_rva,
                 std::uint32_t rva, std::uint32_t record_position) {
    const ByteView& f = ctx.file;
    for (int depth = 0; depth < kMaxChainDepth; ++depth) {
        if (rva < section_rva || rva - section_rva > size || size - (rva - section_rva) < 4) return;
        const std::uint64_t q = rva - section_rva;
        if (!((f.u8(data + q) >> 3) & kFlagChained)) return;
        const std::uint32_t slots = f.u8(data + q + 2);
        const std::uint64_t chained = q + 4 + 2 * std::uint64_t((slots + 1) & ~1u);
        if (chained + 12 > size) return;  // that record's own walk reports it
        rva = f.u32(data + chained + 8);
    }
    report_damage("Unwind information at offset 0x%X of the section: its chain of unwind information does not end "
                  "within %d links.",
                  record_position, kMaxChainDepth);
}

}  // namespace

void dump_arm_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size) {
    Output& o = out();
    const ByteView& f = ctx.file;
    o.print("\n");
    o.print("              size    size  32-  has\n");
    o.print("address   function  prolog  bit  SEH\n");
    for (std::uint64_t at = 0; at + 8 <= size; at += 8) {
        const std::uint32_t start = f.u32(data + at);
        const std::uint32_t packed = f.u32(data + at + 4);
        const std::uint32_t function_length = (packed >> 8) & 0x3FFFFF;
        if (function_length == 0) continue;
        const bool wide = packed & 0x40000000u;
        const std::uint32_t unit = wide ? 4 : 2;
        o.print("%08lX  %8lX    %4X   %c    %c\n", (unsigned long)start, (unsigned long)(function_length * unit),
                (packed & 0xFF) * unit, wide ? 'Y' : 'N', (packed & 0x80000000u) ? 'Y' : 'N');
    }
}

void dump_arm_exception_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address) {
    Output& o = out();
    const ByteView& f = ctx.file;
    const RelocNames relocs(ctx);
    if (size < 4) {
        report_damage("ARM exception table: the section (0x%X bytes) has no room for its number of entries.", size);
        return;
    }
    const std::uint32_t count = f.u32(data);
    o.print("\n");
    o.print("%8lX number of exception entries\n\n", (unsigned long)count);
    o.print("   start       end    filter   handler  symbol(s)\n");
    const std::uint32_t room = (size - 4) / 16;
    const std::uint32_t shown = std::min(count, room);
    std::string name;
    for (std::uint32_t k = 0; k < shown; ++k) {
        const std::uint64_t entry = data + 4 + 16 * std::uint64_t(k);
        o.print("%08lX  %08lx  %08lx  %08lx  ", (unsigned long)f.u32(entry), (unsigned long)f.u32(entry + 4),
                (unsigned long)f.u32(entry + 8), (unsigned long)f.u32(entry + 12));
        for (int w = 0; w < 4; ++w) {
            const char* separator = w < 3 ? ", " : "\n";
            const std::uint64_t x = address + 4 + 16 * std::uint64_t(k) + 4 * std::uint64_t(w);
            if (relocs.find(x, kRelArmAddr32, name)) o.print("%s%s", name.c_str(), separator);
            else o.print("?%s", separator);
        }
    }
    if (count > room)
        report_damage("ARM exception table: its %lu entries run past the end of the section, which holds %lu.",
                      (unsigned long)count, (unsigned long)room);
}

void dump_x64_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address) {
    Output& o = out();
    const ByteView& f = ctx.file;
    const RelocNames relocs(ctx);
    o.print("\n");
    o.print("   start       end    unwind  symbol name(s)\n");
    std::string name;
    for (std::uint64_t k = 0; 12 * k + 12 <= size; ++k) {
        const std::uint64_t at = data + 12 * k;
        const std::uint32_t begin = f.u32(at), end = f.u32(at + 4), unwind = f.u32(at + 8);
        if (begin == 0 && end == 0 && unwind == 0) continue;
        if (!relocs.find(address + 12 * k, kRelAmd64Addr32Nb, name)) name.clear();
        o.print("%08lX  %08lX  %08lX  %s", (unsigned long)begin, (unsigned long)end, (unsigned long)unwind,
                name.c_str());
        if (relocs.find(address + 12 * k + 8, kRelAmd64Addr32Nb, name)) o.print(", %s\n", name.c_str());
        else o.print("\n");
    }
}

void dump_x64_unwind_info(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address,
                          std::uint16_t section_number, std::string_view section_name) {
    Output& o = out();
    const ByteView& f = ctx.file;
    const RelocNames relocs(ctx);
    const std::vector<SectionLabel> labels = section_labels(ctx, section_number, section_name);
    std::size_t label_cursor = 0;
    const std::uint64_t section_rva = address - ctx.image_base;
    std::string name;

    o.print("\nEXCEPTION INFO\n");
    for (std::uint32_t p = 0; p < size;) {
        // Labels ascend with p: a cursor walks them.
        while (label_cursor < labels.size() && symbol_address(ctx, section_number, labels[label_cursor].value) < address + p)
            ++label_cursor;
        if (label_cursor < labels.size() && symbol_address(ctx, section_number, labels[label_cursor].value) == address + p)
            o.print("\n%s:\n", symbol_name(ctx, ctx.symbol(labels[label_cursor].symbol_index)).c_str());

        if (size - p < 4) {
            report_damage("Unwind information at offset 0x%X of the section: its header runs past the end of the "
                          "section.",
                          p);
            return;
        }
        const std::uint8_t b0 = f.u8(data + p), b1 = f.u8(data + p + 1), slots = f.u8(data + p + 2),
                           b3 = f.u8(data + p + 3);
        const std::uint8_t flags = b0 >> 3, frame = b3 & 0xF;
        o.print("\n[unwind %08lx]\n", (unsigned long)p);
        o.print("%8hhX version\n", static_cast<unsigned char>(b0 & 7));
        o.print("%8hX size of prolog\n", static_cast<unsigned short>(b1));
        o.print("%8hX number of unwind codes\n", static_cast<unsigned short>(slots));
        o.print("%8hhX frame pointer register (%s)\n", frame, frame == 0 ? "none" : kUnwindRegisters[frame]);
        o.print("%8hhX frame pointer offset\n", static_cast<unsigned char>(b3 >> 4));
        o.print("%8hhX flags:\n", flags);
        for (int bit = 0; bit < 3; ++bit)
            if (flags & (1 << bit)) o.print("\t   %s\n", kUnwindFlags[bit]);
        o.print("\n");

        const std::uint64_t codes = std::uint64_t(p) + 4;
        const std::uint64_t padded_end = codes + 2 * std::uint64_t((slots + 1u) & ~1u);
        if (codes + 2 * std::uint64_t(slots) > size) {
            report_damage("Unwind information at offset 0x%X of the section: its %u unwind-code slots run past the "
                          "end of the section.",
                          p, slots);
            return;
        }
        auto slot = [&](unsigned k) { return f.u16(data + codes + 2 * std::uint64_t(k)); };
        for (unsigned k = 0; k < slots;) {
            const std::uint16_t code = slot(k);
            const std::uint8_t offset = code & 0xFF, op = (code >> 8) & 0xF, info = code >> 12;
            const unsigned more = op == 1 ? (info == 0 ? 1 : info == 1 ? 2 : 0)
                                  : (op == 4 || op == 6 || op == 8)  ? 1
                                  : (op == 5 || op == 7 || op == 9)  ? 2
                                                                     : 0;
            if (k + 1 + more > slots) {
                report_damage("Unwind information at offset 0x%X of the section: the unwind code in slot %u takes %u "
                              "slots, more than the %u left of the record's count.",
                              p, k, 1 + more, slots - k);
                break;
            }
            if (op >= 11) {
                ++k;
                continue;
            }
            o.print("\t%8hhX offset\n", offset);
            o.print("\t%8hhX code (%s)\n", op, kUnwindOperations[op]);
            switch (op) {
                case 0:
                case 3:
                    o.print("\t%8hhX info (%s)\n\n", info, kUnwindRegisters[info]);
                    break;
                case 1: {
                    std::uint32_t bytes = 0;
                    if (info == 0) bytes = std::uint32_t(slot(k + 1)) * 8;
                    else if (info == 1) bytes = std::uint32_t(slot(k + 1)) | std::uint32_t(slot(k + 2)) << 16;
                    o.print("\t%8hhX info (= %s)\n\n", info, size_text(bytes).c_str());
                    break;
                }
                case 2:
                    o.print("\t%8hhX info (= %lx bytes)\n\n", info, (unsigned long)(info * 8 + 8));
                    break;
                case 4:
                case 5:
                    o.print("\t%8hhX info (%s)\n\n", info, kUnwindRegisters[info]);
                    break;
                case 6:
                case 7:
                case 8:
                case 9:
                    o.print("\t%8hhX info (XMM%hhd)\n\n", info, static_cast<signed char>(info));
                    break;
                case 10:
                    o.print("\t%8hhX info\n\n", info);
                    break;
            }
            if (op == 4 || op == 6 || op == 8) {
                const std::uint16_t v = slot(k + 1);
                o.print("\t%8hX scaled offset (= %lx)\n\n", v, (unsigned long)v * (op == 8 ? 16 : 8));
            } else if (op == 5 || op == 7 || op == 9) {
                const std::uint16_t lo = slot(k + 1), hi = slot(k + 2);
                o.print("\t%8hX scaled offset (lo +)\n\n", lo);
                o.print("\t%8hX scaled offset (hi = %lx)\n\n", hi, (unsigned long)hi * 0x10000 + lo);
            }
            k += 1 + more;
        }

        std::uint64_t next = padded_end;
        if (flags & (kFlagHandler | kFlagTermination)) {
            if (next + 8 > size) {
                report_damage("Unwind information at offset 0x%X of the section: its exception handler runs past the "
                              "end of the section.",
                              p);
                return;
            }
            if (!relocs.find(address + next, kRelAmd64Addr32Nb, name)) name.clear();
            o.print("%8lX exception handler (%s)\n", (unsigned long)f.u32(data + next), name.c_str());
            o.print("%8lX exception handler data (language-specific; assuming 4 bytes for now)\n",
                    (unsigned long)f.u32(data + next + 4));
            next += 8;
        } else if (flags & kFlagChained) {
            if (next + 12 > size) {
                report_damage("Unwind information at offset 0x%X of the section: its chained function entry runs "
                              "past the end of the section.",
                              p);
                return;
            }
            o.print("%8lX chained info\n", (unsigned long)f.u32(data + next));
            check_chain(ctx, data, size, section_rva, f.u32(data + next + 8), p);
            next += 12;
        }
        p = static_cast<std::uint32_t>(next);
    }
}

}  // namespace binspy
