#include "dumper/disasm/x64.h"

#include <string_view>

#include "dumper/disasm/text_out.h"
#include "dumper/disasm/x64_tables.h"
#include "dumper/disasm/x86_common.h"
#include "dumper/disasm/x86_vex.h"

namespace binspy::disasm {
namespace {

using namespace x86_common;

constexpr bool is_rex(std::uint8_t b) { return (b & 0xF0) == 0x40; }
constexpr unsigned kRexW = 8, kRexR = 4, kRexX = 2, kRexB = 1;

constexpr const char* kReg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                    "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
constexpr const char* kReg32[16] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                                    "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
constexpr const char* kReg16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                    "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
// Without a REX prefix codes 4 to 7 are the high bytes; with any REX prefix
// they are the low bytes of rsp, rbp, rsi and rdi.
constexpr const char* kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
constexpr const char* kReg8Rex[16] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                                      "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
constexpr const char* kRegXmm[16] = {"xmm0", "xmm1", "xmm2",  "xmm3",  "xmm4",  "xmm5",  "xmm6",  "xmm7",
                                     "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
constexpr std::uint64_t kFullMask = ~std::uint64_t(0);

struct Decoder {
    const ByteView& code;
    std::uint64_t start;
    std::uint64_t cur;
    std::uint64_t pc;
    const TargetContext* targets;
    unsigned prefixes = 0;
    unsigned rex = 0;  // the REX byte, 0 when there is none
    int opsize = 32;
    int addrsize = 64;
    unsigned mod = 0, reg = 0, rm = 0;  // reg and rm with their REX extension
    unsigned reg3 = 0, rm3 = 0;         // the bare 3-bit fields
    // VEX: the vector length (0: 128 bits, 1: 256), W and the extra register.
    bool vex = false;
    unsigned vl = 0;
    bool vw = false;
    unsigned vvvv = 0;
    // EVEX: the opmask, zeroing, broadcast, rounding (-1 for none) and the
    // fifth register-number bits (16 or 0).
    bool evex = false;
    unsigned mask = 0;
    bool zeroing = false, broadcast = false;
    int rounding = -1;
    unsigned reg_high = 0, rm_high = 0, index_high = 0;

    // A RIP-relative operand counts from the end of the instruction, which is
    // known only after the operands after it (immediates) are read.
    TextOut* rip_out = nullptr;
    int rip_mode = 0;
    EvexMemory rip_evex;
    std::uint64_t rip_field = 0;
    std::int64_t rip_disp = 0;

    bool rex_has(unsigned bit) const { return (rex & bit) != 0; }
    std::uint8_t peek() const { return code.u8_or_zero(cur); }
    std::uint8_t next() { return code.u8_or_zero(cur++); }
    std::uint64_t next_n(int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(next()) << (8 * i);
        return v;
    }
    std::uint64_t here() const { return pc + (cur - start); }

    void expand(TextOut& t, const char* tmpl) const;
    void run(TextOut& o, const Slot& s);
    void memory_operand(TextOut& o, int mode, int index_mode = kModeNone);
    void finish_rip_operand();
    void size_text(TextOut& o, int mode) const;
    const char* reg8(unsigned index) const { return rex ? kReg8Rex[index] : kReg8[index & 7]; }
    const char* reg_by_opsize(unsigned index) const {
        return opsize == 64 ? kReg64[index] : opsize == 16 ? kReg16[index] : kReg32[index];
    }
    const char* reg_by_mode(int mode, unsigned index) const;
    const char* gp_register(int mode, unsigned index) const { return reg_by_mode(mode, index); }
    static constexpr unsigned vector_index_mask() { return 15; }
};

void Decoder::expand(TextOut& t, const char* tmpl) const {
    const std::string_view s(tmpl);
    if (s == "cbw" && opsize != 16) {
        t.str(opsize == 64 ? "cdqe" : "cwde");
    } else if (s == "cwd" && opsize != 16) {
        t.str(opsize == 64 ? "cqo" : "cdq");
    } else {
        for (char c : s) {
            switch (c) {
                case 'C': t.put(addrsize == 64 ? 'r' : 'e'); break;
                case 'D': if (opsize == 64) t.put('q'); break;
                case 'S': t.put(opsize == 16 ? 'w' : 'd'); break;
                case 'Y': t.put(rex_has(kRexW) ? 'q' : 'd'); break;
                case 'K': t.str(rex_has(kRexW) ? "16b" : "8b"); break;
                case 'Z': if (rex_has(kRexW)) t.str("64"); break;
                case 'N': if (!(prefixes & kFwait)) t.put('n'); break;
                default: t.put(c);
            }
        }
    }
    t.put(' ');
}

const char* Decoder::reg_by_mode(int mode, unsigned index) const {
    switch (mode) {
        case kModeB: return reg8(index);
        case kModeV: return reg_by_opsize(index);
        case kModeW: return kReg16[index];
        case kModeD: return kReg32[index];
        case kModeQ: return kRegMmx[index & 7];
        case kModeO: return kRegXmm[index];
        case kModeY: case kModeRB: case kModeRW: return rex_has(kRexW) ? kReg64[index] : kReg32[index];
        default: return nullptr;
    }
}

void Decoder::size_text(TextOut& o, int mode) const {
    switch (mode) {
        case kModeB: o.str("byte ptr "); break;
        case kModeV: o.str(opsize == 64 ? "qword ptr " : opsize == 16 ? "word ptr " : "dword ptr "); break;
        case kModeW: o.str("word ptr "); break;
        case kModeD: o.str("dword ptr "); break;
        case kModeQ: o.str("qword ptr "); break;
        case kModeO: o.str("xmmword ptr "); break;
        case kModeY: o.str(rex_has(kRexW) ? "qword ptr " : "dword ptr "); break;
        case kModeQO: o.str(rex_has(kRexW) ? "xmmword ptr " : "qword ptr "); break;
        case kModeRB: o.str("byte ptr "); break;
        case kModeRW: o.str("word ptr "); break;
        default: vector_size_text(o, vector_bytes(mode, vl, vw)); break;  // none and z print nothing
    }
}

void Decoder::memory_operand(TextOut& o, int mode, int index_mode) {
    ++cur;  // the ModRM byte
    const unsigned b_ext = rex_has(kRexB) ? 8 : 0;
    bool has_sib = false;
    unsigned scale = 0, index3 = 0, base3 = 0;
    if (rm3 == 4) {
        const std::uint8_t sib = next();
        has_sib = true;
        scale = sib >> 6;
        index3 = (sib >> 3) & 7;
        base3 = sib & 7;
    }
    int base = -1;
    int disp_bytes = 0;
    bool rip_relative = false;
    // The no-base forms are told by the 3-bit fields: REX.B does not turn
    // them into r13.
    if (mod == 0) {
        if (rm3 == 4) {
            if (base3 == 5) disp_bytes = 4;
            else base = int(base3 + b_ext);
        } else if (rm3 == 5) {
            rip_relative = true;
            disp_bytes = 4;
        } else {
            base = int(rm);
        }
    } else {
        disp_bytes = mod == 1 ? 1 : 4;
        base = int(rm3 == 4 ? base3 + b_ext : rm);
    }
    const EvexMemory em = evex_memory(*this, mode);
    std::int64_t disp = 0;
    std::uint64_t disp_field = 0;
    if (disp_bytes == 1) {
        disp = static_cast<std::int8_t>(next()) * std::int64_t(em.disp8_scale);
    } else if (disp_bytes == 4) {
        disp_field = here();
        disp = static_cast<std::int32_t>(next_n(4));
    }
    if (rip_relative) {
        rip_out = &o;
        rip_mode = mode;
        rip_evex = em;
        rip_field = disp_field;
        rip_disp = disp;
        return;
    }

    if (em.size_bytes) vector_size_text(o, em.size_bytes);
    else size_text(o, mode);
    segment_texts(o, prefixes);
    // Index 4 names no register unless REX.X makes it r12; a gather's index
    // is a vector register, xmm4 included.
    const unsigned index_reg = index3 + (rex_has(kRexX) ? 8 : 0);
    const char* index = index_mode != kModeNone
                            ? vector_register(vector_bytes(index_mode, vl, vw), index_reg + index_high)
                        : index3 != 4 || rex_has(kRexX) ? kReg64[index_reg]
                                                        : nullptr;
    bracketed_address(o, base >= 0 ? kReg64[base] : nullptr, has_sib, index, scale, disp_bytes, disp, [&] {
        format_target_64(o, targets, disp_field, static_cast<std::uint64_t>(disp), 0xFFFFFFFFu);
    });
    broadcast_text(o, em.broadcast);
}

// The target of a RIP-relative operand: the relocated symbol in an object,
// else the address it reaches (the end of the instruction plus the
// displacement).
void Decoder::finish_rip_operand() {
    if (!rip_out) return;
    TextOut& o = *rip_out;
    if (rip_evex.size_bytes) vector_size_text(o, rip_evex.size_bytes);
    else size_text(o, rip_mode);
    segment_texts(o, prefixes);
    o.put('[');
    format_target_64(o, targets, rip_field, here() + static_cast<std::uint64_t>(rip_disp), kFullMask);
    o.put(']');
    broadcast_text(o, rip_evex.broadcast);
}

// The operand formatters. Each writes one operand into o and consumes the
// bytes it needs at the cursor (ModRM, SIB, displacement, immediate).

void rm_or_register(Decoder& d, TextOut& o, int mode, int register_set) {
    if (d.mod != 3) {
        d.memory_operand(o, mode);
        return;
    }
    ++d.cur;  // the ModRM byte
    const char* name = register_set == kModeQ   ? kRegMmx[d.rm3]
                       : register_set == kModeO ? kRegXmm[d.rm]
                       : mode == kModeZ         ? nullptr
                                                : d.reg_by_mode(mode, d.rm);
    o.str(name ? name : "<bad dis table>");
}

void OP_RM(Decoder& d, TextOut& o, int mode) { rm_or_register(d, o, mode, kModeNone); }
void OP_RM_MMX(Decoder& d, TextOut& o, int mode) { rm_or_register(d, o, mode, kModeQ); }
void OP_RM_XMM(Decoder& d, TextOut& o, int mode) { rm_or_register(d, o, mode, kModeO); }

void OP_G(Decoder& d, TextOut& o, int mode) {
    const char* name = d.reg_by_mode(mode == kModeZ ? kModeV : mode, d.reg);
    o.str(name ? name : "<internal error in OP_G>");
}

void OP_SREG(Decoder& d, TextOut& o, int) { o.str(kSreg[d.reg3]); }

void OP_RMREG(Decoder& d, TextOut& o, int mode) {
    if (mode == kModeW) o.str(kReg16[d.rm]);
    else if (mode == kModeD) o.str(kReg32[d.rm]);
    else if (mode == kModeQ) o.str(kReg64[d.rm]);
}

void OP_REG(Decoder& d, TextOut& o, int code) {
    // Only a register the opcode names takes REX.B; the accumulator and cl
    // of the implicit forms stay what they are.
    const unsigned ext = (code & kRegFromOpcode) && d.rex_has(kRexB) ? 8 : 0;
    code &= ~kRegFromOpcode;
    if (code >= kRegES && code <= kRegGS) o.str(kSreg[code - kRegES]);
    else if (code >= kRegEAX && code <= kRegEDI) o.str((d.opsize == 16 ? kReg16 : kReg32)[code - kRegEAX + ext]);
    else if (code >= kRegAL && code <= kRegBH) o.str(d.reg8(code - kRegAL + ext));
    else if (code >= kRegAX && code <= kRegDI) o.str(kReg16[code - kRegAX + ext]);
    else if (code >= kRegRAX && code <= kRegRDI) o.str(d.reg_by_opsize(code - kRegRAX + ext));
    else if (code == kRegIndirectDX) o.str("[DX]");
    else if (code == kRegXmm0) o.str("xmm0");
    else o.str("<internal error in OP_REG>");
}

void OP_I(Decoder& d, TextOut& o, int mode) {
    const std::uint64_t field = d.here();
    if (mode == kModeB) {
        o.hex(d.next());
    } else if (mode == kModeW) {
        o.hex(d.next_n(2));
    } else if (mode == kModeV && d.opsize == 64) {
        format_target_64(o, d.targets, field, d.next_n(8), kFullMask);
    } else if ((mode == kModeV || mode == kModeZ) && d.opsize == 16) {
        format_target_64(o, d.targets, field, d.next_n(2), 0xFFFFu);
    } else if (mode == kModeV || mode == kModeZ) {
        format_target_64(o, d.targets, field, d.next_n(4), 0xFFFFFFFFu);
    } else {
        o.str("<internal error in OP_I>");
    }
}

void OP_sI(Decoder& d, TextOut& o, int mode) {
    if (mode == kModeB) o.signed_hex(static_cast<std::int8_t>(d.next()));
    else o.str("<internal error in OP_sI>");
}

void OP_J(Decoder& d, TextOut& o, int mode) {
    const std::uint64_t field = d.here();
    std::int64_t disp;
    std::uint64_t mask = kFullMask;
    if (mode == kModeB) {
        disp = static_cast<std::int8_t>(d.next());
    } else if (mode == kModeZ && d.opsize != 16) {
        disp = static_cast<std::int32_t>(d.next_n(4));
    } else if (mode == kModeZ) {
        disp = static_cast<std::int16_t>(d.next_n(2));
        mask = 0xFFFFu;
    } else {
        o.str("<internal error in OP_J>");
        return;
    }
    const std::uint64_t target = d.here() + static_cast<std::uint64_t>(disp);
    format_target_64(o, d.targets, field, target & mask, mask);
}

// No far pointer is encodable in 64-bit code; the tables name none.
void OP_DIR(Decoder&, TextOut& o, int) { o.str("<internal error in OP_DIR>"); }

void OP_OFF(Decoder& d, TextOut& o, int mode) {
    if (mode != kModeB && mode != kModeV) {
        o.str("<internal error in OP_OFF>");
        return;
    }
    const std::uint64_t field = d.here();
    const bool wide = d.addrsize == 64;
    const std::uint64_t offset = d.next_n(wide ? 8 : 4);
    d.size_text(o, mode);
    segment_texts(o, d.prefixes);
    o.put('[');
    format_target_64(o, d.targets, field, offset, wide ? kFullMask : 0xFFFFFFFFu);
    o.put(']');
}

void OP_STI(Decoder& d, TextOut& o, int) { st_register(o, d.rm3); }

void Decoder::run(TextOut& o, const Slot& s) { run_slot(*this, o, s); }

// Opcodes whose operand size is 64 bits unless 66 makes it 16.
constexpr bool defaults_to_64(std::uint8_t opcode) { return (opcode >= 0x50 && opcode <= 0x5F) || opcode == 0xE8; }

}  // namespace

std::size_t x64_decode_one(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text,
                           std::size_t text_size, const TargetContext* targets) {
    Decoder d{code, pos, pos, pc, targets};
    TextOut t(text, text_size);

    // 1. The prefix run. A REX byte counts only right before the opcode: one
    // that a legacy prefix follows is passed over, as the processor does.
    for (;;) {
        if (const unsigned flag = kPrefixFlags[d.peek()]) {
            d.prefixes |= flag;
            ++d.cur;
        } else if (is_rex(d.peek()) && kPrefixFlags[code.u8_or_zero(d.cur + 1)]) {
            ++d.cur;
        } else {
            break;
        }
    }

    // A wait before anything but an x87 instruction stands alone.
    if ((d.prefixes & kFwait) && !(d.peek() >= 0xD8 && d.peek() <= 0xDF)) {
        TextOut w(text, text_size);
        w.str("fwait");
        return 1;
    }

    if (is_rex(d.peek())) d.rex = d.next();
    const std::uint8_t first = d.peek();

    // F3 90 is pause (with REX.B it is xchg r8,rax after a repz).
    const bool pause = first == 0x90 && (d.prefixes & (kRepz | kRepnz)) == kRepz && !d.rex_has(kRexB);
    if (pause) d.prefixes &= ~kRepz;

    // Prefix words (a REX between F2 or F3 and 0F changes nothing).
    prefix_words(t, d.prefixes, first);

    // A VEX prefix carries its own R, X, B and W.
    const Entry* entry = nullptr;
    if ((first == 0xC4 || first == 0xC5) && vex_map_known(first, code.u8_or_zero(d.cur + 1))) {
        const VexPrefix v = read_vex(d);
        d.vex = true;
        d.vl = v.vl;
        d.vw = v.w;
        d.vvvv = v.vvvv;
        d.rex = 0x40u | (v.w ? kRexW : 0u) | v.rxb;
        entry = vex_entry(d, v);
    } else if (first == 0x62 &&
               evex_known(code.u8_or_zero(d.cur + 1), code.u8_or_zero(d.cur + 2))) {
        const EvexPrefix e = read_evex(d);
        d.vex = d.evex = true;
        d.vw = e.w;
        d.vvvv = e.vvvv + (e.v_high ? 16 : 0);
        d.rex = 0x40u | (e.w ? kRexW : 0u) | e.rxb;
        d.reg_high = e.r_high ? 16 : 0;
        d.rm_high = (e.rxb & kRexX) ? 16 : 0;
        d.index_high = e.v_high ? 16 : 0;
        d.mask = e.mask;
        d.zeroing = e.z;
        // EVEX.b: a broadcast for a memory operand, a rounding mode (at the
        // full 512-bit length) for registers.
        const bool register_form = (code.u8_or_zero(d.cur + 1) >> 6) == 3;
        d.broadcast = e.b && !register_form;
        d.rounding = e.b && register_form ? int(e.ll) : -1;
        d.vl = d.rounding >= 0 || e.ll > 2 ? 2 : e.ll;  // L'L = 3 is reserved
        entry = evex_entry(d, e);
    }

    // Sizes.
    if (d.rex_has(kRexW)) d.opsize = 64;
    else if (d.prefixes & kData16) d.opsize = 16;
    else if (defaults_to_64(first)) d.opsize = 64;
    if (d.prefixes & kAddrSize) d.addrsize = 32;

    // Table selection.
    std::uint8_t opcode = first;
    bool two_byte = false;
    if (!d.vex) {
        opcode = d.next();
        two_byte = opcode == 0x0F;
        if (two_byte) {
            opcode = d.next();
            if (opcode == 0x38 || opcode == 0x3A) {
                entry = &legacy_three_byte(opcode, d.prefixes)[d.next()];
            } else {
                const x86::Table& table = (d.prefixes & kData16) && !f3_integer_row(opcode, d.prefixes) ? x64::kTwoByte66
                                          : (d.prefixes & kRepnz) ? x64::kTwoByteF2
                                          : (d.prefixes & kRepz)  ? x64::kTwoByteF3
                                                                  : x64::kTwoBytePlain;
                entry = &table[opcode];
            }
        } else {
            entry = pause                              ? &x64::kPause
                    : opcode == 0x90 && d.rex_has(kRexB) ? &x64::kXchgR8
                                                         : &x64::kOneByte[opcode];
        }
    }

    // ModRM fields, not consumed.
    const std::uint8_t modrm = d.peek();
    d.mod = modrm >> 6;
    d.reg3 = (modrm >> 3) & 7;
    d.rm3 = modrm & 7;
    d.reg = d.reg3 + (d.rex_has(kRexR) ? 8 : 0);
    d.rm = d.rm3 + (d.rex_has(kRexB) ? 8 : 0);

    char ops[kSlots][kOperandSize];
    TextOut o[kSlots] = {TextOut(ops[0], kOperandSize), TextOut(ops[1], kOperandSize), TextOut(ops[2], kOperandSize),
                         TextOut(ops[3], kOperandSize)};

    if (d.vex) {
        vex_operands(d, t, o, entry, d.reg3);
    } else if (!two_byte && entry->is_indirection() && entry->op[0].arg == kX87Escape) {
        x87_escape(d, t, o, opcode, modrm, d.reg3, d.rm3, x64::kX87Memory, x64::kX87Register, x64::kX87Groups);
    } else {
        if (entry->is_indirection()) {
            entry = &x64::kGroups[entry->op[0].arg][d.reg3];
            if (entry->is_indirection()) entry = &x64::kSubgroups[entry->op[0].arg][d.mod == 3][d.rm3];
        }
        // Near indirect call and jmp, push and pop of memory or a register
        // move 64 bits unless 66 says 16.
        if (!two_byte && !d.rex_has(kRexW) && !(d.prefixes & kData16) &&
            ((opcode == 0xFF && (d.reg3 == 2 || d.reg3 == 4 || d.reg3 == 6)) || opcode == 0x8F))
            d.opsize = 64;
        d.expand(t, entry->tmpl);
        for (int i = 0; i < kSlots; ++i)
            if (entry->op[i].fmt != Fmt::None) d.run(o[i], entry->op[i]);
    }
    d.finish_rip_operand();

    compose(t, o, 15);
    return static_cast<std::size_t>(d.cur - d.start);
}

}  // namespace binspy::disasm
