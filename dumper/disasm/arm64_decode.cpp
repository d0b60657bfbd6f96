#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dumper/disasm/arm64.h"
#include "dumper/disasm/arm64_tables.h"
#include "dumper/disasm/text_out.h"

namespace binspy::disasm {
namespace {

using arm64::kRowCount;
using arm64::kRows;
using arm64::When;

// The rows that can match a word, grouped by bits 21-31, each group in table
// order: a word is tried only against the rows of its group. A row joins
// every group its mask leaves possible (its free key bits enumerated).
constexpr unsigned kKeyShift = 21;
constexpr std::uint32_t kGroupCount = 1u << (32 - kKeyShift);

template <typename Visit>
constexpr void for_each_group(const arm64::Row& row, Visit visit) {
    const std::uint32_t fixed = row.mask >> kKeyShift, value = (row.value >> kKeyShift) & fixed;
    const std::uint32_t free = ~fixed & (kGroupCount - 1);
    for (std::uint32_t sub = free;; sub = (sub - 1) & free) {
        visit(value | sub);
        if (sub == 0) break;
    }
}

constexpr auto kGroupStart = [] {
    std::array<std::uint32_t, kGroupCount + 1> start{};
    for (const arm64::Row& row : kRows) for_each_group(row, [&](std::uint32_t g) { ++start[g + 1]; });
    for (std::uint32_t g = 0; g < kGroupCount; ++g) start[g + 1] += start[g];
    return start;
}();
constexpr auto kGroupRows = [] {
    std::array<std::uint16_t, kGroupStart[kGroupCount]> rows{};
    std::array<std::uint32_t, kGroupCount> next{};
    for (std::uint32_t g = 0; g < kGroupCount; ++g) next[g] = kGroupStart[g];
    for (std::size_t r = 0; r < kRowCount; ++r)
        for_each_group(kRows[r], [&](std::uint32_t g) { rows[next[g]++] = static_cast<std::uint16_t>(r); });
    return rows;
}();

// The same rows in group order with their match bits side by side, so that the
// search reads one small, contiguous run per word instead of hopping through
// the full rows (format pointer and all).
struct GroupEntry {
    std::uint32_t value;
    std::uint32_t mask;
    std::uint16_t row;
    bool always;  // no extra condition to test
};
constexpr auto kGroupEntries = [] {
    std::array<GroupEntry, kGroupRows.size()> entries{};
    for (std::size_t i = 0; i < kGroupRows.size(); ++i) {
        const arm64::Row& row = kRows[kGroupRows[i]];
        entries[i] = {row.value, row.mask, kGroupRows[i], row.when == When::Always};
    }
    return entries;
}();

constexpr std::uint32_t field(std::uint32_t word, unsigned from, unsigned to) {
    const unsigned width = to - from + 1;
    return width >= 32 ? word >> from : (word >> from) & ((1u << width) - 1);
}
constexpr bool bit(std::uint32_t word, unsigned n) { return (word >> n) & 1; }
constexpr std::int64_t sign_extend(std::uint64_t v, unsigned width) {
    const std::uint64_t m = std::uint64_t(1) << (width - 1);
    return static_cast<std::int64_t>((v ^ m) - m);
}

constexpr std::uint64_t ones(unsigned n) { return n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1; }
constexpr std::uint64_t ror(std::uint64_t v, unsigned r, unsigned esize) {
    r %= esize;
    return r == 0 ? v : ((v >> r) | (v << (esize - r))) & ones(esize);
}

// The bitmask immediate of N:immr:imms for a register of width bits; false for
// the reserved encodings.
constexpr bool decode_bitmask(std::uint32_t n, std::uint32_t immr, std::uint32_t imms, unsigned width,
                              std::uint64_t& value) {
    const std::uint32_t combined = (n << 6) | (~imms & 0x3F);
    if (combined == 0) return false;
    unsigned len = 31 - static_cast<unsigned>(__builtin_clz(combined));
    if (len < 1) return false;
    const unsigned esize = 1u << len;
    if (esize > width) return false;
    const std::uint32_t levels = esize - 1;
    const std::uint32_t s = imms & levels, r = immr & levels;
    if (s == levels) return false;
    std::uint64_t elem = ror(ones(s + 1), r, esize);
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; i += esize) v |= elem << i;
    value = width == 64 ? v : v & 0xFFFFFFFFu;
    return true;
}

bool bitmask_of(std::uint32_t word, std::uint64_t& value) {
    return decode_bitmask(bit(word, 22), field(word, 16, 21), field(word, 10, 15), bit(word, 31) ? 64 : 32, value);
}

// Whether a move-wide instruction would express the value instead (the mov
// alias of a bitmask orr is then not preferred).
bool move_wide_preferred(std::uint32_t word) {
    const bool sf = bit(word, 31);
    const std::uint32_t n = bit(word, 22), imms = field(word, 10, 15), immr = field(word, 16, 21);
    const unsigned width = sf ? 64 : 32;
    if (sf && n != 1) return false;
    if (!sf && !(n == 0 && (imms & 0x20) == 0)) return false;
    if (imms < 16) return ((-static_cast<int>(immr)) & 15) <= 15 - static_cast<int>(imms);
    if (static_cast<int>(imms) >= static_cast<int>(width) - 15)
        return (immr & 15) <= imms - (width - 15);
    return false;
}

void put_reg(TextOut& out, std::uint32_t n, bool x, bool sp) {
    n &= 31;
    if (n == 31) {
        out.str(sp ? (x ? "sp" : "wsp") : (x ? "xzr" : "wzr"));
        return;
    }
    out.put(x ? 'x' : 'w');
    out.dec(n);
}

void put_vreg(TextOut& out, char kind, std::uint32_t n) {
    out.put(kind);
    out.dec(n & 31);
}

void put_hex(TextOut& out, std::uint64_t v) {
    char tmp[17];
    int n = 0;
    do {
        tmp[n++] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    } while (v);
    out.str("#0x");
    while (n) out.put(tmp[--n]);
}

void put_signed(TextOut& out, std::int64_t v) {
    if (v < 0) {
        out.put('-');
        const std::uint64_t m = 0 - static_cast<std::uint64_t>(v);
        if (m > 0xFFFFFFFFu) {
            char tmp[21];
            int n = 0;
            std::uint64_t u = m;
            do {
                tmp[n++] = char('0' + u % 10);
                u /= 10;
            } while (u);
            while (n) out.put(tmp[--n]);
            return;
        }
        out.dec(static_cast<unsigned>(m));
        return;
    }
    const std::uint64_t u0 = static_cast<std::uint64_t>(v);
    if (u0 > 0xFFFFFFFFu) {
        char tmp[21];
        int n = 0;
        std::uint64_t u = u0;
        do {
            tmp[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        while (n) out.put(tmp[--n]);
        return;
    }
    out.dec(static_cast<unsigned>(u0));
}
void put_imm(TextOut& out, std::int64_t v) {
    out.put('#');
    put_signed(out, v);
}

// Vector arrangements by size (0-3) and Q.
constexpr const char* kArrangement[8] = {"8b", "16b", "4h", "8h", "2s", "4s", "1d", "2d"};

void put_vector(TextOut& out, std::uint32_t n, std::uint32_t size, bool q) {
    put_vreg(out, 'v', n);
    out.put('.');
    out.str(kArrangement[((size & 3) << 1) | (q ? 1 : 0)]);
}

// The shortest decimal that reads back as v, with at least one digit after
// the point and no exponent (the immediates lie between 0.125 and 31).
void put_double(TextOut& out, double v) {
    char buf[48];
    for (int digits = 1; digits <= 20; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*f", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    out.str(buf);
}

// The floating-point value of an 8-bit immediate (sign, 3-bit exponent,
// 4-bit fraction).
double fp_immediate(std::uint32_t imm8) {
    const bool negative = imm8 & 0x80;
    // value = (16 + fraction) / 16 * 2^exp: exp is cd + 1 with b clear, cd - 3 with b set.
    const int b = (imm8 >> 6) & 1;
    const int cd = (imm8 >> 4) & 3;
    const int exp = b ? cd - 3 : cd + 1;
    double v = (16.0 + (imm8 & 15)) / 16.0;
    for (int i = 0; i < exp; ++i) v *= 2;
    for (int i = 0; i > exp; --i) v /= 2;
    return negative ? -v : v;
}

// The 64-bit value of a byte-mask immediate (each bit of abcdefgh a byte of ones).
std::uint64_t byte_mask(std::uint32_t imm8) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        if (imm8 & (1u << i)) v |= std::uint64_t(0xFF) << (8 * i);
    return v;
}

std::uint32_t simd_imm8(std::uint32_t word) { return (field(word, 16, 18) << 5) | field(word, 5, 9); }

// The element size (0-3) of the highest set bit of immh (bits 19-22); 4 for none.
unsigned immh_size(std::uint32_t word) {
    const std::uint32_t immh = field(word, 19, 22);
    if (immh & 8) return 3;
    if (immh & 4) return 2;
    if (immh & 2) return 1;
    if (immh & 1) return 0;
    return 4;
}

void put_target(TextOut& out, std::uint64_t pc, std::uint64_t target, const TargetContext* targets, int digits) {
    RelocIndex::Hit hit;
    if (targets && targets->relocs && targets->relocs->find(pc, hit)) {
        out.str(hit.name);
        return;
    }
    out.hex(digits == 16 ? target : (target & 0xFFFFFFFFu), digits);
}

// The lowest set bit of imm5 gives the element size of the copy forms.
unsigned imm5_size(std::uint32_t word) {
    const std::uint32_t imm5 = field(word, 16, 20);
    for (unsigned s = 0; s < 4; ++s)
        if (imm5 & (1u << s)) return s;
    return 4;
}
constexpr char kElementLetter[4] = {'b', 'h', 's', 'd'};

void put_element(TextOut& out, std::uint32_t reg, unsigned size, std::uint32_t index) {
    put_vreg(out, 'v', reg);
    out.put('.');
    out.put(kElementLetter[size & 3]);
    out.put('[');
    out.dec(index);
    out.put(']');
}

// Structure load/store register lists: count registers from first, with an
// arrangement.
void put_list(TextOut& out, std::uint32_t first, unsigned count, const char* arrangement) {
    out.put('{');
    for (unsigned i = 0; i < count; ++i) {
        if (i) out.str(", ");
        put_vreg(out, 'v', (first + i) & 31);
        out.put('.');
        out.str(arrangement);
    }
    out.put('}');
}

// The number of registers of a multiple-structure load or store (opcode in
// bits 12-15) and how many elements each structure has.
unsigned multiple_count(std::uint32_t word) {
    switch (field(word, 12, 15)) {
        case 0: return 4;  // ld4/st4
        case 2: return 4;  // ld1/st1 four registers
        case 4: return 3;
        case 6: return 3;
        case 7: return 1;
        case 8: return 2;
        case 10: return 2;
        default: return 0;
    }
}

// Name lookup in a sorted-free small table of (key, name).
template <std::size_t N>
const char* find_name(const arm64::Named (&table)[N], std::uint32_t key) {
    for (const arm64::Named& n : table)
        if (n.key == key) return n.name;
    return nullptr;
}

void put_sysreg(TextOut& out, std::uint32_t word) {
    const std::uint32_t key = field(word, 5, 20);  // op0:op1:CRn:CRm:op2
    if (const char* name = find_name(arm64::kSystemRegisters, key)) {
        out.str(name);
        return;
    }
    out.put('s');
    out.dec(2 + bit(word, 19));
    out.put('_');
    out.dec(field(word, 16, 18));
    out.str("_c");
    out.dec(field(word, 12, 15));
    out.str("_c");
    out.dec(field(word, 8, 11));
    out.put('_');
    out.dec(field(word, 5, 7));
}

// The named system operation of a sys word (dc, ic, at, tlbi), or null.
const arm64::SysOp* sys_alias(std::uint32_t word) {
    const std::uint32_t key = field(word, 5, 18);  // op1:CRn:CRm:op2
    for (const arm64::SysOp& op : arm64::kSysOps)
        if (op.key == key) return &op;
    return nullptr;
}

constexpr std::size_t kMnemonicColumn = 12;

// Whether the row's extra condition holds for word.
bool condition_holds(When when, std::uint32_t word) {
    const std::uint32_t rd = field(word, 0, 4), rn = field(word, 5, 9), rm = field(word, 16, 20);
    const std::uint32_t immr = field(word, 16, 21), imms = field(word, 10, 15);
    const std::uint32_t size = field(word, 22, 23);
    const bool q = bit(word, 30), sf = bit(word, 31);
    switch (when) {
        case When::Always: return true;
        case When::RdOrRnSp: return rd == 31 || rn == 31;
        case When::BitmaskValid: {
            std::uint64_t v;
            return bitmask_of(word, v);
        }
        case When::MovBitmask: {
            std::uint64_t v;
            return bitmask_of(word, v) && !move_wide_preferred(word);
        }
        case When::Lsl: return imms != (sf ? 63u : 31u) && imms + 1 == immr;
        case When::ImmsBelowImmr: return imms < immr;
        case When::RnEqualsRm: return rn == rm;
        case When::CondNotAlways: return field(word, 12, 15) < 14;
        case When::RnEqualsRmCond: return rn == rm && rn != 31 && field(word, 12, 15) < 14;
        case When::WideHw32: return sf || field(word, 21, 22) < 2;
        case When::MovzAlias:
            return (sf || field(word, 21, 22) < 2) && !(field(word, 5, 20) == 0 && field(word, 21, 22) != 0);
        case When::MovnAlias:
            if (!sf && field(word, 21, 22) >= 2) return false;
            if (field(word, 5, 20) == 0 && field(word, 21, 22) != 0) return false;
            // A 32-bit movn of 0xFFFF (the value 0xFFFF0000... as movn) stays movn.
            return sf || field(word, 5, 20) != 0xFFFF;
        case When::SysAlias: {
            const arm64::SysOp* op = sys_alias(word);
            return op && (op->has_register || rd == 31);
        }
        case When::PstateKnown: return true;
        case When::Imm6Valid: return sf || !bit(word, 15);
        case When::AddShift: return size != 3 && (sf || !bit(word, 15));
        case When::Imm3Valid: return field(word, 10, 12) <= 4;
        case When::OptionValid: return bit(word, 14);
        case When::PairIndexed: return field(word, 23, 24) != 0;
        case When::EvenPair: return (rd & 1) == 0 && (rm & 1) == 0;
        case When::FpType: return size != 2;
        case When::FpTypeSD: return size < 2;
        case When::FixedPoint: return size != 2 && (sf || bit(word, 15));
        case When::NotSize3: return size != 3;
        case When::NotSize3Q0: return !(size == 3 && !q);
        case When::Size1Or2: return size == 1 || size == 2;
        case When::SizeBelow2: return size < 2;
        case When::SizeIs0: return size == 0;
        case When::SzQValid: return !(bit(word, 22) && !q);
        case When::AcrossSize: return size != 3 && !(size == 2 && !q);
        case When::ComplexSize: return size != 0 && !(size == 3 && !q);
        case When::ComplexElement:
            return (size == 1 && !(bit(word, 11) && !q)) || (size == 2 && q && !bit(word, 21));
        case When::TagIndexed: return field(word, 10, 11) != 0;
        case When::ExtValid: return q || !bit(word, 14);
        case When::FpElement: return !(bit(word, 22) && bit(word, 21)) && !(bit(word, 22) && !q);
        case When::FpScalarElement: return !(bit(word, 22) && bit(word, 21));
        case When::ImmhSet: return field(word, 19, 22) != 0;
        case When::ImmhVector: return field(word, 19, 22) != 0 && !(bit(word, 22) && !q);
        case When::ImmhNarrow: return field(word, 19, 22) != 0 && !bit(word, 22);
        case When::ImmhScalarD: return bit(word, 22);
        case When::ImmhFp: return field(word, 20, 22) != 0;
        case When::ImmhFpVector: return field(word, 20, 22) != 0 && !(bit(word, 22) && !q);
        case When::ImmhLongZero: {
            const unsigned s = immh_size(word);
            return s < 3 && field(word, 16, 22) == (8u << s);
        }
        case When::Imm5Valid: return imm5_size(word) < 4;
        case When::DupValid: {
            const unsigned s = imm5_size(word);
            return s < 4 && !(s == 3 && !q);
        }
        case When::Imm5Smov: {
            const unsigned s = imm5_size(word);
            return q ? s < 3 : s < 2;
        }
        case When::Imm5Umov: {
            const unsigned s = imm5_size(word);
            return q ? s == 3 : s < 3;
        }
        case When::Imm5MovW: return !q && imm5_size(word) == 2;
        case When::Imm5MovX: return q && imm5_size(word) == 3;
        case When::MultipleCount: {
            const std::uint32_t opcode = field(word, 12, 15);
            const bool structures = opcode == 0 || opcode == 4 || opcode == 8;
            return multiple_count(word) != 0 && !(structures && field(word, 10, 11) == 3 && !q);
        }
        case When::LaneValid: {
            const std::uint32_t s = bit(word, 12), lsize = field(word, 10, 11);
            switch (field(word, 14, 15)) {
                case 0: return true;
                case 1: return (lsize & 1) == 0;
                case 2: return lsize == 0 || (lsize == 1 && s == 0);
                default: return false;
            }
        }
    }
    return false;
}

struct Expander {
    TextOut& out;
    std::uint64_t pc;
    std::uint32_t word;
    const TargetContext* targets;
    int digits;

    void gpr(std::uint32_t n, char kind) {
        switch (kind) {
            case 'r': put_reg(out, n, bit(word, 31), false); break;
            case 's': put_reg(out, n, bit(word, 31), true); break;
            case 'x': put_reg(out, n, true, false); break;
            case 'X': put_reg(out, n, true, true); break;
            case 'w': put_reg(out, n, false, false); break;
            case 'W': put_reg(out, n, false, true); break;
            default: break;
        }
    }

    // "[Xn|SP" then the rest of an address.
    void base() {
        out.put('[');
        put_reg(out, field(word, 5, 9), true, true);
    }

    void offset_address(std::int64_t offset, bool always) {
        base();
        if (offset != 0 || always) {
            out.str(", ");
            put_imm(out, offset);
        }
        out.put(']');
    }

    // Scale (log2 of the access size) of the unsigned-offset and register forms.
    unsigned access_scale() const {
        const unsigned size = field(word, 30, 31);
        if (bit(word, 26) && bit(word, 23) && size == 0) return 4;  // q registers
        return size;
    }

    void named(const char* name, std::size_t len, bool has_field, unsigned from, unsigned to) {
        // The formatter names are literals: their lengths are known here, so a
        // name is told apart by its length and first letter before any compare.
        auto is = [&](const auto& literal) {
            constexpr std::size_t n = sizeof(literal) - 1;
            return n == len && literal[0] == name[0] && std::memcmp(literal, name, n) == 0;
        };
        const std::uint32_t rd = field(word, 0, 4), rn = field(word, 5, 9), rm = field(word, 16, 20);
        const bool sf = bit(word, 31), q = bit(word, 30);
        const std::uint32_t size = field(word, 22, 23);
        const std::uint32_t reg = has_field ? field(word, from, from + 4) : rd;
        (void)to;
        if (is("addimm")) {
            put_imm(out, field(word, 10, 21));
            if (bit(word, 22)) out.str(", lsl #12");
        } else if (is("bitmask")) {
            std::uint64_t v = 0;
            bitmask_of(word, v);
            put_hex(out, v);
        } else if (is("wide")) {
            put_hex(out, field(word, 5, 20));
            if (const std::uint32_t hw = field(word, 21, 22)) {
                out.str(", lsl #");
                out.dec(hw * 16);
            }
        } else if (is("movz") || is("movn")) {
            std::uint64_t v = std::uint64_t(field(word, 5, 20)) << (16 * field(word, 21, 22));
            if (is("movn")) v = ~v;
            if (!sf) v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
            put_imm(out, static_cast<std::int64_t>(v));
        } else if (is("movbitmask")) {
            std::uint64_t v = 0;
            bitmask_of(word, v);
            if (!sf) v = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
            put_imm(out, static_cast<std::int64_t>(v));
        } else if (is("sreg") || is("lreg")) {
            put_reg(out, rm, sf, false);
            // A shift other than lsl prints even by 0: the word is another encoding.
            const std::uint32_t amount = field(word, 10, 15);
            if (amount != 0 || field(word, 22, 23) != 0) {
                out.str(", ");
                out.str(arm64::kShifts[field(word, 22, 23)]);
                out.str(" #");
                out.dec(amount);
            }
        } else if (is("ereg")) {
            const std::uint32_t option = field(word, 13, 15), amount = field(word, 10, 12);
            put_reg(out, rm, sf && (option & 3) == 3, false);
            // With sp as the destination or first source, the extend that
            // matches the register width prints as lsl.
            const bool lsl = ((rd == 31 && !bit(word, 29)) || rn == 31) && option == (sf ? 3u : 2u);
            if (lsl) {
                if (amount != 0) {
                    out.str(", lsl #");
                    out.dec(amount);
                }
            } else {
                out.str(", ");
                out.str(arm64::kExtends[option]);
                if (amount != 0) {
                    out.str(" #");
                    out.dec(amount);
                }
            }
        } else if (is("adr")) {
            const std::int64_t off = sign_extend((field(word, 5, 23) << 2) | field(word, 29, 30), 21);
            put_target(out, pc, pc + static_cast<std::uint64_t>(off), targets, digits);
        } else if (is("adrp")) {
            const std::int64_t off = sign_extend((field(word, 5, 23) << 2) | field(word, 29, 30), 21);
            put_target(out, pc, (pc & ~std::uint64_t(0xFFF)) + (static_cast<std::uint64_t>(off) << 12), targets,
                       digits);
        } else if (is("uoff")) {
            offset_address(std::int64_t(field(word, 10, 21)) << access_scale(), false);
        } else if (is("simm9")) {
            const std::int64_t off = sign_extend(field(word, 12, 20), 9);
            switch (field(word, 10, 11)) {
                case 1:  // post-index
                    base();
                    out.str("], ");
                    put_imm(out, off);
                    break;
                case 3:  // pre-index
                    offset_address(off, true);
                    out.put('!');
                    break;
                default: offset_address(off, false); break;
            }
        } else if (is("roff")) {
            const std::uint32_t option = field(word, 13, 15);
            base();
            out.str(", ");
            put_reg(out, rm, (option & 1) != 0, false);
            const bool s = bit(word, 12);
            if (option == 3) {
                if (s) {
                    out.str(", lsl #");
                    out.dec(access_scale());
                }
            } else {
                out.str(", ");
                out.str(arm64::kExtends[option]);
                if (s) {
                    out.str(" #");
                    out.dec(access_scale());
                }
            }
            out.put(']');
        } else if (is("pair")) {
            unsigned scale;
            if (bit(word, 26)) scale = 2 + field(word, 30, 31);
            else scale = 2 + bit(word, 31);
            const std::int64_t off = sign_extend(field(word, 15, 21), 7) * (std::int64_t(1) << scale);
            switch (field(word, 23, 24)) {
                case 1:
                    base();
                    out.str("], ");
                    put_imm(out, off);
                    break;
                case 3:
                    offset_address(off, true);
                    out.put('!');
                    break;
                default: offset_address(off, false); break;
            }
        } else if (is("pac")) {
            const std::int64_t off = sign_extend((bit(word, 22) << 9) | field(word, 12, 20), 10) * 8;
            offset_address(off, bit(word, 11));
            if (bit(word, 11)) out.put('!');
        } else if (is("sysreg")) {
            put_sysreg(out, word);
        } else if (is("sysop")) {
            const arm64::SysOp* op = sys_alias(word);
            if (!op) return;
            out.str(op->kind);
            out.pad_to(kMnemonicColumn);
            out.str(op->name);
            if (op->has_register) {
                out.str(", ");
                put_reg(out, rd, true, false);
            }
        } else if (is("sys")) {
            out.put('#');
            out.dec(field(word, 16, 18));
            out.str(", c");
            out.dec(field(word, 12, 15));
            out.str(", c");
            out.dec(field(word, 8, 11));
            out.str(", #");
            out.dec(field(word, 5, 7));
            if (rd != 31) {
                out.str(", ");
                put_reg(out, rd, true, false);
            }
        } else if (is("barrier")) {
            const std::uint32_t crm = field(word, 8, 11);
            if (const char* n = arm64::kBarrierOptions[crm]) out.str(n);
            else put_hex(out, crm);
        } else if (is("prfop")) {
            const std::uint32_t op = rd;
            if (const char* n = arm64::kPrefetchOps[op]) out.str(n);
            else put_imm(out, op);
        } else if (is("pstate")) {
            const std::uint32_t key = (field(word, 16, 18) << 3) | field(word, 5, 7);
            if (const char* n = find_name(arm64::kPstateFields, key)) out.str(n);
            else {
                out.str("s0_");
                out.dec(field(word, 16, 18));
                out.str("_c4_c");
                out.dec(field(word, 8, 11));
                out.put('_');
                out.dec(field(word, 5, 7));
            }
        } else if (is("fpimm")) {
            out.put('#');
            put_double(out, fp_immediate(field(word, 13, 20)));
        } else if (is("vfpimm")) {
            out.put('#');
            put_double(out, fp_immediate(simd_imm8(word)));
        } else if (is("imm8")) {
            put_imm(out, simd_imm8(word));
        } else if (is("mask64")) {
            put_hex(out, byte_mask(simd_imm8(word)));
        } else if (is("lsl32")) {
            if (const std::uint32_t a = field(word, 13, 14) * 8) {
                out.str(", lsl #");
                out.dec(a);
            }
        } else if (is("lsl16")) {
            if (const std::uint32_t a = bit(word, 13) * 8) {
                out.str(", lsl #");
                out.dec(a);
            }
        } else if (is("msl")) {
            out.str(", msl #");
            out.dec(bit(word, 12) ? 16 : 8);
        } else if (is("shr")) {
            const unsigned s = immh_size(word);
            put_imm(out, (16u << s) - field(word, 16, 22));
        } else if (is("shl")) {
            const unsigned s = immh_size(word);
            put_imm(out, field(word, 16, 22) - (8u << s));
        } else if (is("shT")) {
            put_vector(out, reg, immh_size(word), q);
        } else if (is("shL")) {
            put_vector(out, reg, immh_size(word) + 1, true);
        } else if (is("shZ")) {
            put_vreg(out, kElementLetter[immh_size(word) & 3], reg);
        } else if (is("shY")) {
            put_vreg(out, kElementLetter[(immh_size(word) + 1) & 3], reg);
        } else if (is("elem")) {
            // Integer by-element: h uses Rm of bits 16-19 and H:L:M.
            if (size == 1) put_element(out, field(word, 16, 19), 1, (bit(word, 11) << 2) | (bit(word, 21) << 1) | bit(word, 20));
            else put_element(out, rm, 2, (bit(word, 11) << 1) | bit(word, 21));
        } else if (is("felem")) {
            if (bit(word, 22)) put_element(out, rm, 3, bit(word, 11));
            else put_element(out, rm, 2, (bit(word, 11) << 1) | bit(word, 21));
        } else if (is("helem")) {
            put_element(out, field(word, 16, 19), 1, (bit(word, 11) << 2) | (bit(word, 21) << 1) | bit(word, 20));
        } else if (is("belem")) {
            // Dot product: a group of four bytes, index H:L.
            put_vreg(out, 'v', rm);
            out.str(".4b[");
            out.dec((bit(word, 11) << 1) | bit(word, 21));
            out.put(']');
        } else if (is("index")) {
            // The element of imm5 (bits 16-20) in register reg.
            const unsigned s = imm5_size(word);
            put_element(out, reg, s, field(word, 16, 20) >> (s + 1));
        } else if (is("index2")) {
            // The source element of ins (element): imm4 (bits 11-14).
            const unsigned s = imm5_size(word);
            put_element(out, reg, s, field(word, 11, 14) >> s);
        } else if (is("dupT")) {
            put_vector(out, reg, imm5_size(word), q);
        } else if (is("dupZ")) {
            put_vreg(out, kElementLetter[imm5_size(word) & 3], reg);
        } else if (is("list")) {
            put_list(out, rd, multiple_count(word), kArrangement[(field(word, 10, 11) << 1) | (q ? 1 : 0)]);
        } else if (is("rlist")) {
            const unsigned count = (bit(word, 13) << 1 | bit(word, 21)) + 1;
            put_list(out, rd, count, kArrangement[(field(word, 10, 11) << 1) | (q ? 1 : 0)]);
        } else if (is("lane")) {
            const unsigned count = (bit(word, 13) << 1 | bit(word, 21)) + 1;
            const std::uint32_t opcode = field(word, 14, 15);  // 0 b, 1 h, 2 s/d
            unsigned esize = opcode;
            std::uint32_t index = 0;
            const std::uint32_t qs = (q ? 8u : 0u) | (bit(word, 12) ? 4u : 0u) | field(word, 10, 11);
            if (opcode == 0) index = qs;
            else if (opcode == 1) index = qs >> 1;
            else if (field(word, 10, 11) == 0) {
                esize = 2;
                index = qs >> 2;
            } else {
                esize = 3;
                index = q ? 1 : 0;
            }
            out.put('{');
            for (unsigned i = 0; i < count; ++i) {
                if (i) out.str(", ");
                put_vreg(out, 'v', (rd + i) & 31);
                out.put('.');
                out.put(kElementLetter[esize]);
            }
            out.str("}[");
            out.dec(index);
            out.put(']');
        } else if (is("mpost") || is("lpost") || is("rpost")) {
            // Post-index by the transfer size or by a register.
            base();
            out.str("], ");
            if (rm != 31) {
                put_reg(out, rm, true, false);
                return;
            }
            unsigned bytes = 0;
            if (is("mpost")) bytes = multiple_count(word) * (q ? 16 : 8);
            else {
                const unsigned count = (bit(word, 13) << 1 | bit(word, 21)) + 1;
                unsigned esize;
                if (is("rpost")) esize = field(word, 10, 11);
                else {
                    const std::uint32_t opcode = field(word, 14, 15);
                    esize = opcode < 2 ? opcode : (field(word, 10, 11) == 0 ? 2 : 3);
                }
                bytes = count << esize;
            }
            put_imm(out, bytes);
        } else if (is("tbl")) {
            const unsigned count = field(word, 13, 14) + 1;
            put_list(out, rn, count, "16b");
        } else if (is("fbits")) {
            put_imm(out, 64 - field(word, 10, 15));
        } else if (is("ldrlit")) {
            put_target(out, pc, pc + static_cast<std::uint64_t>(sign_extend(field(word, 5, 23), 19) * 4), targets,
                       digits);
        } else if (is("rot")) {
            put_imm(out, field(word, 11, 12) * 90);
        } else if (is("rot1")) {
            put_imm(out, bit(word, 12) ? 270 : 90);
        } else if (is("rotel")) {
            put_imm(out, field(word, 13, 14) * 90);
        } else if (is("lsbw")) {
            // Field positions of the bitfield aliases.
            put_imm(out, ((sf ? 64 : 32) - field(word, 16, 21)) & (sf ? 63 : 31));
        } else if (is("widthi")) {
            put_imm(out, field(word, 10, 15) + 1);
        } else if (is("widthx")) {
            put_imm(out, field(word, 10, 15) - field(word, 16, 21) + 1);
        } else if (is("Ereg")) {
            // The first source of the extended-register forms: sp allowed.
            put_reg(out, rn, sf, true);
        } else if (is("tbit")) {
            put_imm(out, (bit(word, 31) << 5) | field(word, 19, 23));
        } else if (is("rpair")) {
            put_reg(out, reg, q, false);
            out.str(", ");
            put_reg(out, reg + 1, q, false);
        } else if (is("dupR")) {
            put_reg(out, rn, imm5_size(word) == 3, false);
        } else if (is("pairT")) {
            put_vector(out, reg, size + 1, q);
        } else if (is("shllamount")) {
            put_imm(out, 8u << size);
        } else if (is("fnarrow")) {
            put_vector(out, reg, 1 + bit(word, 22), q);
        } else if (is("fwide")) {
            put_vector(out, reg, 2 + bit(word, 22), true);
        } else if (is("celem")) {
            if (size == 1) put_element(out, rm, 1, (bit(word, 11) << 1) | bit(word, 21));
            else put_element(out, rm, 2, bit(word, 11));
        } else if (is("pairsrc")) {
            put_vector(out, reg, 2 + bit(word, 22), bit(word, 22));
        } else if (is("sysl")) {
            out.put('#');
            out.dec(field(word, 16, 18));
            out.str(", c");
            out.dec(field(word, 12, 15));
            out.str(", c");
            out.dec(field(word, 8, 11));
            out.str(", #");
            out.dec(field(word, 5, 7));
        } else if (is("h2")) {
            put_vreg(out, 'v', reg);
            out.str(q ? ".4h" : ".2h");
        } else if (is("tagoff6")) {
            put_imm(out, field(word, 16, 21) * 16);
        } else if (is("tag9")) {
            // The tag forms: imm9 scaled by 16, indexed by bits 10-11 as the
            // other imm9 forms (ldg only has the offset form).
            const std::int64_t off = sign_extend(field(word, 12, 20), 9) * 16;
            switch (field(word, 10, 11)) {
                case 1:
                    base();
                    out.str("], ");
                    put_imm(out, off);
                    break;
                case 3:
                    offset_address(off, true);
                    out.put('!');
                    break;
                default: offset_address(off, false); break;
            }
        } else if (is("pair16")) {
            const std::int64_t off = sign_extend(field(word, 15, 21), 7) * 16;
            switch (field(word, 23, 24)) {
                case 1:
                    base();
                    out.str("], ");
                    put_imm(out, off);
                    break;
                case 3:
                    offset_address(off, true);
                    out.put('!');
                    break;
                default: offset_address(off, false); break;
            }
        } else if (is("word")) {
            out.hex(word);
        } else {
            out.put('?');
        }
    }

    void run(const char* format) {
        for (const char* p = format; *p;) {
            if (*p == '\t') {
                out.pad_to(kMnemonicColumn);
                if (out.size() >= kMnemonicColumn && out.data()[out.size() - 1] != ' ') out.put(' ');
                ++p;
                continue;
            }
            if (*p != '%') {
                const char* q = p;
                while (*q && *q != '%' && *q != '\t') ++q;
                out.str(std::string_view(p, std::size_t(q - p)));
                p = q;
                continue;
            }
            ++p;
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
            const char conversion = *p;
            if (!conversion) break;
            ++p;
            if (conversion == '{') {
                const char* name = p;
                while (*p && *p != '}') ++p;
                named(name, std::size_t(p - name), has_field, from, to);
                if (*p) ++p;
                continue;
            }
            const std::uint32_t n = field(word, from, from + 4 > 31 ? 31 : from + 4);
            const std::uint32_t value = field(word, from, to);
            const std::uint32_t size = field(word, 22, 23);
            const bool q = bit(word, 30);
            switch (conversion) {
                case 'r':
                case 's':
                case 'x':
                case 'X':
                case 'w':
                case 'W': gpr(n, conversion); break;
                case 'f': put_vreg(out, "sd?h"[size], n); break;
                case 'S': put_vreg(out, bit(word, 22) ? 'd' : 's', n); break;
                case 'Z': put_vreg(out, kElementLetter[size], n); break;
                case 'Y': put_vreg(out, kElementLetter[(size + 1) & 3], n); break;
                case 'T': put_vector(out, n, size, q); break;
                case 'L': put_vector(out, n, size + 1, true); break;
                case 'F': put_vector(out, n, 2 + bit(word, 22), q); break;
                case 'H': put_vector(out, n, 1, q); break;
                case 'B': put_vector(out, n, 0, q); break;
                case 'V': put_vector(out, n, 2, q); break;
                case 'k': put_reg(out, n, field(word, 30, 31) == 3, false); break;
                case 'q': put_reg(out, n, q, false); break;
                case '\'':
                    if (*p) {
                        if (bit(word, from)) out.put(*p);
                        ++p;
                    }
                    break;
                case 'v': put_vreg(out, 'v', n); break;
                case 'd': out.dec(value); break;
                case 'i': put_imm(out, value); break;
                case 'j': put_imm(out, sign_extend(value, to - from + 1)); break;
                case 'h': put_hex(out, value); break;
                case 'c': out.str(arm64::kConditions[value & 15]); break;
                case 'C': out.str(arm64::kConditions[(value & 15) ^ 1]); break;
                case 'b':
                    put_target(out, pc,
                               pc + static_cast<std::uint64_t>(sign_extend(value, to - from + 1) * 4), targets,
                               digits);
                    break;
                default: out.put('?'); break;
            }
        }
    }
};

}  // namespace

std::size_t arm64_row_of(std::uint32_t word) {
    const std::uint32_t group = word >> kKeyShift;
    const GroupEntry* begin = kGroupEntries.data() + kGroupStart[group];
    const GroupEntry* end = kGroupEntries.data() + kGroupStart[group + 1];
    for (const GroupEntry* e = begin; e != end; ++e) {
        if ((word & e->mask) == e->value && (e->always || condition_holds(kRows[e->row].when, word))) return e->row;
    }
    return arm64::kRowUndefined;
}

void arm64_decode_one(std::uint64_t pc, std::uint32_t word, char* text, std::size_t text_size,
                      const TargetContext* targets, int address_digits) {
    TextOut out(text, text_size);
    Expander e{out, pc, word, targets, address_digits == 16 ? 16 : 8};
    e.run(kRows[arm64_row_of(word)].format);
}

}  // namespace binspy::disasm
