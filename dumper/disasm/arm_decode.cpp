#include <array>

#include "dumper/disasm/arm.h"
#include "dumper/disasm/arm_tables.h"
#include "dumper/disasm/text_out.h"

namespace binspy::disasm {
namespace {

using arm::kRows;
using arm::kRowCount;

// The rows that can match a word, grouped by bits 20-27, each group in table
// order: a word is tried only against the rows of its group, so the first
// match is the same as over the whole table at a fraction of the cost.
constexpr std::uint32_t kGroupBits = 0x0FF00000;
constexpr bool row_fits_group(const arm::Row& row, std::uint32_t group) {
    return ((row.value ^ (group << 20)) & row.mask & kGroupBits) == 0;
}
constexpr bool unconditional_row(const arm::Row& row) { return (row.mask >> 28) == 0xF && (row.value >> 28) == 0xF; }

constexpr auto kGroupStart = [] {
    std::array<std::uint16_t, 257> start{};
    std::size_t n = 0;
    for (std::uint32_t g = 0; g < 256; ++g) {
        start[g] = static_cast<std::uint16_t>(n);
        for (const arm::Row& row : kRows) n += row_fits_group(row, g) ? 1 : 0;
    }
    start[256] = static_cast<std::uint16_t>(n);
    return start;
}();
constexpr auto kGroupRows = [] {
    std::array<std::uint16_t, kGroupStart[256]> rows{};
    std::size_t n = 0;
    for (std::uint32_t g = 0; g < 256; ++g)
        for (std::size_t r = 0; r < kRowCount; ++r)
            if (row_fits_group(kRows[r], g)) rows[n++] = static_cast<std::uint16_t>(r);
    return rows;
}();

constexpr std::uint32_t field(std::uint32_t word, unsigned from, unsigned to) {
    const unsigned width = to - from + 1;
    return width >= 32 ? word >> from : (word >> from) & ((1u << width) - 1);
}
constexpr bool bit(std::uint32_t word, unsigned n) { return (word >> n) & 1; }

void put_register(TextOut& out, std::uint32_t n) { out.str(arm::kRegisters[n & 15]); }

// Operand o without the immediate form: a register and its shift.
void put_shifted_register(TextOut& out, std::uint32_t word) {
    put_register(out, field(word, 0, 3));
    const std::uint32_t type = field(word, 5, 6);
    if (bit(word, 4)) {
        out.str(", ");
        out.str(arm::kShifts[type]);
        out.put(' ');
        put_register(out, field(word, 8, 11));
        return;
    }
    std::uint32_t amount = field(word, 7, 11);
    if (amount == 0) {
        if (type == 0) return;
        if (type == 3) {
            out.str(", rrx");
            return;
        }
        amount = 32;  // lsr #0 and asr #0 stand for a shift by 32
    }
    out.str(", ");
    out.str(arm::kShifts[type]);
    out.str(" #");
    out.hex(amount);
}

void put_data_operand(TextOut& out, std::uint32_t word) {
    if (bit(word, 25)) {
        const std::uint32_t imm = field(word, 0, 7);
        const unsigned rotate = 2 * field(word, 8, 11);
        out.put('#');
        out.hex(rotate ? (imm >> rotate) | (imm << (32 - rotate)) : imm);
        return;
    }
    put_shifted_register(out, word);
}

char sign_of(std::uint32_t word) { return bit(word, 23) ? '+' : '-'; }

// "[base, #+X]", "[base], #+X" or "[base]" for an immediate offset.
void put_immediate_address(TextOut& out, std::uint32_t word, std::uint32_t offset) {
    out.put('[');
    put_register(out, field(word, 16, 19));
    if (offset == 0) {
        out.put(']');
    } else if (bit(word, 24)) {
        out.str(", #");
        out.put(sign_of(word));
        out.hex(offset);
        out.put(']');
    } else {
        out.str("], #");
        out.put(sign_of(word));
        out.hex(offset);
    }
}

// Addressing mode 2 (word and byte transfers, pld).
void put_mode2_address(TextOut& out, std::uint32_t pc, std::uint32_t word) {
    const std::uint32_t base = field(word, 16, 19);
    if (bit(word, 25)) {
        out.put('[');
        put_register(out, base);
        out.str(bit(word, 24) ? ", " : "], ");
        out.put(sign_of(word));
        put_shifted_register(out, word);
        if (bit(word, 24)) out.put(']');
        if (bit(word, 21)) out.put('!');
        return;
    }
    const std::uint32_t offset = field(word, 0, 11);
    put_immediate_address(out, word, offset);
    if (bit(word, 21)) out.put('!');
    if (base == 15) {
        out.str("  ; PC+8");
        out.put(sign_of(word));
        out.hex(offset);
        out.str(" = ");
        out.hex(bit(word, 23) ? pc + 8 + offset : pc + 8 - offset, 8);
    }
}

// Addressing mode 3 (halfword, signed byte and doubleword transfers).
void put_mode3_address(TextOut& out, std::uint32_t word) {
    if (bit(word, 22)) {
        put_immediate_address(out, word, (field(word, 8, 11) << 4) | field(word, 0, 3));
    } else {
        out.put('[');
        put_register(out, field(word, 16, 19));
        out.str(bit(word, 24) ? ", " : "], ");
        out.put(sign_of(word));
        put_register(out, field(word, 0, 3));
        if (bit(word, 24)) out.put(']');
    }
    if (bit(word, 21)) out.put('!');
}

// Coprocessor address: an 8-bit offset in words (bytes for the iWMMXt byte
// and halfword transfers, scale 1).
void put_coprocessor_address(TextOut& out, std::uint32_t word, std::uint32_t scale) {
    const std::uint32_t offset = field(word, 0, 7) * scale;
    out.put('[');
    put_register(out, field(word, 16, 19));
    if (bit(word, 24)) {
        if (offset) {
            out.str(",#");
            out.put(sign_of(word));
            out.hex(offset);
        }
        out.put(']');
    } else {
        out.put(']');
        if (offset) {
            out.str(", #");
            out.put(sign_of(word));
            out.hex(offset);
        }
    }
    if (bit(word, 21)) out.put('!');
}

// Register list: runs of three or more of r0 to r10 as "first - last".
void put_register_list(TextOut& out, std::uint32_t word) {
    out.put('{');
    bool first = true;
    for (unsigned r = 0; r < 16;) {
        if (!bit(word, r)) {
            ++r;
            continue;
        }
        unsigned end = r;
        if (r <= 10)
            while (end + 1 <= 10 && bit(word, end + 1)) ++end;
        if (!first) out.str(", ");
        first = false;
        if (end - r >= 2) {
            put_register(out, r);
            out.str(" - ");
            put_register(out, end);
            r = end + 1;
        } else {
            put_register(out, r);
            ++r;
        }
    }
    out.put('}');
}

void put_target(TextOut& out, std::uint32_t pc, std::uint32_t target, const TargetContext* targets) {
    RelocIndex::Hit hit;
    if (targets && targets->relocs && targets->relocs->find(pc, hit)) {
        out.str(hit.name);
        return;
    }
    out.hex(target, 8);
}

std::int32_t branch_offset(std::uint32_t word) {
    // The 24-bit field, sign-extended, in words.
    return static_cast<std::int32_t>(word << 8) >> 6;
}

void put_single(TextOut& out, std::uint32_t n) {
    out.put('s');
    out.dec(n);
}
void put_double(TextOut& out, std::uint32_t n) {
    out.put('d');
    out.dec(n);
}

// The VFP register operands y (single) and z (double) by selector digit.
void put_vfp_single(TextOut& out, std::uint32_t word, unsigned selector) {
    switch (selector) {
        case 0: put_single(out, field(word, 0, 3) * 2 + bit(word, 5)); return;
        case 1: put_single(out, field(word, 12, 15) * 2 + bit(word, 22)); return;
        case 2: put_single(out, field(word, 16, 19) * 2 + bit(word, 7)); return;
        case 3: {
            const std::uint32_t first = field(word, 12, 15) * 2 + bit(word, 22);
            out.put('{');
            put_single(out, first);
            out.str(" - ");
            put_single(out, first + field(word, 0, 7) - 1);
            out.put('}');
            return;
        }
        case 4: {
            const std::uint32_t first = field(word, 0, 3) * 2 + bit(word, 5);
            out.put('{');
            put_single(out, first);
            out.str(", ");
            put_single(out, first + 1);
            out.put('}');
            return;
        }
        default: out.put('?');
    }
}
void put_vfp_double(TextOut& out, std::uint32_t word, unsigned selector) {
    switch (selector) {
        case 0: put_double(out, field(word, 0, 3)); return;
        case 1: put_double(out, field(word, 12, 15)); return;
        case 2: put_double(out, field(word, 16, 19)); return;
        case 3: {
            const std::uint32_t first = field(word, 12, 15);
            out.put('{');
            put_double(out, first);
            out.str(" - ");
            put_double(out, first + field(word, 0, 7) / 2 - 1);
            out.put('}');
            return;
        }
        default: out.put('?');
    }
}

constexpr std::size_t kMnemonicColumn = 12;

void expand(TextOut& out, const char* format, std::uint32_t pc, std::uint32_t word, const TargetContext* targets) {
    for (const char* p = format; *p;) {
        if (*p == '\t') {
            out.pad_to(kMnemonicColumn);
            ++p;
            continue;
        }
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        ++p;
        // Optional bit field: N or N-M.
        bool has_field = false;
        unsigned from = 0, to = 0;
        if (*p >= '0' && *p <= '9') {
            has_field = true;
            while (*p >= '0' && *p <= '9') from = from * 10 + unsigned(*p++ - '0');
            to = from;
            if (*p == '-' && p[1] >= '0' && p[1] <= '9') {
                ++p;
                to = 0;
                while (*p >= '0' && *p <= '9') to = to * 10 + unsigned(*p++ - '0');
            }
            if (from > 31) from = 31;
            if (to > 31) to = 31;
            if (to < from) to = from;
        }
        const std::uint32_t value = field(word, from, to);
        const char conversion = *p;
        if (!conversion) break;
        ++p;
        switch (conversion) {
            case '\'':
                if (*p) {
                    if (bit(word, from)) out.put(*p);
                    ++p;
                }
                break;
            case '`':
                if (*p) {
                    if (!bit(word, from)) out.put(*p);
                    ++p;
                }
                break;
            case '?':
                if (*p && p[1]) {
                    out.put(bit(word, from) ? p[0] : p[1]);
                    p += 2;
                } else {
                    while (*p) ++p;
                }
                break;
            case 'r': put_register(out, value); break;
            case 'd': out.dec(value); break;
            case 'w':
            case 'W': out.dec(value + 1); break;
            case 'x': out.hex(value); break;
            case 'X': out.hex(value, 1); break;
            case 'c': out.str(arm::kConditions[word >> 28]); break;
            case 'p':
                if (field(word, 12, 15) == 0xF) out.put('p');
                break;
            case 't':
                if (bit(word, 21) && !bit(word, 24)) out.put('t');
                break;
            case 'o': put_data_operand(out, word); break;
            case 'a': put_mode2_address(out, pc, word); break;
            case 's': put_mode3_address(out, word); break;
            case 'A': put_coprocessor_address(out, word, 4); break;
            case 'm': put_register_list(out, word); break;
            case 'b': put_target(out, pc, pc + 8 + std::uint32_t(branch_offset(word)), targets); break;
            case 'B':
                put_target(out, pc, pc + 8 + (std::uint32_t(branch_offset(word)) | (bit(word, 24) << 1)), targets);
                break;
            case 'C':
                out.put('_');
                if (bit(word, 16)) out.put('c');
                if (bit(word, 17)) out.put('x');
                if (bit(word, 18)) out.put('s');
                if (bit(word, 19)) out.put('f');
                break;
            case 'y': put_vfp_single(out, word, has_field ? from : 0); break;
            case 'z': put_vfp_double(out, word, has_field ? from : 0); break;
            // The iWMMXt and Maverick operands.
            case 'g':
                out.str("wr");
                out.dec(value);
                break;
            case 'G': out.str(arm::kWmmxControl[value & 15]); break;
            case 'L': out.put("bhwd"[(bit(word, 8) << 1) | bit(word, 22)]); break;
            case 'l': put_coprocessor_address(out, word, bit(word, 8) ? 4 : 1); break;
            case 'Z':
                out.str("0x");
                out.hex((field(word, 20, 23) << 4) | field(word, 0, 3), 2);
                break;
            case 'I': {
                // Seven-bit signed shift count: bits 0-3 low, bits 5-7 high.
                const std::uint32_t raw = field(word, 0, 3) | (field(word, 5, 7) << 4);
                const int count = raw & 0x40 ? int(raw) - 128 : int(raw);
                if (count < 0) out.put('-');
                out.dec(unsigned(count < 0 ? -count : count));
                break;
            }
            default: out.put('?'); break;
        }
    }
}

}  // namespace

std::size_t arm_row_of(std::uint32_t word) {
    const std::uint32_t group = field(word, 20, 27);
    const std::uint16_t* begin = kGroupRows.data() + kGroupStart[group];
    const std::uint16_t* end = kGroupRows.data() + kGroupStart[group + 1];
    if ((word >> 28) == 0xF) {
        for (const std::uint16_t* r = begin; r != end; ++r) {
            const arm::Row& row = kRows[*r];
            if (unconditional_row(row) && (word & row.mask) == row.value) return *r;
        }
    }
    for (const std::uint16_t* r = begin; r != end; ++r) {
        const arm::Row& row = kRows[*r];
        if ((word & row.mask) == row.value) return *r;
    }
    return arm::kRowUndefined;
}

void arm_decode_one(std::uint32_t pc, std::uint32_t word, char* text, std::size_t text_size,
                    const TargetContext* targets) {
    TextOut out(text, text_size);
    expand(out, kRows[arm_row_of(word)].format, pc, word, targets);
}

}  // namespace binspy::disasm
