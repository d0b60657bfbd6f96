#include "dumper/function_tables.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dumper/coff.h"
#include "dumper/function_tables_arm.h"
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

// The relocations of the section being dumped, by (offset, type): the first
// record in table order of each pair gives the name.
class RelocNames {
public:
    explicit RelocNames(const DumpContext& ctx) : RelocNames(ctx, ctx.relocs_offset, ctx.reloc_count) {}
    RelocNames(const DumpContext& ctx, std::uint64_t relocs_offset, std::uint32_t reloc_count) : ctx_(ctx) {
        for (std::uint32_t i = 0; i < reloc_count; ++i) {
            const std::uint64_t at = relocs_offset + std::uint64_t(i) * kRelocationSize;
            if (!ctx.file.has(at, kRelocationSize)) break;
            const Relocation r = read_relocation(ctx.file, at);
            items_.push_back({r.offset, r.type, i, r.symbol_index});
        }
        std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.type < b.type;
        });
    }
    // The name of the relocation at offset of type; false when there is none
    // (or when it names no symbol of the table).
    bool find(std::uint64_t offset, std::uint16_t type, std::string& name) const {
        std::uint32_t symbol = 0;
        if (!find_symbol(offset, type, symbol)) return false;
        name = symbol_name(ctx_, ctx_.symbol(symbol));
        return true;
    }
    // The index of the symbol the relocation at offset of type names; false
    // when there is none or it lies outside the symbol table.
    bool find_symbol(std::uint64_t offset, std::uint16_t type, std::uint32_t& symbol) const {
        const Item key{static_cast<std::uint32_t>(offset), type, 0, 0};
        auto it = std::lower_bound(items_.begin(), items_.end(), key, [](const Item& a, const Item& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.type < b.type;
        });
        if (offset > 0xFFFFFFFFu || it == items_.end() || it->offset != key.offset || it->type != type) return false;
        if (it->symbol >= ctx_.symbol_count ||
            !ctx_.file.has(ctx_.symbols_offset + std::uint64_t(it->symbol) * kSymbolSize, kSymbolSize))
            return false;
        symbol = it->symbol;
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

namespace {

// A section's raw data as the unwind walk reads it: bounded by the file.
struct SectionData {
    std::uint16_t number = 0;  // 1-based
    std::string name;
    std::uint32_t rva = 0;
    std::uint64_t data = 0;  // file offset
    std::uint32_t size = 0;  // raw bytes present in the file
    std::uint64_t relocs_offset = 0;
    std::uint32_t reloc_count = 0;
};

// Where one unwind record lies. Images order records by RVA; objects, whose
// sections all start at 0, by section and offset.
struct UnwindPlace {
    std::uint64_t key = 0;
    std::uint32_t section = 0;  // index into the section list
    std::uint32_t offset = 0;   // within the section's data
};

// The unwind records reached from one function table, each once, with the
// chain links between them and the faults found on the way.
enum class UnwindKind { X64, Arm64, ArmNT };

class UnwindWalk {
public:
    UnwindWalk(const DumpContext& ctx, UnwindKind kind, std::uint16_t reloc_type)
        : ctx_(ctx), f_(ctx.file), kind_(kind), reloc_type_(reloc_type) {
        for (std::uint32_t i = 0; i < ctx.section_count; ++i) {
            if (!f_.has(ctx.sections_offset + std::uint64_t(i) * kSectionHeaderSize, kSectionHeaderSize)) break;
            const SectionHeader s = ctx.section(i);
            SectionData d;
            d.number = static_cast<std::uint16_t>(i + 1);
            d.name = section_name(ctx, s);
            d.rva = s.virtual_address;
            d.data = s.raw_offset;
            const std::uint64_t present = s.raw_offset < f_.size() ? f_.size() - s.raw_offset : 0;
            d.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(s.raw_size, present));
            d.relocs_offset = s.relocs_offset;
            d.reloc_count = s.reloc_count;
            sections_.push_back(std::move(d));
        }
        by_rva_.resize(sections_.size());
        for (std::uint32_t i = 0; i < by_rva_.size(); ++i) by_rva_[i] = i;
        std::stable_sort(by_rva_.begin(), by_rva_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return sections_[a].rva < sections_[b].rva; });
    }

    // An image's entry: the record at rva. Objects: the record named by the
    // relocation of the unwind field at offset field_offset of the function
    // table's own relocations, plus the field's value.
    void add_entry(std::uint32_t entry_index, std::uint32_t unwind, const RelocNames& table_relocs,
                   std::uint32_t field_offset) {
        UnwindPlace place;
        if (ctx_.is_image) {
            if (!place_of_rva(unwind, place)) {
                report_damage("Function table entry %u: its unwind information address %08X lies in no section's "
                              "data.",
                              entry_index, unwind);
                return;
            }
        } else {
            std::uint32_t symbol = 0;
            // An object's field without a relocation has no base to count from.
            if (!table_relocs.find_symbol(field_offset, reloc_type_, symbol)) return;
            if (!place_of_symbol(symbol, unwind, place)) {
                report_damage("Function table entry %u: its unwind information (symbol %u + 0x%X) lies in no "
                              "section's data.",
                              entry_index, symbol, unwind);
                return;
            }
        }
        add(place);
    }

    // Prints every record reached, in address order.
    void print() {
        find_loops();
        std::vector<std::uint32_t> order(places_.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return places_[a].key < places_[b].key; });
        for (std::uint32_t i : order) print_record(i);
    }

private:
    static constexpr std::int64_t kNone = -1;

    std::uint32_t shown_position(const UnwindPlace& p) const {
        return ctx_.is_image ? sections_[p.section].rva + p.offset : p.offset;
    }

    bool place_of_rva(std::uint32_t rva, UnwindPlace& place) const {
        // The last section (by address) that starts at or below rva.
        auto it = std::upper_bound(by_rva_.begin(), by_rva_.end(), rva,
                                   [&](std::uint32_t r, std::uint32_t s) { return r < sections_[s].rva; });
        if (it == by_rva_.begin()) return false;
        const SectionData& s = sections_[*(it - 1)];
        if (rva - s.rva >= s.size) return false;
        place = {rva, *(it - 1), rva - s.rva};
        return true;
    }

    bool place_of_symbol(std::uint32_t symbol, std::uint32_t addend, UnwindPlace& place) const {
        const SymbolRecord sym = ctx_.symbol(symbol);
        if (sym.section < 1 || static_cast<std::uint32_t>(sym.section) > sections_.size()) return false;
        const std::uint32_t index = static_cast<std::uint32_t>(sym.section) - 1;
        const std::uint64_t offset = std::uint64_t(sym.value) + addend;
        if (offset >= sections_[index].size) return false;
        place = {std::uint64_t(index + 1) << 32 | offset, index, static_cast<std::uint32_t>(offset)};
        return true;
    }

    const RelocNames& relocs_of(std::uint32_t section) {
        auto it = relocs_.find(section);
        if (it == relocs_.end())
            it = relocs_.emplace(section, RelocNames(ctx_, sections_[section].relocs_offset,
                                                     sections_[section].reloc_count))
                     .first;
        return it->second;
    }

    // Where a record's chained function-table entry lies, when it has one
    // that fits in its section.
    bool chained_entry(const UnwindPlace& p, std::uint64_t& at) const {
        if (kind_ != UnwindKind::X64) return false;
        const SectionData& s = sections_[p.section];
        if (s.size - p.offset < 4) return false;
        const std::uint8_t flags = f_.u8(s.data + p.offset) >> 3;
        if (!(flags & kFlagChained) || (flags & (kFlagHandler | kFlagTermination))) return false;
        const std::uint32_t slots = f_.u8(s.data + p.offset + 2);
        at = std::uint64_t(p.offset) + 4 + 2 * std::uint64_t((slots + 1) & ~1u);
        return at + 12 <= s.size;
    }

    // Adds the record and, link by link, the records its chain reaches.
    void add(UnwindPlace place) {
        std::int64_t from = kNone;
        for (;;) {
            auto [it, fresh] = index_.emplace(place.key, places_.size());
            if (from != kNone) next_[from] = static_cast<std::int64_t>(it->second);
            if (!fresh) return;
            places_.push_back(place);
            next_.push_back(kNone);
            chain_fault_.push_back({});
            from = static_cast<std::int64_t>(it->second);
            std::uint64_t at = 0;
            if (!chained_entry(place, at)) return;
            const SectionData& s = sections_[place.section];
            const std::uint32_t unwind = f_.u32(s.data + at + 8);
            UnwindPlace target;
            bool found = false;
            if (ctx_.is_image) {
                found = place_of_rva(unwind, target);
            } else {
                std::uint32_t symbol = 0;
                found = relocs_of(place.section).find_symbol(s.rva + at + 8, kRelAmd64Addr32Nb, symbol) &&
                        place_of_symbol(symbol, unwind, target);
            }
            if (!found) {
                chain_fault_[from] = "its chained entry's unwind information lies in no section's data";
                return;
            }
            place = target;
        }
    }

    // Marks, for every chain that comes back on itself, its record with the
    // lowest address (each record has at most one successor, so one pass
    // with colours finds every loop once).
    void find_loops() {
        std::vector<std::uint8_t> state(places_.size(), 0);  // 0 new, 1 on the current path, 2 done
        std::vector<std::uint32_t> path;
        for (std::uint32_t start = 0; start < places_.size(); ++start) {
            path.clear();
            std::int64_t i = start;
            while (i != kNone && state[i] == 0) {
                state[i] = 1;
                path.push_back(static_cast<std::uint32_t>(i));
                i = next_[i];
            }
            if (i != kNone && state[i] == 1) {
                std::uint32_t lowest = static_cast<std::uint32_t>(i);
                for (std::int64_t j = next_[i]; j != i; j = next_[j])
                    if (places_[j].key < places_[lowest].key) lowest = static_cast<std::uint32_t>(j);
                chain_fault_[lowest] = "its chain of unwind information comes back to this record";
            }
            for (std::uint32_t j : path) state[j] = 2;
        }
    }

    void print_label(const UnwindPlace& p) {
        const SectionData& s = sections_[p.section];
        auto it = labels_.find(p.section);
        if (it == labels_.end()) it = labels_.emplace(p.section, section_labels(ctx_, s.number, s.name)).first;
        const std::vector<SectionLabel>& labels = it->second;
        const std::uint64_t address = image_address(ctx_, std::uint64_t(s.rva) + p.offset);
        auto at = std::lower_bound(labels.begin(), labels.end(), address, [&](const SectionLabel& l, std::uint64_t a) {
            return symbol_address(ctx_, s.number, l.value) < a;
        });
        if (at != labels.end() && symbol_address(ctx_, s.number, at->value) == address)
            out().print("\n%s:\n", symbol_name(ctx_, ctx_.symbol(at->symbol_index)).c_str());
    }

    void print_record(std::uint32_t index) {
        Output& o = out();
        const UnwindPlace& place = places_[index];
        const SectionData& s = sections_[place.section];
        const std::uint32_t shown = shown_position(place);
        const std::uint64_t d = s.data;
        const std::uint32_t size = s.size;
        const std::uint32_t p = place.offset;
        print_label(place);
        if (kind_ != UnwindKind::X64) {
            out().print("\n[unwind %08lx]\n", (unsigned long)shown);
            const HandlerName handler_name = [&](std::uint32_t at) {
                std::string name;
                if (ctx_.is_image || !relocs_of(place.section).find(s.rva + at, reloc_type_, name)) name.clear();
                return name;
            };
            if (kind_ == UnwindKind::Arm64) print_arm64_xdata(f_, d, size, p, shown, handler_name);
            else print_armnt_xdata(f_, d, size, p, shown, handler_name);
            return;
        }

        if (size - p < 4) {
            report_damage("Unwind information at %08X: its header runs past the end of its section.", shown);
            return;
        }
        const std::uint8_t b0 = f_.u8(d + p), b1 = f_.u8(d + p + 1), slots = f_.u8(d + p + 2), b3 = f_.u8(d + p + 3);
        const std::uint8_t flags = b0 >> 3, frame = b3 & 0xF;
        o.print("\n[unwind %08lx]\n", (unsigned long)shown);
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
        if (codes + 2 * std::uint64_t(slots) > size) {
            report_damage("Unwind information at %08X: its %u unwind-code slots run past the end of its section.",
                          shown, slots);
            return;
        }
        print_codes(d + codes, slots, shown);

        std::uint64_t next = codes + 2 * std::uint64_t((slots + 1u) & ~1u);
        if (flags & (kFlagHandler | kFlagTermination)) {
            if (next + 4 > size) {
                report_damage("Unwind information at %08X: its exception handler runs past the end of its section.",
                              shown);
                return;
            }
            std::string name;
            if (ctx_.is_image || !relocs_of(place.section).find(s.rva + next, kRelAmd64Addr32Nb, name)) name.clear();
            o.print("%8lX exception handler (%s)\n", (unsigned long)f_.u32(d + next), name.c_str());
            // The handler's own data follows in a layout only the handler
            // knows; its first word shows when the section holds one.
            if (next + 8 <= size)
                o.print("%8lX exception handler data (language-specific; assuming 4 bytes for now)\n",
                        (unsigned long)f_.u32(d + next + 4));
        } else if (flags & kFlagChained) {
            if (next + 12 > size) {
                report_damage("Unwind information at %08X: its chained function entry runs past the end of its "
                              "section.",
                              shown);
                return;
            }
            o.print("%8lX chained info\n", (unsigned long)f_.u32(d + next));
        }
        if (!chain_fault_[index].empty()) report_damage("Unwind information at %08X: %s.", shown, chain_fault_[index].c_str());
    }

    void print_codes(std::uint64_t at, unsigned slots, std::uint32_t shown) {
        Output& o = out();
        auto slot = [&](unsigned k) { return f_.u16(at + 2 * std::uint64_t(k)); };
        for (unsigned k = 0; k < slots;) {
            const std::uint16_t code = slot(k);
            const std::uint8_t offset = code & 0xFF, op = (code >> 8) & 0xF, info = code >> 12;
            const unsigned more = op == 1 ? (info == 0 ? 1 : info == 1 ? 2 : 0)
                                  : (op == 4 || op == 6 || op == 8)  ? 1
                                  : (op == 5 || op == 7 || op == 9)  ? 2
                                                                     : 0;
            if (k + 1 + more > slots) {
                report_damage("Unwind information at %08X: the unwind code in slot %u takes %u slots, more than the "
                              "%u left of the record's count.",
                              shown, k, 1 + more, slots - k);
                return;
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
                case 4:
                case 5:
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
    }

    const DumpContext& ctx_;
    const ByteView& f_;
    UnwindKind kind_;
    std::uint16_t reloc_type_;
    std::vector<SectionData> sections_;
    std::vector<std::uint32_t> by_rva_;
    std::vector<UnwindPlace> places_;
    std::vector<std::int64_t> next_;
    std::vector<std::string> chain_fault_;
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::map<std::uint32_t, RelocNames> relocs_;
    std::map<std::uint32_t, std::vector<SectionLabel>> labels_;
};

}  // namespace

void dump_x64_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address) {
    Output& o = out();
    const ByteView& f = ctx.file;
    const RelocNames relocs(ctx);
    UnwindWalk walk(ctx, UnwindKind::X64, kRelAmd64Addr32Nb);
    o.print("\n");
    o.print("   start       end    unwind  symbol name(s)\n");
    std::string name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (index, unwind field)
    for (std::uint64_t k = 0; 12 * k + 12 <= size; ++k) {
        const std::uint64_t at = data + 12 * k;
        const std::uint32_t begin = f.u32(at), end = f.u32(at + 4), unwind = f.u32(at + 8);
        if (begin == 0 && end == 0 && unwind == 0) continue;
        if (!relocs.find(address + 12 * k, kRelAmd64Addr32Nb, name)) name.clear();
        o.print("%08lX  %08lX  %08lX  %s", (unsigned long)begin, (unsigned long)end, (unsigned long)unwind,
                name.c_str());
        if (relocs.find(address + 12 * k + 8, kRelAmd64Addr32Nb, name)) o.print(", %s\n", name.c_str());
        else o.print("\n");
        entries.push_back({static_cast<std::uint32_t>(k), unwind});
    }
    if (entries.empty()) return;
    // The records these entries reach, wherever the linker put them, each
    // once: reading ".xdata" front to back would take handler data and
    // padding for records and miss records kept in other sections.
    o.print("\nEXCEPTION INFO\n");
    for (const auto& [k, unwind] : entries)
        walk.add_entry(k, unwind, relocs, static_cast<std::uint32_t>(address + 12 * std::uint64_t(k) + 8));
    walk.print();
}

namespace {

// ARM64 and ARMNT: 8-byte entries, the start and either the RVA of an
// unwind record (flag 0) or a packed description of the function.
void dump_arm_family_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address,
                           UnwindKind kind) {
    // Both machines relocate these fields with their ADDR32NB type (2).
    constexpr std::uint16_t kRelAddr32Nb = 2;
    Output& o = out();
    const ByteView& f = ctx.file;
    const RelocNames relocs(ctx);
    UnwindWalk walk(ctx, kind, kRelAddr32Nb);
    o.print("\n");
    o.print("   start      data  symbol name(s)\n");
    std::string name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;  // (index, record address)
    for (std::uint64_t k = 0; 8 * k + 8 <= size; ++k) {
        const std::uint64_t at = data + 8 * k;
        const std::uint32_t start = f.u32(at), word = f.u32(at + 4);
        // An object's first function and first record both lie at offset 0:
        // a zero entry counts when a relocation gives it a base.
        const bool named = relocs.find(address + 8 * k, kRelAddr32Nb, name);
        if (start == 0 && word == 0 && !named) continue;
        if (!named) name.clear();
        // Thumb code marks its start with bit 0; addresses print without it.
        const std::uint32_t shown = kind == UnwindKind::ArmNT ? start & ~1u : start;
        o.print("%08lX  %08lX  %s", (unsigned long)shown, (unsigned long)word, name.c_str());
        if (relocs.find(address + 8 * k + 4, kRelAddr32Nb, name)) o.print(", %s\n", name.c_str());
        else o.print("\n");
        if ((word & 3) == 0) entries.push_back({static_cast<std::uint32_t>(k), word});
        else if (kind == UnwindKind::Arm64) print_arm64_packed(word);
        else print_armnt_packed(word);
    }
    if (entries.empty()) return;
    o.print("\nEXCEPTION INFO\n");
    for (const auto& [k, record] : entries)
        walk.add_entry(k, record, relocs, static_cast<std::uint32_t>(address + 8 * std::uint64_t(k) + 4));
    walk.print();
}

}  // namespace

namespace {

// What a hybrid (ARM64EC, ARM64X) image's metadata says about its code: the
// ranges of its code map with their kind, and the second function table it
// names beside the exception directory.
enum class CodeKind : std::uint8_t { Arm64 = 0, Arm64EC = 1, Amd64 = 2 };

struct CodeRange {
    std::uint32_t start = 0, end = 0;
    CodeKind kind = CodeKind::Arm64;
};

struct HybridInfo {
    bool present = false;
    std::vector<CodeRange> ranges;
    std::uint32_t extra_table = 0, extra_table_size = 0;
};

// Load configuration (directory 10) of a PE32+ image: its pointer to the
// hybrid metadata at 0xC8; the metadata: version, code map RVA and count,
// and the extra function table's RVA and size at 0x40 and 0x44. Anything
// outside the file or its own sizes counts as absent.
HybridInfo read_hybrid_info(const DumpContext& ctx) {
    HybridInfo info;
    const ByteView& f = ctx.file;
    if (!ctx.is_image || !ctx.pe32plus || ctx.directory_count <= 10) return info;
    const std::uint64_t dir = ctx.directories_offset + 8 * 10;
    if (!f.has(dir, 8)) return info;
    const std::uint32_t config_rva = f.u32(dir), config_size = f.u32(dir + 4);
    const std::uint32_t config = offset_in_image(ctx, config_rva);
    if (config == 0 || config_size < 0xD0 || !f.has(config, 0xD0) || f.u32(config) < 0xD0) return info;
    const std::uint64_t pointer = f.u64(config + 0xC8);
    if (pointer <= ctx.image_base || pointer - ctx.image_base > 0xFFFFFFFFu) return info;
    const std::uint32_t metadata = offset_in_image(ctx, static_cast<std::uint32_t>(pointer - ctx.image_base));
    if (metadata == 0 || !f.has(metadata, 0x48)) return info;
    info.present = true;
    const std::uint32_t map = offset_in_image(ctx, f.u32(metadata + 4)), count = f.u32(metadata + 8);
    for (std::uint32_t k = 0; map != 0 && k < count && f.has(map + 8 * std::uint64_t(k), 8); ++k) {
        const std::uint32_t start = f.u32(map + 8 * std::uint64_t(k)), length = f.u32(map + 8 * std::uint64_t(k) + 4);
        const std::uint32_t begin = start & ~3u;
        info.ranges.push_back({begin, begin + length, static_cast<CodeKind>(start & 3)});
    }
    info.extra_table = f.u32(metadata + 0x40);
    info.extra_table_size = f.u32(metadata + 0x44);
    return info;
}

}  // namespace

void dump_function_table_section(const DumpContext& ctx, const SectionHeader& s, std::uint64_t data,
                                 std::uint32_t size, std::uint64_t address) {
    const bool arm64_machine = ctx.machine == 0xAA64 || ctx.machine == 0xA641 || ctx.machine == 0xA64E;
    if (ctx.machine == 0x01C0) {
        dump_arm_function_table(ctx, data, size);
        return;
    }
    if (ctx.machine == 0x01C4) {
        dump_armnt_function_table(ctx, data, size, address);
        return;
    }
    if (ctx.machine != 0x8664 && !arm64_machine) return;
    const HybridInfo hybrid = read_hybrid_info(ctx);
    if (hybrid.present) {
        // The exception directory and the metadata's extra table, each in
        // the format of the code its first entry starts: x64 entries for
        // x64 code, ARM64 entries for ARM64 and ARM64EC code.
        struct Table {
            std::uint32_t rva, size;
        };
        const Table tables[2] = {{ctx.directory_count > 3 && ctx.file.has(ctx.directories_offset + 24, 8)
                                      ? ctx.file.u32(ctx.directories_offset + 24)
                                      : 0,
                                  ctx.directory_count > 3 && ctx.file.has(ctx.directories_offset + 24, 8)
                                      ? ctx.file.u32(ctx.directories_offset + 28)
                                      : 0},
                                 {hybrid.extra_table, hybrid.extra_table_size}};
        bool shown = false;
        for (const Table& t : tables) {
            if (t.size == 0 || t.rva < s.virtual_address || t.rva - s.virtual_address >= size) continue;
            const std::uint32_t at = t.rva - s.virtual_address;
            const std::uint32_t length = std::min(t.size, size - at);
            if (length < 4) continue;
            const std::uint32_t first = ctx.file.u32(data + at);
            CodeKind kind = arm64_machine ? CodeKind::Arm64 : CodeKind::Amd64;
            for (const CodeRange& r : hybrid.ranges)
                if (first >= r.start && first < r.end) kind = r.kind;
            if (kind == CodeKind::Amd64) dump_x64_function_table(ctx, data + at, length, address + at);
            else dump_arm64_function_table(ctx, data + at, length, address + at);
            shown = true;
        }
        if (shown) return;
    }
    if (ctx.machine == 0x8664) dump_x64_function_table(ctx, data, size, address);
    else dump_arm64_function_table(ctx, data, size, address);
}

void dump_arm64_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                               std::uint64_t address) {
    dump_arm_family_table(ctx, data, size, address, UnwindKind::Arm64);
}

void dump_armnt_function_table(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                               std::uint64_t address) {
    dump_arm_family_table(ctx, data, size, address, UnwindKind::ArmNT);
}

}  // namespace binspy
