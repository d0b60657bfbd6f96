#include "dumper/rawdata.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_hex(std::string& line, std::uint64_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) line.push_back(kHex[(value >> shift) & 0xF]);
}

// An address as "%08llX" prints it: eight digits, more when it needs them.
void append_address(std::string& line, std::uint64_t value) {
    int digits = 8;
    while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
    append_hex(line, value, digits);
}

// A position inside the section (counted from its first byte) with the table
// index of the symbol or relocation that belongs there.
struct Mark {
    std::uint32_t offset;
    std::uint32_t index;
};

// Walks the marks in step with ascending positions: the first mark at a
// position is the one that counts, and positions the dump steps over are
// skipped, as an equality test at every item would skip them.
class MarkCursor {
public:
    explicit MarkCursor(std::vector<Mark> marks) : marks_(std::move(marks)) {
        std::stable_sort(marks_.begin(), marks_.end(),
                         [](const Mark& a, const Mark& b) { return a.offset < b.offset; });
    }
    const Mark* at(std::uint64_t offset) {
        while (next_ < marks_.size() && marks_[next_].offset < offset) ++next_;
        return next_ < marks_.size() && marks_[next_].offset == offset ? &marks_[next_] : nullptr;
    }

private:
    std::vector<Mark> marks_;
    std::size_t next_ = 0;
};

bool relocates_word(std::uint16_t machine, std::uint16_t type) {
    if (machine == 0x014C) return type == 6 || type == 20;  // I386_DIR32, I386_REL32
    if (machine == 0x01C0) return type == 1;                // ARM_ADDR32
    if (machine == 0x01C4) return type == 1 || type == 10;  // ARM_ADDR32, ARM_REL32
    if (machine == 0xAA64 || machine == 0xA641 || machine == 0xA64E)
        return type == 1 || type == 17;  // ARM64_ADDR32, ARM64_REL32
    return false;
}

}  // namespace

void dump_raw_data(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                   std::uint64_t address, std::uint16_t section_number,
                   std::string_view section_name) {
    const unsigned unit = static_cast<unsigned>(options().raw_data_unit);
    if (unit == 0) return;
    Output& o = out();
    o.print("\nRAW DATA #%hd\n", section_number);
    if (size == 0) return;
    const ByteView& file = ctx.file;

    // Labels: symbols whose address (symbol_address) is the item's address.
    std::vector<Mark> label_marks;
    for (const SectionLabel& l : section_labels(ctx, section_number, section_name)) {
        std::uint64_t off = symbol_address(ctx, section_number, l.value) - address;
        if (off < size) label_marks.push_back({static_cast<std::uint32_t>(off), l.symbol_index});
    }
    MarkCursor labels(std::move(label_marks));

    // Relocated words: the section's relocations of the types that patch a
    // whole 32-bit word.
    std::vector<Mark> reloc_marks;
    if (ctx.machine == 0x014C || ctx.machine == 0x01C0 || ctx.machine == 0x01C4 || ctx.machine == 0xAA64 ||
        ctx.machine == 0xA641 || ctx.machine == 0xA64E) {
        for (std::uint32_t i = 0; i < ctx.reloc_count; ++i) {
            Relocation r = ctx.relocation(i);
            // Relocation offsets are 32-bit addresses of the section.
            std::uint32_t off = r.offset - static_cast<std::uint32_t>(address);
            if (off < size && relocates_word(ctx.machine, r.type)) reloc_marks.push_back({off, i});
        }
    }
    MarkCursor relocs(std::move(reloc_marks));

    std::string line;
    line.reserve(256);
    const std::string blank_cell(2 * unit + 1, ' ');

    // Ends the line of the bytes [start, end): pads the cells up to the end of
    // the 16-byte block, then the ASCII column, shifted as the line began.
    auto finish_line = [&](std::uint64_t start, std::uint64_t end) {
        std::uint64_t end_addr = address + end;
        std::uint32_t to_block_end = static_cast<std::uint32_t>((16 - end_addr % 16) % 16);
        for (std::uint32_t step = 0; step < to_block_end; step += unit) line += blank_cell;
        line.append((address + start) % 16, ' ');
        // The characters stop at the section's end, like the cells.
        for (std::uint64_t k = start; k < end && k < size; ++k) {
            std::uint8_t b = file.u8(data + k);
            line.push_back(b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.');
        }
        line.push_back('\n');
        o.write(line);
        line.clear();
    };

    std::uint64_t pos = 0;         // offset of the next item
    std::uint64_t line_start = 0;  // offset where the open line began
    bool first = true;
    bool after_reloc = false;
    // Bytes behind the open line are not read again: give their pages back now
    // and then, so a long dump does not hold the whole file in memory.
    constexpr std::uint64_t kReleaseStep = 1u << 20;
    std::uint64_t released = 0;
    try {
        while (pos < size) {
            if (line_start - released >= kReleaseStep) {
                file.release(data + released, line_start - released);
                released = line_start;
            }
            // Only PE32+ images have addresses beyond 32 bits.
            const std::uint64_t addr = ctx.pe32plus ? address + pos : static_cast<std::uint32_t>(address + pos);
            const Mark* label = labels.at(pos);
            if (first || addr % 16 == 0 || label || after_reloc) {
                if (line_start < pos) finish_line(line_start, pos);
                if (label) {
                    line += symbol_name(ctx, ctx.symbol(label->index));
                    line += ":\n";
                }
                line.push_back('[');
                append_address(line, addr);
                line += "] ";
                for (std::uint32_t step = 0; step < addr % 16; step += unit) line += blank_cell;
                line_start = pos;
                after_reloc = false;
                first = false;
            }
            if (const Mark* r = relocs.at(pos)) {
                if (size - pos < 4) {
                    // A word that the section's end cuts short: only its bytes
                    // inside the section are read, shown as the low-order
                    // digits, as for the last item of any other section.
                    const unsigned have = static_cast<unsigned>(size - pos);
                    line.append(2 * (4 - have), ' ');
                    for (unsigned k = have; k-- > 0;) append_hex(line, file.u8(data + pos + k), 2);
                } else {
                    append_hex(line, file.u32(data + pos), 8);
                }
                line.push_back('=');
                line += symbol_name(ctx, ctx.symbol(ctx.relocation(r->index).symbol_index));
                pos += 4;
                after_reloc = true;
                continue;
            }
            if (size - pos < unit) {
                // The last item of a section whose size is no multiple of the
                // unit: only its bytes inside the section are shown, as the
                // low-order digits of the value; the digits of the bytes that
                // belong to whatever follows (or lie past the end of the file)
                // stay blank.
                const unsigned have = static_cast<unsigned>(size - pos);
                line.append(2 * (unit - have), ' ');
                for (unsigned k = have; k-- > 0;) append_hex(line, file.u8(data + pos + k), 2);
                line.push_back(' ');
                pos += unit;
                continue;
            }
            switch (unit) {
            case 1: append_hex(line, file.u8(data + pos), 2); break;
            case 2: append_hex(line, file.u16(data + pos), 4); break;
            default: append_hex(line, file.u32(data + pos), 8); break;
            }
            line.push_back(' ');
            pos += unit;
        }
    } catch (const ReadOutside&) {
        // A section that runs past the end of the file: what was read of the
        // open line stays printed before the driver reports the damage.
        o.write(line);
        throw;
    }
    if (line_start < pos) finish_line(line_start, pos);
}

void dump_guids(const DumpContext& ctx, std::uint64_t data, std::uint32_t size,
                std::uint16_t section_number, std::string_view section_name) {
    if (!options().guids || size % 16 != 0) return;
    const ByteView& file = ctx.file;
    for (const SectionLabel& l : section_labels(ctx, section_number, section_name)) {
        if (l.value % 16 != 0 || l.value >= size) continue;
        std::string name = symbol_name(ctx, ctx.symbol(l.symbol_index));
        if (!name.empty() && name[0] == '_') name.erase(0, 1);
        const std::uint64_t k = data + l.value;
        auto b = file.bytes(k + 8, 8);
        out().print("const GUID %s = {0x%x,0x%x,0x%x,{0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x,0x%x}};\n",
                    name.c_str(), file.u32(k), file.u16(k + 4), file.u16(k + 6), b[0], b[1], b[2],
                    b[3], b[4], b[5], b[6], b[7]);
    }
}

namespace {
// Byte-wise ordered totals (std::string compares its bytes as unsigned char).
std::map<std::string, std::uint32_t, std::less<>>& summary() {
    static std::map<std::string, std::uint32_t, std::less<>> totals;
    return totals;
}
}  // namespace

void summary_add(std::string_view name, std::uint32_t size) {
    auto& totals = summary();
    auto it = totals.find(name);
    if (it == totals.end()) totals.emplace(std::string(name), size);
    else it->second += size;
}

void summary_print() {
    auto& totals = summary();
    if (totals.empty()) return;
    Output& o = out();
    o.print("\nSUMMARY\n");
    for (const auto& [name, total] : totals) o.print("%8X %s\n", total, name.c_str());
}

void summary_reset() { summary().clear(); }

}  // namespace binspy
