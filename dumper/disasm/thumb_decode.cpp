#include <array>
#include <cstring>

#include "dumper/disasm/text_out.h"
#include "dumper/disasm/thumb.h"
#include "dumper/disasm/thumb_tables.h"

namespace binspy::disasm {
namespace {

using namespace thumb;

// The text of one instruction is composed here and handed to the caller's
// buffer once: its length is bounded (mnemonic, at most sixteen registers,
// symbol names of at most 127 characters), so the composition needs no check
// against the caller's size at every character.
class LineOut {
public:
    std::size_t size() const { return len_; }
    void put(char c) {
        if (len_ < kCap) buf_[len_++] = c;
    }
    void str(std::string_view s) {
        for (char c : s) put(c);
    }
    void hex(std::uint64_t v, int width = 1) {
        char tmp[16];
        int n = 0;
        do {
            tmp[n++] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        } while (v && n < 16);
        while (n < width && n < 16) tmp[n++] = '0';
        while (n) put(tmp[--n]);
    }
    void dec(unsigned v) {
        char tmp[12];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) put(tmp[--n]);
    }
    void pad_to(std::size_t width) {
        while (len_ < width) put(' ');
    }
    // Copies the text into text[0..text_size), cut to fit and terminated.
    void copy_to(char* text, std::size_t text_size) const {
        if (!text_size) return;
        const std::size_t n = len_ < text_size - 1 ? len_ : text_size - 1;
        std::memcpy(text, buf_, n);
        text[n] = 0;
    }

private:
    static constexpr std::size_t kCap = 480;
    char buf_[kCap];
    std::size_t len_ = 0;
};

// Rows grouped once by the bits every group shares (bits 10-15 of a halfword,
// bits 20-28 of a 32-bit word), each group in table order, so that the first
// match within the group is the first match over the whole table.
template <std::size_t Groups, std::uint32_t GroupMask, unsigned Shift, const Row* Table, std::size_t N>
constexpr auto group_starts() {
    std::array<std::uint16_t, Groups + 1> start{};
    std::size_t n = 0;
    for (std::uint32_t g = 0; g < Groups; ++g) {
        start[g] = static_cast<std::uint16_t>(n);
        for (std::size_t r = 0; r < N; ++r)
            n += ((Table[r].value ^ (g << Shift)) & Table[r].mask & GroupMask) == 0 ? 1 : 0;
    }
    start[Groups] = static_cast<std::uint16_t>(n);
    return start;
}
template <std::size_t Groups, std::uint32_t GroupMask, unsigned Shift, const Row* Table, std::size_t N,
          std::size_t Total>
constexpr auto group_rows() {
    std::array<std::uint16_t, Total> rows{};
    std::size_t n = 0;
    for (std::uint32_t g = 0; g < Groups; ++g)
        for (std::size_t r = 0; r < N; ++r)
            if (((Table[r].value ^ (g << Shift)) & Table[r].mask & GroupMask) == 0)
                rows[n++] = static_cast<std::uint16_t>(r);
    return rows;
}

constexpr auto kStart16 = group_starts<64, 0xFC00, 10, kRows16, kRow16Count>();
constexpr auto kGroup16 = group_rows<64, 0xFC00, 10, kRows16, kRow16Count, kStart16[64]>();
constexpr auto kStart32 = group_starts<512, 0x1FF00000, 20, kRows32, kRow32Count>();
constexpr auto kGroup32 = group_rows<512, 0x1FF00000, 20, kRows32, kRow32Count, kStart32[512]>();

constexpr std::uint32_t field(std::uint32_t w, unsigned from, unsigned width) {
    return (w >> from) & ((1u << width) - 1);
}
constexpr std::uint32_t bit(std::uint32_t w, unsigned n) { return (w >> n) & 1; }
constexpr std::int32_t sign_extend(std::uint32_t v, unsigned bits) {
    return static_cast<std::int32_t>(v << (32 - bits)) >> (32 - bits);
}

// What one instruction's operands read besides its bits.
struct Context {
    std::uint32_t address;  // of the instruction
    std::uint32_t word;     // the halfword, or hw1:hw2
    bool wide;
    const TargetContext* targets;
    std::uint32_t pc() const { return address + 4; }
    std::uint32_t aligned_pc() const { return (address + 4) & ~3u; }
};

// Short texts go in character by character: a library copy per register
// name costs more than the copy itself.
void put_short(LineOut& out, std::string_view s) {
    for (char c : s) out.put(c);
}
void put_reg(LineOut& out, std::uint32_t n) { put_short(out, kRegisters[n & 15]); }
void put_imm(LineOut& out, std::uint32_t v) {
    out.put('#');
    out.dec(v);
}
void put_signed_imm(LineOut& out, bool add, std::uint32_t v) {
    out.str(add ? "#" : "#-");
    out.dec(v);
}
void put_target(LineOut& out, const Context& c, std::uint32_t target) {
    RelocIndex::Hit hit;
    if (c.targets && c.targets->relocs && c.targets->relocs->find(c.address, hit)) {
        out.str(hit.name);
        return;
    }
    out.hex(target, 8);
}

void put_list(LineOut& out, std::uint32_t bits) {
    out.put('{');
    bool first = true;
    for (unsigned r = 0; r < 16; ++r) {
        if (!bit(bits, r)) continue;
        if (!first) put_short(out, ", ");
        first = false;
        put_reg(out, r);
    }
    out.put('}');
}

void put_vreg(LineOut& out, char kind, std::uint32_t n) {
    out.put(kind);
    out.dec(n);
}
// A run of count registers of one kind from first, spacing apart.
void put_vlist(LineOut& out, char kind, std::uint32_t first, std::uint32_t count, std::uint32_t spacing,
               const char* lane = "") {
    out.put('{');
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i) put_short(out, ", ");
        put_vreg(out, kind, first + i * spacing);
        out.str(lane);
    }
    out.put('}');
}

// A VFP register: double (D:Vd) or single (Vd:D).
void put_fp(LineOut& out, bool dbl, std::uint32_t v4, std::uint32_t x) {
    if (dbl) put_vreg(out, 'd', (x << 4) | v4);
    else put_vreg(out, 's', (v4 << 1) | x);
}
// An Advanced SIMD register: quad (half of D:Vd) or double.
void put_simd(LineOut& out, bool quad, std::uint32_t v4, std::uint32_t x) {
    const std::uint32_t d = (x << 4) | v4;
    if (quad) put_vreg(out, 'q', d >> 1);
    else put_vreg(out, 'd', d);
}

// ThumbExpandImm of i:imm3:imm8.
std::uint32_t thumb_expand_imm(std::uint32_t w) {
    const std::uint32_t imm12 = (bit(w, 26) << 11) | (field(w, 12, 3) << 8) | field(w, 0, 8);
    const std::uint32_t imm8 = imm12 & 0xFF;
    if ((imm12 >> 10) == 0) {
        switch ((imm12 >> 8) & 3) {
            case 0: return imm8;
            case 1: return imm8 | (imm8 << 16);
            case 2: return (imm8 << 8) | (imm8 << 24);
            default: return imm8 | (imm8 << 8) | (imm8 << 16) | (imm8 << 24);
        }
    }
    const std::uint32_t value = 0x80 | (imm12 & 0x7F);
    const unsigned rotate = imm12 >> 7;
    return (value >> rotate) | (value << (32 - rotate));
}

// The shortest decimal that reads back as the value, with a digit after the
// point: the VFP immediates are (16 + f) / 16 * 2^e with e in -3..4, whose
// exact decimal expansion has at most seven fraction digits and is already
// the shortest.
void put_fp_imm(LineOut& out, std::uint32_t imm8) {
    out.put('#');
    if (bit(imm8, 7)) out.put('-');
    const int exponent = bit(imm8, 6) ? int(field(imm8, 4, 2)) - 3 : int(field(imm8, 4, 2)) + 1;
    // value = (16 + frac) * 2^(exponent - 4); scaled by 2^7 it is an integer.
    std::uint64_t scaled = std::uint64_t(16 + field(imm8, 0, 4)) << (exponent + 3);  // value * 128
    const std::uint64_t whole = scaled >> 7;
    std::uint64_t frac = scaled & 0x7F;
    out.dec(static_cast<unsigned>(whole));
    out.put('.');
    if (frac == 0) {
        out.put('0');
        return;
    }
    while (frac) {
        frac *= 10;
        out.put(char('0' + (frac >> 7)));
        frac &= 0x7F;
    }
}

// The element size of a shift-immediate form: 8, 16, 32 or 64.
std::uint32_t shift_esize(std::uint32_t w) {
    if (bit(w, 7)) return 64;
    const std::uint32_t imm6 = field(w, 16, 6);
    return imm6 & 0x20 ? 32 : imm6 & 0x10 ? 16 : 8;
}

// AdvSIMDExpandImm: the element value the modified immediate stands for.
std::uint64_t simd_expand_imm(std::uint32_t w) {
    const std::uint32_t imm8 = (bit(w, 28) << 7) | (field(w, 16, 3) << 4) | field(w, 0, 4);
    const std::uint32_t cmode = field(w, 8, 4);
    switch (cmode >> 1) {
        case 0: return imm8;
        case 1: return imm8 << 8;
        case 2: return imm8 << 16;
        case 3: return std::uint64_t(imm8) << 24;
        case 4: return imm8;
        case 5: return imm8 << 8;
        case 6: return cmode & 1 ? (imm8 << 16) | 0xFFFF : (imm8 << 8) | 0xFF;
        default:
            if (cmode == 14 && bit(w, 5)) {
                std::uint64_t v = 0;
                for (unsigned i = 0; i < 8; ++i)
                    if (bit(imm8, i)) v |= std::uint64_t(0xFF) << (8 * i);
                return v;
            }
            return imm8;
    }
}

void put_simd_imm(LineOut& out, std::uint32_t w) {
    const std::uint32_t cmode = field(w, 8, 4);
    if (cmode == 15) {
        put_fp_imm(out, (bit(w, 28) << 7) | (field(w, 16, 3) << 4) | field(w, 0, 4));
        return;
    }
    const std::uint64_t v = simd_expand_imm(w);
    put_short(out, "#0x");
    char tmp[16];
    int n = 0;
    std::uint64_t x = v;
    do {
        tmp[n++] = "0123456789abcdef"[x & 15];
        x >>= 4;
    } while (x);
    while (n) out.put(tmp[--n]);
}

const char* barrier_name(std::uint32_t option) {
    switch (option) {
        case 15: return "sy";
        case 14: return "st";
        case 11: return "ish";
        case 10: return "ishst";
        case 7: return "nsh";
        case 6: return "nshst";
        case 3: return "osh";
        case 2: return "oshst";
        default: return nullptr;
    }
}

const char* vfp_system_register(std::uint32_t n) {
    switch (n) {
        case 0: return "fpsid";
        case 1: return "fpscr";
        case 6: return "mvfr1";
        case 7: return "mvfr0";
        case 8: return "fpexc";
        case 9: return "fpinst";
        case 10: return "fpinst2";
        default: return nullptr;
    }
}

// The memory operand "[rn, #+-imm]" with pre-, post-index and write-back by
// the P, U and W bits at p, u and wb.
void put_indexed(LineOut& out, std::uint32_t rn, bool p, bool u, bool wb, std::uint32_t offset) {
    out.put('[');
    put_reg(out, rn);
    if (!p) {
        put_short(out, "], ");
        put_signed_imm(out, u, offset);
        return;
    }
    if (offset != 0 || !u || wb) {
        put_short(out, ", ");
        put_signed_imm(out, u, offset);
    }
    out.put(']');
    if (wb) out.put('!');
}

// The index of the scalar of a core-to-scalar or scalar-to-core move and its
// element size in bits.
std::uint32_t scalar_index(std::uint32_t w, std::uint32_t& esize) {
    const std::uint32_t opc1 = field(w, 21, 2), opc2 = field(w, 5, 2);
    if (opc1 & 2) {
        esize = 8;
        return ((opc1 & 1) << 2) | opc2;
    }
    if (opc2 & 1) {
        esize = 16;
        return ((opc1 & 1) << 1) | (opc2 >> 1);
    }
    esize = 32;
    return opc1 & 1;
}

// Structure load/store register counts and spacing by the type field.
struct MultShape {
    std::uint8_t count, spacing;
};
constexpr MultShape kMultShapes[16] = {{4, 1}, {4, 2}, {4, 1}, {4, 1}, {3, 1}, {3, 2}, {3, 1}, {1, 1},
                                       {2, 1}, {2, 2}, {2, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

void put_simd_address(LineOut& out, std::uint32_t w, std::uint32_t align_bits) {
    out.put('[');
    put_reg(out, field(w, 16, 4));
    if (align_bits) {
        out.put(':');
        out.dec(align_bits);
    }
    out.put(']');
    const std::uint32_t rm = field(w, 0, 4);
    if (rm == 13) {
        out.put('!');
    } else if (rm != 15) {
        put_short(out, ", ");
        put_reg(out, rm);
    }
}

// Lane forms: the lane index, the register spacing and the alignment of the
// single-lane loads and stores.
struct LaneShape {
    std::uint32_t index, spacing, align;
};
LaneShape lane_shape(std::uint32_t w) {
    const std::uint32_t size = field(w, 10, 2), n = field(w, 8, 2), ia = field(w, 4, 4);
    LaneShape s{0, 1, 0};
    const std::uint32_t esize = 8u << size;
    switch (size) {
        case 0: s.index = ia >> 1; break;
        case 1:
            s.index = ia >> 2;
            s.spacing = n != 0 && bit(ia, 1) ? 2 : 1;
            break;
        default:
            s.index = ia >> 3;
            s.spacing = n != 0 && bit(ia, 2) ? 2 : 1;
            break;
    }
    switch (n) {
        case 0:
            if (size == 1 && bit(ia, 0)) s.align = 16;
            if (size == 2 && field(ia, 0, 2) == 3) s.align = 32;
            break;
        case 1:
            if (bit(ia, 0)) s.align = 2 * esize;
            break;
        case 2: break;
        default:
            if (size == 2) s.align = field(ia, 0, 2) ? 64u << (field(ia, 0, 2) - 1) : 0;
            else if (bit(ia, 0)) s.align = 4 * esize;
            break;
    }
    return s;
}

void put_operand(LineOut& out, const Context& c, Op op) {
    const std::uint32_t w = c.word;
    switch (op) {
        case None: break;
        case L0: put_reg(out, field(w, 0, 3)); break;
        case L3: put_reg(out, field(w, 3, 3)); break;
        case L6: put_reg(out, field(w, 6, 3)); break;
        case L8: put_reg(out, field(w, 8, 3)); break;
        case H0: put_reg(out, (bit(w, 7) << 3) | field(w, 0, 3)); break;
        case H3: put_reg(out, field(w, 3, 4)); break;
        case L8Wb:
            put_reg(out, field(w, 8, 3));
            out.put('!');
            break;
        case L8WbUnlessListed:
            put_reg(out, field(w, 8, 3));
            if (!bit(w, field(w, 8, 3))) out.put('!');
            break;
        case R0: put_reg(out, field(w, 0, 4)); break;
        case R8: put_reg(out, field(w, 8, 4)); break;
        case R12: put_reg(out, field(w, 12, 4)); break;
        case R16: put_reg(out, field(w, 16, 4)); break;
        case R16Wb:
            put_reg(out, field(w, 16, 4));
            if (bit(w, 21)) out.put('!');
            break;
        case Sp: put_short(out, "sp"); break;
        case PcReg: put_short(out, "pc"); break;
        case LrReg: put_short(out, "lr"); break;
        case Imm3At6: put_imm(out, field(w, 6, 3)); break;
        case Imm8: put_imm(out, field(w, 0, 8)); break;
        case Imm5Lsl: put_imm(out, field(w, 6, 5)); break;
        case Imm5Shr: put_imm(out, field(w, 6, 5) ? field(w, 6, 5) : 32); break;
        case Imm7x4: put_imm(out, field(w, 0, 7) * 4); break;
        case Imm8x4: put_imm(out, field(w, 0, 8) * 4); break;
        case Zero: put_short(out, "#0"); break;
        case Imm4At4: put_imm(out, field(w, 4, 4)); break;
        case MemRR:
            out.put('[');
            put_reg(out, field(w, 3, 3));
            put_short(out, ", ");
            put_reg(out, field(w, 6, 3));
            out.put(']');
            break;
        case MemI5x4:
        case MemI5x2:
        case MemI5x1: {
            const std::uint32_t scale = op == MemI5x4 ? 4 : op == MemI5x2 ? 2 : 1;
            put_indexed(out, field(w, 3, 3), true, true, false, field(w, 6, 5) * scale);
            break;
        }
        case MemSp: put_indexed(out, 13, true, true, false, field(w, 0, 8) * 4); break;
        case Lit8:
        case Adr8: put_target(out, c, c.aligned_pc() + field(w, 0, 8) * 4); break;
        case CbTarget: put_target(out, c, c.pc() + ((bit(w, 9) << 6) | (field(w, 3, 5) << 1))); break;
        case B8Target: put_target(out, c, c.pc() + std::uint32_t(sign_extend(field(w, 0, 8) << 1, 9))); break;
        case B11Target: put_target(out, c, c.pc() + std::uint32_t(sign_extend(field(w, 0, 11) << 1, 12))); break;
        case ListLr: put_list(out, field(w, 0, 8) | (bit(w, 8) << 14)); break;
        case ListPc: put_list(out, field(w, 0, 8) | (bit(w, 8) << 15)); break;
        case List8: put_list(out, field(w, 0, 8)); break;
        case Endian: out.str(bit(w, 3) ? "be" : "le"); break;
        case Aif16:
            if (bit(w, 2)) out.put('a');
            if (bit(w, 1)) out.put('i');
            if (bit(w, 0)) out.put('f');
            break;
        case ItCond: put_short(out, kConditions[field(w, 4, 4)]); break;
        case TImm: put_imm(out, thumb_expand_imm(w)); break;
        case Imm12: put_imm(out, (bit(w, 26) << 11) | (field(w, 12, 3) << 8) | field(w, 0, 8)); break;
        case Imm16:
            put_imm(out, (field(w, 16, 4) << 12) | (bit(w, 26) << 11) | (field(w, 12, 3) << 8) | field(w, 0, 8));
            break;
        case AdrAdd:
        case AdrSub: {
            const std::uint32_t imm = (bit(w, 26) << 11) | (field(w, 12, 3) << 8) | field(w, 0, 8);
            put_target(out, c, op == AdrAdd ? c.aligned_pc() + imm : c.aligned_pc() - imm);
            break;
        }
        case SatP1: put_imm(out, field(w, 0, 5) + 1); break;
        case Sat: put_imm(out, field(w, 0, 5)); break;
        case Sat16P1: put_imm(out, field(w, 0, 4) + 1); break;
        case Sat16: put_imm(out, field(w, 0, 4)); break;
        case SatShiftTail: {
            const std::uint32_t amount = (field(w, 12, 3) << 2) | field(w, 6, 2);
            if (bit(w, 21)) {
                put_short(out, ", asr #");
                out.dec(amount);
            } else if (amount) {
                put_short(out, ", lsl #");
                out.dec(amount);
            }
            break;
        }
        case Lsb: put_imm(out, (field(w, 12, 3) << 2) | field(w, 6, 2)); break;
        case WidthP1: put_imm(out, field(w, 0, 5) + 1); break;
        case BfWidth: {
            const int width = int(field(w, 0, 5)) - int((field(w, 12, 3) << 2) | field(w, 6, 2)) + 1;
            out.put('#');
            if (width < 0) out.put('-');
            out.dec(unsigned(width < 0 ? -width : width));
            break;
        }
        case B20Target: {
            const std::uint32_t imm = (bit(w, 26) << 20) | (bit(w, 11) << 19) | (bit(w, 13) << 18) |
                                      (field(w, 16, 6) << 12) | (field(w, 0, 11) << 1);
            put_target(out, c, c.pc() + std::uint32_t(sign_extend(imm, 21)));
            break;
        }
        case B24Target:
        case BlxTarget: {
            const std::uint32_t s = bit(w, 26);
            const std::uint32_t i1 = 1 ^ bit(w, 13) ^ s, i2 = 1 ^ bit(w, 11) ^ s;
            const std::uint32_t imm =
                (s << 24) | (i1 << 23) | (i2 << 22) | (field(w, 16, 10) << 12) | (field(w, 0, 11) << 1);
            const std::uint32_t offset = std::uint32_t(sign_extend(imm, 25));
            put_target(out, c, op == B24Target ? c.pc() + offset : c.aligned_pc() + (offset & ~3u));
            break;
        }
        case MsrReg: {
            const std::uint32_t mask = field(w, 8, 4);
            if (!bit(w, 20) && (mask & 3) == 0 && mask) {
                put_short(out, "apsr_");
                if (mask & 8) put_short(out, "nzcvq");
                if (mask & 4) out.put('g');
            } else {
                out.str(bit(w, 20) ? "spsr_" : "cpsr_");
                if (mask & 8) out.put('f');
                if (mask & 4) out.put('s');
                if (mask & 2) out.put('x');
                if (mask & 1) out.put('c');
            }
            break;
        }
        case MrsReg: out.str(bit(w, 20) ? "spsr" : "apsr"); break;
        case Barrier:
            if (const char* name = barrier_name(field(w, 0, 4))) out.str(name);
            else put_imm(out, field(w, 0, 4));
            break;
        case Imm4At0: put_imm(out, field(w, 0, 4)); break;
        case Aif32:
            if (bit(w, 7)) out.put('a');
            if (bit(w, 6)) out.put('i');
            if (bit(w, 5)) out.put('f');
            break;
        case Mode5: put_imm(out, field(w, 0, 5)); break;
        case Imm8At0: put_imm(out, field(w, 0, 8)); break;
        case Imm4At16: put_imm(out, field(w, 16, 4)); break;
        case Imm16Split: put_imm(out, (field(w, 16, 4) << 12) | field(w, 0, 12)); break;
        case List16: put_list(out, field(w, 0, 16)); break;
        case MemImm8x4: put_indexed(out, field(w, 16, 4), true, true, false, field(w, 0, 8) * 4); break;
        case MemRn:
            out.put('[');
            put_reg(out, field(w, 16, 4));
            out.put(']');
            break;
        case MemTbb:
        case MemTbh:
            out.put('[');
            put_reg(out, field(w, 16, 4));
            put_short(out, ", ");
            put_reg(out, field(w, 0, 4));
            if (op == MemTbh) put_short(out, ", lsl #1");
            out.put(']');
            break;
        case MemDual:
            put_indexed(out, field(w, 16, 4), bit(w, 24), bit(w, 23), bit(w, 21), field(w, 0, 8) * 4);
            break;
        case MemImm12: put_indexed(out, field(w, 16, 4), true, true, false, field(w, 0, 12)); break;
        case MemImm8: put_indexed(out, field(w, 16, 4), bit(w, 10), bit(w, 9), bit(w, 8), field(w, 0, 8)); break;
        case MemImm8T: put_indexed(out, field(w, 16, 4), true, true, false, field(w, 0, 8)); break;
        case MemNeg8: put_indexed(out, field(w, 16, 4), true, false, false, field(w, 0, 8)); break;
        case MemReg:
            out.put('[');
            put_reg(out, field(w, 16, 4));
            put_short(out, ", ");
            put_reg(out, field(w, 0, 4));
            if (field(w, 4, 2)) {
                put_short(out, ", lsl #");
                out.dec(field(w, 4, 2));
            }
            out.put(']');
            break;
        case Lit12:
            put_target(out, c, bit(w, 23) ? c.aligned_pc() + field(w, 0, 12) : c.aligned_pc() - field(w, 0, 12));
            break;
        case ShReg: {
            put_reg(out, field(w, 0, 4));
            const std::uint32_t type = field(w, 4, 2), amount = (field(w, 12, 3) << 2) | field(w, 6, 2);
            if (amount == 0 && type == 0) break;
            if (amount == 0 && type == 3) {
                put_short(out, ", rrx");
                break;
            }
            put_short(out, ", ");
            put_short(out, kShifts[type]);
            put_short(out, " #");
            out.dec(amount ? amount : 32);
            break;
        }
        case ShAmt: put_imm(out, (field(w, 12, 3) << 2) | field(w, 6, 2)); break;
        case ShAmt32: {
            const std::uint32_t amount = (field(w, 12, 3) << 2) | field(w, 6, 2);
            put_imm(out, amount ? amount : 32);
            break;
        }
        case PkhLslTail:
        case PkhAsrTail: {
            const std::uint32_t amount = (field(w, 12, 3) << 2) | field(w, 6, 2);
            if (op == PkhLslTail && amount == 0) break;
            out.str(op == PkhLslTail ? ", lsl #" : ", asr #");
            out.dec(amount ? amount : 32);
            break;
        }
        case RotTail:
            if (field(w, 4, 2)) {
                put_short(out, ", ror #");
                out.dec(field(w, 4, 2) * 8);
            }
            break;
        case List1At12: put_list(out, 1u << field(w, 12, 4)); break;
        case Cp:
            out.put('p');
            out.dec(field(w, 8, 4));
            break;
        case Opc1At21: put_imm(out, field(w, 21, 3)); break;
        case Opc1At20: put_imm(out, field(w, 20, 4)); break;
        case Opc1At4: put_imm(out, field(w, 4, 4)); break;
        case Opc2: put_imm(out, field(w, 5, 3)); break;
        case CRd: put_vreg(out, 'c', field(w, 12, 4)); break;
        case CRn: put_vreg(out, 'c', field(w, 16, 4)); break;
        case CRm: put_vreg(out, 'c', field(w, 0, 4)); break;
        case CpAddr:
            if (!bit(w, 24) && !bit(w, 21)) {
                out.put('[');
                put_reg(out, field(w, 16, 4));
                put_short(out, "], {");
                out.dec(field(w, 0, 8));
                out.put('}');
            } else {
                put_indexed(out, field(w, 16, 4), bit(w, 24), bit(w, 23), bit(w, 21), field(w, 0, 8) * 4);
            }
            break;
        case FD: put_fp(out, bit(w, 8), field(w, 12, 4), bit(w, 22)); break;
        case FN: put_fp(out, bit(w, 8), field(w, 16, 4), bit(w, 7)); break;
        case FM: put_fp(out, bit(w, 8), field(w, 0, 4), bit(w, 5)); break;
        case SD: put_fp(out, false, field(w, 12, 4), bit(w, 22)); break;
        case SN: put_fp(out, false, field(w, 16, 4), bit(w, 7)); break;
        case SM: put_fp(out, false, field(w, 0, 4), bit(w, 5)); break;
        case SM1: put_vreg(out, 's', ((field(w, 0, 4) << 1) | bit(w, 5)) + 1); break;
        case DD: put_fp(out, true, field(w, 12, 4), bit(w, 22)); break;
        case DN: put_fp(out, true, field(w, 16, 4), bit(w, 7)); break;
        case DM: put_fp(out, true, field(w, 0, 4), bit(w, 5)); break;
        case VfpImm: put_fp_imm(out, (field(w, 16, 4) << 4) | field(w, 0, 4)); break;
        case FixFbits: {
            const int size = bit(w, 7) ? 32 : 16;
            const int fbits = size - int((field(w, 0, 4) << 1) | bit(w, 5));
            out.put('#');
            if (fbits < 0) out.put('-');
            out.dec(unsigned(fbits < 0 ? -fbits : fbits));
            break;
        }
        case ScalarD: {
            std::uint32_t esize = 0;
            const std::uint32_t index = scalar_index(w, esize);
            put_fp(out, true, field(w, 16, 4), bit(w, 7));
            out.put('[');
            out.dec(index);
            out.put(']');
            break;
        }
        case DupReg: put_simd(out, bit(w, 21), field(w, 16, 4), bit(w, 7)); break;
        case SysReg:
            if (const char* name = vfp_system_register(field(w, 16, 4))) out.str(name);
            else put_vreg(out, 'c', field(w, 16, 4));
            break;
        case ApsrNzcv: put_short(out, "APSR_nzcv"); break;
        case RtApsr:
            // A coprocessor read into pc sets the flags instead.
            if (field(w, 12, 4) == 15) put_short(out, "APSR_nzcv");
            else put_reg(out, field(w, 12, 4));
            break;
        case VfpMem:
            if (field(w, 16, 4) == 15)
                put_target(out, c, bit(w, 23) ? c.aligned_pc() + field(w, 0, 8) * 4
                                              : c.aligned_pc() - field(w, 0, 8) * 4);
            else
                put_indexed(out, field(w, 16, 4), true, bit(w, 23), false, field(w, 0, 8) * 4);
            break;
        case DList: put_vlist(out, 'd', (bit(w, 22) << 4) | field(w, 12, 4), field(w, 0, 8) / 2, 1); break;
        case SList: put_vlist(out, 's', (field(w, 12, 4) << 1) | bit(w, 22), field(w, 0, 8), 1); break;
        case VD: put_simd(out, bit(w, 6), field(w, 12, 4), bit(w, 22)); break;
        case VN: put_simd(out, bit(w, 6), field(w, 16, 4), bit(w, 7)); break;
        case VM: put_simd(out, bit(w, 6), field(w, 0, 4), bit(w, 5)); break;
        case QD: put_simd(out, true, field(w, 12, 4), bit(w, 22)); break;
        case QN: put_simd(out, true, field(w, 16, 4), bit(w, 7)); break;
        case QM: put_simd(out, true, field(w, 0, 4), bit(w, 5)); break;
        case VDQ28: put_simd(out, bit(w, 28), field(w, 12, 4), bit(w, 22)); break;
        case VNQ28: put_simd(out, bit(w, 28), field(w, 16, 4), bit(w, 7)); break;
        case DMScalar: {
            const std::uint32_t vm = field(w, 0, 4), m = bit(w, 5);
            if (field(w, 20, 2) == 1) {
                put_vreg(out, 'd', vm & 7);
                out.put('[');
                out.dec((m << 1) | (vm >> 3));
            } else {
                put_vreg(out, 'd', vm);
                out.put('[');
                out.dec(m);
            }
            out.put(']');
            break;
        }
        case NeonImm: put_simd_imm(out, w); break;
        case ShrImm: {
            const std::uint32_t esize = shift_esize(w);
            put_imm(out, (esize == 64 ? 64 : 2 * esize) - field(w, 16, 6));
            break;
        }
        case ShlImm: {
            const std::uint32_t esize = shift_esize(w);
            put_imm(out, field(w, 16, 6) - (esize == 64 ? 0 : esize));
            break;
        }
        case ShrNImm: put_imm(out, 2 * shift_esize(w) - field(w, 16, 6)); break;
        case FBits64: put_imm(out, 64 - field(w, 16, 6)); break;
        case ShiftSize: put_imm(out, 8u << field(w, 18, 2)); break;
        case Imm4At8: put_imm(out, field(w, 8, 4)); break;
        case TblList: put_vlist(out, 'd', (bit(w, 7) << 4) | field(w, 16, 4), field(w, 8, 2) + 1, 1); break;
        case DupScalar: {
            const std::uint32_t imm4 = field(w, 16, 4);
            const std::uint32_t index = imm4 & 1 ? imm4 >> 1 : imm4 & 2 ? imm4 >> 2 : imm4 >> 3;
            put_fp(out, true, field(w, 0, 4), bit(w, 5));
            out.put('[');
            out.dec(index);
            out.put(']');
            break;
        }
        case MultList: {
            const MultShape shape = kMultShapes[field(w, 8, 4)];
            put_vlist(out, 'd', (bit(w, 22) << 4) | field(w, 12, 4), shape.count, shape.spacing);
            break;
        }
        case MultAddr: put_simd_address(out, w, field(w, 4, 2) ? 32u << field(w, 4, 2) : 0); break;
        case LaneList: {
            const LaneShape s = lane_shape(w);
            char lane[8] = "[";
            TextOut l(lane + 1, sizeof lane - 1);
            l.dec(s.index);
            l.put(']');
            put_vlist(out, 'd', (bit(w, 22) << 4) | field(w, 12, 4), field(w, 8, 2) + 1, s.spacing, lane);
            break;
        }
        case LaneAddr: put_simd_address(out, w, lane_shape(w).align); break;
        case AllList: {
            const std::uint32_t n = field(w, 8, 2);
            const std::uint32_t count = n == 0 ? (bit(w, 5) ? 2 : 1) : n + 1;
            const std::uint32_t spacing = n == 0 ? 1 : bit(w, 5) + 1;
            put_vlist(out, 'd', (bit(w, 22) << 4) | field(w, 12, 4), count, spacing, "[]");
            break;
        }
        case AllAddr: {
            const std::uint32_t n = field(w, 8, 2), size = field(w, 6, 2);
            std::uint32_t align = 0;
            if (bit(w, 4)) {
                const std::uint32_t esize = 8u << size;
                if (n == 0) align = esize;
                else if (n == 1) align = 2 * esize;
                else if (n == 3) align = size == 3 ? 128 : size == 2 ? 64 : 4 * esize;
            }
            put_simd_address(out, w, align);
            break;
        }
    }
}

// Ops that print their own leading separator.
constexpr bool is_tail(Op op) {
    return op == SatShiftTail || op == PkhLslTail || op == PkhAsrTail || op == RotTail;
}

void put_size(LineOut& out, char kind, std::uint32_t bits) {
    out.put('.');
    if (kind) out.put(kind);
    out.dec(bits);
}

void put_suffix(LineOut& out, Sfx sfx, std::uint32_t w) {
    const std::uint32_t size20 = 8u << field(w, 20, 2), size18 = 8u << field(w, 18, 2);
    const char sign28 = bit(w, 28) ? 'u' : 's';
    switch (sfx) {
        case NoSfx: break;
        case F8: out.str(bit(w, 8) ? ".f64" : ".f32"); break;
        case I20: put_size(out, 'i', size20); break;
        case S20: put_size(out, 's', size20); break;
        case U20: put_size(out, 'u', size20); break;
        case SU20: put_size(out, sign28, size20); break;
        case N20: put_size(out, 0, size20); break;
        case I20x2: put_size(out, 'i', 2 * size20); break;
        case I18: put_size(out, 'i', size18); break;
        case S18: put_size(out, 's', size18); break;
        case N18: put_size(out, 0, size18); break;
        case SU18At7: put_size(out, bit(w, 7) ? 'u' : 's', size18); break;
        case S18F10:
            if (bit(w, 10)) put_short(out, ".f32");
            else put_size(out, 's', size18);
            break;
        case I18F10:
            if (bit(w, 10)) put_short(out, ".f32");
            else put_size(out, 'i', size18);
            break;
        case I18x2: put_size(out, 'i', 2 * size18); break;
        case S18x2: put_size(out, 's', 2 * size18); break;
        case U18x2: put_size(out, 'u', 2 * size18); break;
        case F8U: out.str(bit(w, 8) ? ".f32" : ".u32"); break;
        case SUsh: put_size(out, sign28, shift_esize(w)); break;
        case Ish: put_size(out, 'i', shift_esize(w)); break;
        case Ssh: put_size(out, 's', shift_esize(w)); break;
        case Nsh: put_size(out, 0, shift_esize(w)); break;
        case Ish2: put_size(out, 'i', 2 * shift_esize(w)); break;
        case Ssh2: put_size(out, 's', 2 * shift_esize(w)); break;
        case SUsh2: put_size(out, sign28, 2 * shift_esize(w)); break;
        case ImmDt: {
            const std::uint32_t cmode = field(w, 8, 4);
            if (cmode == 15) put_short(out, ".f32");
            else if (cmode == 14) out.str(bit(w, 5) ? ".i64" : ".i8");
            else if ((cmode & 0xC) == 8) put_short(out, ".i16");
            else put_short(out, ".i32");
            break;
        }
        case DupDt: out.str(bit(w, 22) ? ".8" : bit(w, 5) ? ".16" : ".32"); break;
        case DupScalarDt: {
            const std::uint32_t imm4 = field(w, 16, 4);
            out.str(imm4 & 1 ? ".8" : imm4 & 2 ? ".16" : ".32");
            break;
        }
        case ScalarDt:
        case ScalarDtU: {
            std::uint32_t esize = 0;
            scalar_index(w, esize);
            put_size(out, sfx == ScalarDtU && esize != 32 ? (bit(w, 23) ? 'u' : 's') : 0, esize);
            break;
        }
        case VcvtFix: {
            const char* fp = bit(w, 8) ? ".f64" : ".f32";
            char fixed[5] = {'.', bit(w, 16) ? 'u' : 's', bit(w, 7) ? '3' : '1', bit(w, 7) ? '2' : '6', 0};
            if (bit(w, 18)) {
                out.str(fixed);
                out.str(fp);
            } else {
                out.str(fp);
                out.str(fixed);
            }
            break;
        }
        case LsMult: put_size(out, 0, 8u << field(w, 6, 2)); break;
        case LsLane: put_size(out, 0, 8u << field(w, 10, 2)); break;
        case LsAll: put_size(out, 0, field(w, 6, 2) == 3 ? 32 : 8u << field(w, 6, 2)); break;
    }
}

constexpr std::size_t kMnemonicColumn = 12;

// The mnemonic: its base (up to the first '.'), the s suffix, the condition,
// the fixed dotted part and the data-type suffix; then the operand column.
// The length of each row's mnemonic before its first '.', and in whole,
// found once.
struct MnemonicSplit {
    std::uint8_t base, length;
};
template <const Row* Table, std::size_t N>
constexpr auto mnemonic_splits() {
    std::array<MnemonicSplit, N> splits{};
    for (std::size_t i = 0; i < N; ++i) {
        const char* m = Table[i].mnemonic;
        if (!m) continue;
        std::size_t n = 0, base = ~std::size_t(0);
        for (; m[n]; ++n)
            if (m[n] == '.' && base == ~std::size_t(0)) base = n;
        splits[i] = {static_cast<std::uint8_t>(base == ~std::size_t(0) ? n : base), static_cast<std::uint8_t>(n)};
    }
    return splits;
}
constexpr auto kSplit16 = mnemonic_splits<kRows16, kRow16Count>();
constexpr auto kSplit32 = mnemonic_splits<kRows32, kRow32Count>();

void put_instruction(LineOut& out, const Row& row, MnemonicSplit split, const Context& c, std::uint32_t it_cond) {
    const char* m = row.mnemonic;
    put_short(out, std::string_view(m, split.base));
    if (row.flags & kIt) {
        // Then/else letters: the mask bits above its lowest set bit, each
        // "t" when it equals the first condition's low bit.
        const std::uint32_t mask = field(c.word, 0, 4), low = bit(c.word, 4);
        unsigned stop = 0;
        while (!bit(mask, stop)) ++stop;
        for (unsigned b = 3; b > stop; --b) out.put(bit(mask, b) == low ? 't' : 'e');
    }
    if ((row.flags & kS20) && bit(c.word, 20)) out.put('s');
    if ((row.flags & kSOutIt) && it_cond == 16) out.put('s');
    std::uint32_t cond = it_cond;
    if (row.flags & kCond8) cond = field(c.word, 8, 4);
    if (row.flags & kCond22) cond = field(c.word, 22, 4);
    if (cond < 14) put_short(out, kConditions[cond]);
    put_short(out, std::string_view(m + split.base, std::size_t(split.length - split.base)));
    put_suffix(out, row.sfx, c.word);
    if (row.ops[0] == None) return;
    if (out.size() < kMnemonicColumn) out.pad_to(kMnemonicColumn);
    else out.put(' ');
    for (std::size_t i = 0; i < std::size(row.ops) && row.ops[i] != None; ++i) {
        if (i && !is_tail(row.ops[i])) {
            out.put(',');
            out.put(' ');
        }
        put_operand(out, c, row.ops[i]);
    }
}

void put_halfword(LineOut& out, std::uint32_t hw) { out.hex(hw & 0xFFFF, 4); }

// A quadword operand names an even doubleword register; an odd one makes
// the encoding undefined.
bool quad_registers_even(const Row& row, std::uint32_t w) {
    for (Op op : row.ops) {
        bool quad = false;
        unsigned at = 0;
        switch (op) {
            case VD: quad = bit(w, 6); at = 12; break;
            case VN: quad = bit(w, 6); at = 16; break;
            case VM: quad = bit(w, 6); at = 0; break;
            case QD: quad = true; at = 12; break;
            case QN: quad = true; at = 16; break;
            case QM: quad = true; at = 0; break;
            case VDQ28: quad = bit(w, 28); at = 12; break;
            case VNQ28: quad = bit(w, 28); at = 16; break;
            default: break;
        }
        if (quad && bit(w, at)) return false;
    }
    return true;
}

// The single-lane and all-lane structure loads and stores: the index and
// alignment fields and the sizes each form leaves undefined.
bool lane_form_allocated(std::uint32_t w) {
    const std::uint32_t n = field(w, 8, 2);
    if (field(w, 10, 2) == 3) {
        // All lanes: size in bits 6-7, T in bit 5, a in bit 4.
        const std::uint32_t size = field(w, 6, 2), a = bit(w, 4);
        switch (n) {
            case 0: return size != 3 && !(size == 0 && a);
            case 1: return size != 3;
            case 2: return size != 3 && !a;
            default: return !(size == 3 && !a);
        }
    }
    const std::uint32_t size = field(w, 10, 2), ia = field(w, 4, 4);
    switch (n) {
        case 0:
            if (size == 0) return !bit(ia, 0);
            if (size == 1) return !bit(ia, 1);
            return !bit(ia, 2) && (field(ia, 0, 2) == 0 || field(ia, 0, 2) == 3);
        case 1: return size != 2 || !bit(ia, 1);
        case 2:
            if (bit(ia, 0)) return false;
            return size != 2 || field(ia, 0, 2) == 0;
        default: return size != 2 || field(ia, 0, 2) != 3;
    }
}

// Rows with Advanced SIMD register operands, found once.
constexpr bool has_simd_registers(const Row& row) {
    for (Op op : row.ops)
        if (op == VD || op == VN || op == VM || op == QD || op == QN || op == QM || op == VDQ28 || op == VNQ28)
            return true;
    return false;
}
template <const Row* Table, std::size_t N>
constexpr auto simd_rows() {
    std::array<bool, N> simd{};
    for (std::size_t i = 0; i < N; ++i) simd[i] = has_simd_registers(Table[i]);
    return simd;
}
constexpr auto kSimd32 = simd_rows<kRows32, kRow32Count>();

bool row_applies(const Row& row, std::uint32_t word, bool simd) {
    if ((word & row.mask) != row.value) return false;
    if (row.ops[0] == LaneList || row.ops[0] == AllList) return lane_form_allocated(word);
    if (simd && !quad_registers_even(row, word)) return false;
    if (row.flags & kVnEqVm)
        return field(word, 16, 4) == field(word, 0, 4) && bit(word, 7) == bit(word, 5);
    return true;
}

}  // namespace

namespace {
// Every halfword's row, found once: the 16-bit table is small enough to
// answer each halfword by a lookup.
constexpr auto kRowOfHalfword = [] {
    static_assert(kRow16Count < 256);
    std::array<std::uint8_t, 0x10000> rows{};
    for (std::uint32_t hw = 0; hw < 0x10000; ++hw) {
        std::size_t found = kRow16Count - 1;
        const std::uint32_t g = hw >> 10;
        for (std::size_t i = kStart16[g]; i < kStart16[g + 1]; ++i) {
            const Row& row = kRows16[kGroup16[i]];
            if ((hw & row.mask) == row.value) {
                found = kGroup16[i];
                break;
            }
        }
        rows[hw] = static_cast<std::uint8_t>(found);
    }
    return rows;
}();
}  // namespace

std::size_t thumb_row16_of(std::uint16_t hw) { return kRowOfHalfword[hw]; }

std::size_t thumb_row32_of(std::uint32_t word) {
    const std::uint32_t g = field(word, 20, 9);
    for (std::size_t i = kStart32[g]; i < kStart32[g + 1]; ++i)
        if (row_applies(kRows32[kGroup32[i]], word, kSimd32[kGroup32[i]])) return kGroup32[i];
    return kRow32Count - 1;
}

bool thumb_row16_defined(std::size_t row) { return row < kRow16Count && kRows16[row].mnemonic; }
bool thumb_row32_defined(std::size_t row) { return row < kRow32Count && kRows32[row].mnemonic; }

std::size_t thumb_decode_halfwords(std::uint32_t pc, std::uint16_t hw1, std::uint16_t hw2, char* text,
                                   std::size_t text_size, ThumbItState& it, const TargetContext* targets) {
    LineOut out;
    // The condition the IT block gives this instruction (16: none).
    const std::uint32_t it_cond = it.bits ? it.bits >> 4 : 16;
    const bool wide = thumb_is_wide(hw1);
    const std::uint32_t word = wide ? (std::uint32_t(hw1) << 16) | hw2 : hw1;
    const std::size_t index = wide ? thumb_row32_of(word) : thumb_row16_of(hw1);
    const Row& row = wide ? kRows32[index] : kRows16[index];
    // Advance the block past this instruction (ITAdvance).
    if ((it.bits & 7) == 0) it.bits = 0;
    else it.bits = static_cast<std::uint8_t>((it.bits & 0xE0) | ((it.bits << 1) & 0x1F));

    if (!row.mnemonic) {
        put_short(out, "undefined instruction ");
        put_halfword(out, hw1);
        if (wide) {
            out.put(' ');
            put_halfword(out, hw2);
        }
        out.copy_to(text, text_size);
        return wide ? 4 : 2;
    }
    const Context c{pc, word, wide, targets};
    put_instruction(out, row, wide ? kSplit32[index] : kSplit16[index], c, it_cond);
    out.copy_to(text, text_size);
    // An IT with a zero mask is a hint (handled by its own rows), so a
    // matched IT row always opens a block.
    if (row.flags & kIt) it.bits = static_cast<std::uint8_t>(hw1 & 0xFF);
    return wide ? 4 : 2;
}

std::size_t thumb_decode_one(std::uint32_t pc, const ByteView& code, std::uint64_t pos, char* text,
                             std::size_t text_size, ThumbItState& it, const TargetContext* targets) {
    const std::uint16_t hw1 =
        static_cast<std::uint16_t>(code.u8_or_zero(pos) | (std::uint32_t(code.u8_or_zero(pos + 1)) << 8));
    if (thumb_is_wide(hw1) && pos + 4 > code.size()) {
        // The second halfword lies past the section.
        LineOut out;
        put_short(out, "undefined instruction ");
        put_halfword(out, hw1);
        out.copy_to(text, text_size);
        it.bits = 0;
        return 2;
    }
    const std::uint16_t hw2 =
        static_cast<std::uint16_t>(code.u8_or_zero(pos + 2) | (std::uint32_t(code.u8_or_zero(pos + 3)) << 8));
    return thumb_decode_halfwords(pc, hw1, hw2, text, text_size, it, targets);
}

}  // namespace binspy::disasm
