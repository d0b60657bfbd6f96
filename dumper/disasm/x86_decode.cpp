#include "dumper/disasm/x86.h"

#include <string_view>

#include "dumper/disasm/text_out.h"
#include "dumper/disasm/x86_common.h"
#include "dumper/disasm/x86_tables.h"
#include "dumper/disasm/x86_vex.h"

namespace binspy::disasm {
namespace {

using namespace x86_common;

constexpr const char* kReg8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
constexpr const char* kReg16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
constexpr const char* kReg32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
constexpr const char* kRegXmm[8] = {"xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"};

struct Decoder {
    const ByteView& code;
    std::uint64_t start;
    std::uint64_t cur;
    std::uint32_t pc;
    const TargetContext* targets;
    unsigned prefixes = 0;
    int opsize = 32;
    int addrsize = 32;
    unsigned mod = 0, reg = 0, rm = 0;
    // VEX: the vector length (0: 128 bits, 1: 256), W and the extra register.
    bool vex = false;
    unsigned vl = 0;
    bool vw = false;
    unsigned vvvv = 0;
    // EVEX: the opmask, zeroing, broadcast and rounding (-1 for none); 32-bit
    // code has no registers past 7.
    bool evex = false;
    unsigned mask = 0;
    bool zeroing = false, broadcast = false;
    int rounding = -1;
    static constexpr unsigned reg_high = 0, rm_high = 0;

    std::uint8_t peek() const { return code.u8_or_zero(cur); }
    std::uint8_t next() { return code.u8_or_zero(cur++); }
    std::uint16_t next16() {
        std::uint16_t v = next();
        return std::uint16_t(v | (next() << 8));
    }
    std::uint32_t next32() {
        std::uint32_t v = next();
        v |= std::uint32_t(next()) << 8;
        v |= std::uint32_t(next()) << 16;
        v |= std::uint32_t(next()) << 24;
        return v;
    }
    // Address of the byte at the cursor.
    std::uint32_t here() const { return pc + std::uint32_t(cur - start); }

    void expand(TextOut& t, const char* tmpl) const;
    void run(TextOut& o, const Slot& s);
    void memory_operand(TextOut& o, int mode, int index_mode = kModeNone);
    void size_text(TextOut& o, int mode) const;
    const char* reg_by_mode(int mode, unsigned index) const;
    const char* gp_register(int mode, unsigned index) const { return reg_by_mode(mode, index & 7); }
    // 32-bit code has eight vector registers: the top bit of a register
    // number in a VEX field is not used.
    static constexpr unsigned vector_index_mask() { return 7; }
};

void Decoder::expand(TextOut& t, const char* tmpl) const {
    const std::string_view s(tmpl);
    if (opsize == 32 && s == "cbw") {
        t.str("cwde");
    } else if (opsize == 32 && s == "cwd") {
        t.str("cdq");
    } else {
        for (char c : s) {
            switch (c) {
                case 'C': if (addrsize == 32) t.put('e'); break;
                case 'D': if (opsize == 32) t.put('d'); break;
                case 'N': if (!(prefixes & kFwait)) t.put('n'); break;
                case 'S': t.put(opsize == 32 ? 'd' : 'w'); break;
                case 'Y': t.put('d'); break;  // pextrd, pinsrd: the qword forms need 64-bit code
                default: t.put(c);
            }
        }
    }
    t.put(' ');
}

const char* Decoder::reg_by_mode(int mode, unsigned index) const {
    switch (mode) {
        case kModeB: return kReg8[index];
        case kModeV: return opsize == 16 ? kReg16[index] : kReg32[index];
        case kModeW: return kReg16[index];
        case kModeD: return kReg32[index];
        case kModeQ: return kRegMmx[index];
        case kModeO: return kRegXmm[index];
        case kModeY: case kModeRB: case kModeRW: return kReg32[index];
        default: return nullptr;
    }
}

void Decoder::size_text(TextOut& o, int mode) const {
    switch (mode) {
        case kModeB: o.str("byte ptr "); break;
        case kModeV: o.str(opsize == 16 ? "word ptr " : "dword ptr "); break;
        case kModeW: o.str("word ptr "); break;
        case kModeD: o.str("dword ptr "); break;
        case kModeQ: o.str("qword ptr "); break;
        case kModeO: o.str("mem ptr "); break;
        case kModeY: o.str("dword ptr "); break;
        case kModeRB: o.str("byte ptr "); break;
        case kModeRW: o.str("word ptr "); break;
        default: vector_size_text(o, vector_bytes(mode, vl, vw)); break;
    }
}

void Decoder::memory_operand(TextOut& o, int mode, int index_mode) {
    ++cur;  // the ModRM byte
    bool has_sib = false;
    unsigned scale = 0, index = 0, sib_base = 0;
    if (rm == 4) {
        const std::uint8_t sib = next();
        has_sib = true;
        scale = sib >> 6;
        index = (sib >> 3) & 7;
        sib_base = sib & 7;
    }
    int base = -1;
    int disp_bytes = 0;
    if (mod == 0) {
        if (rm == 4) {
            if (sib_base == 5) disp_bytes = 4;
            else base = int(sib_base);
        } else if (rm == 5) {
            disp_bytes = 4;
        } else {
            base = int(rm);
        }
    } else {
        disp_bytes = mod == 1 ? 1 : 4;
        base = int(rm == 4 ? sib_base : rm);
    }
    const EvexMemory em = evex_memory(*this, mode);
    std::int32_t disp = 0;
    std::uint32_t disp_field = 0;
    if (disp_bytes == 1) {
        disp = static_cast<std::int8_t>(next()) * std::int32_t(em.disp8_scale);
    } else if (disp_bytes == 4) {
        disp_field = here();
        disp = static_cast<std::int32_t>(next32());
    }

    if (em.size_bytes) vector_size_text(o, em.size_bytes);
    else size_text(o, mode);
    segment_texts(o, prefixes);
    // A gather's index is a vector register, xmm4 included.
    const char* index_name = index_mode != kModeNone ? vector_register(vector_bytes(index_mode, vl, vw), index)
                             : index != 4            ? kReg32[index]
                                                     : nullptr;
    bracketed_address(o, base >= 0 ? kReg32[base] : nullptr, has_sib, index_name, scale,
                      disp_bytes, disp, [&] {
                          format_target(o, targets, disp_field, static_cast<std::uint32_t>(disp), 0xFFFFFFFFu);
                      });
    broadcast_text(o, em.broadcast);
}

// The operand formatters. Each writes one operand into o and consumes the
// bytes it needs at the cursor (ModRM, SIB, displacement, immediate).

void rm_or_register(Decoder& d, TextOut& o, int mode, const char* const* registers) {
    if (d.mod != 3) {
        d.memory_operand(o, mode);
        return;
    }
    ++d.cur;  // the ModRM byte
    const char* name = registers ? registers[d.rm] : d.reg_by_mode(mode, d.rm);
    o.str(name ? name : "<bad dis table>");
}

void OP_RM(Decoder& d, TextOut& o, int mode) { rm_or_register(d, o, mode, nullptr); }
void OP_RM_MMX(Decoder& d, TextOut& o, int mode) { rm_or_register(d, o, mode, kRegMmx); }
void OP_RM_XMM(Decoder& d, TextOut& o, int mode) { rm_or_register(d, o, mode, kRegXmm); }

void OP_G(Decoder& d, TextOut& o, int mode) {
    const char* name = d.reg_by_mode(mode, d.reg);
    o.str(name ? name : "<internal error in OP_G>");
}

void OP_SREG(Decoder& d, TextOut& o, int) { o.str(kSreg[d.reg]); }

void OP_RMREG(Decoder& d, TextOut& o, int mode) {
    if (mode == kModeW) o.str(kReg16[d.rm]);
    else if (mode == kModeD) o.str(kReg32[d.rm]);
}

void OP_REG(Decoder& d, TextOut& o, int code) {
    if (code >= kRegES && code <= kRegGS) o.str(kSreg[code - kRegES]);
    else if (code >= kRegEAX && code <= kRegEDI) o.str(d.opsize == 16 ? kReg16[code - kRegEAX] : kReg32[code - kRegEAX]);
    else if (code >= kRegAL && code <= kRegBH) o.str(kReg8[code - kRegAL]);
    else if (code >= kRegAX && code <= kRegDI) o.str(kReg16[code - kRegAX]);
    else if (code == kRegIndirectDX) o.str("[dx]");
    else if (code == kRegXmm0) o.str("xmm0");
    else o.str("<internal error in OP_REG>");
}

void OP_I(Decoder& d, TextOut& o, int mode) {
    if (mode == kModeB) {
        o.hex(d.next());
    } else if (mode == kModeW) {
        o.hex(d.next16());
    } else if (mode == kModeV) {
        const std::uint32_t field = d.here();
        if (d.opsize == 32) format_target(o, d.targets, field, d.next32(), 0xFFFFFFFFu);
        else format_target(o, d.targets, field, d.next16(), 0xFFFFu);
    } else {
        o.str("<internal error in OP_I>");
    }
}

void OP_sI(Decoder& d, TextOut& o, int mode) {
    if (mode == kModeB) o.signed_hex(static_cast<std::int8_t>(d.next()));
    else if (mode == kModeW) o.signed_hex(static_cast<std::int16_t>(d.next16()));
    else if (mode == kModeV) o.signed_hex(static_cast<std::int32_t>(d.next32()));
    else o.str("<internal error in OP_sI>");
}

void OP_J(Decoder& d, TextOut& o, int mode) {
    const std::uint32_t field = d.here();
    std::int32_t disp;
    std::uint32_t mask = 0xFFFFFFFFu;
    if (mode == kModeB) {
        disp = static_cast<std::int8_t>(d.next());
    } else if (mode == kModeV && d.opsize == 32) {
        disp = static_cast<std::int32_t>(d.next32());
    } else if (mode == kModeV) {
        disp = static_cast<std::int16_t>(d.next16());
        mask = 0xFFFFu;
    } else {
        o.str("<internal error in OP_J>");
        return;
    }
    // The target counts from the end of the displacement.
    const std::uint32_t target = d.here() + static_cast<std::uint32_t>(disp);
    format_target(o, d.targets, field, target & mask, mask);
}

void OP_DIR(Decoder& d, TextOut& o, int code) {
    if (code != kFarPointer) {
        o.str("<internal error in OP_DIR>");
        return;
    }
    const std::uint32_t offset = d.addrsize == 32 ? d.next32() : d.next16();
    const std::uint16_t segment = d.next16();
    o.hex(segment);
    o.put(',');
    o.hex(offset);
}

void OP_OFF(Decoder& d, TextOut& o, int mode) {
    const std::uint32_t field = d.here();
    const std::uint32_t offset = d.addrsize == 32 ? d.next32() : d.next16();
    d.size_text(o, mode);
    segment_texts(o, d.prefixes);
    o.put('[');
    format_target(o, d.targets, field, offset, d.addrsize == 32 ? 0xFFFFFFFFu : 0xFFFFu);
    o.put(']');
}

void OP_STI(Decoder& d, TextOut& o, int) { st_register(o, d.rm); }

void Decoder::run(TextOut& o, const Slot& s) { run_slot(*this, o, s); }

}  // namespace

std::size_t x86_decode_one(std::uint32_t pc, const ByteView& code, std::uint64_t pos, char* text,
                           std::size_t text_size, const TargetContext* targets) {
    Decoder d{code, pos, pos, pc, targets};
    TextOut t(text, text_size);

    // 1. The prefix run: any number, any order.
    for (;;) {
        const unsigned flag = kPrefixFlags[d.peek()];
        if (!flag) break;
        d.prefixes |= flag;
        ++d.cur;
    }
    const std::uint8_t first = d.peek();

    // F3 90 is pause.
    const bool pause = first == 0x90 && (d.prefixes & (kRepz | kRepnz)) == kRepz;
    if (pause) d.prefixes &= ~kRepz;

    // 2. Prefix words.
    prefix_words(t, d.prefixes, first);

    // 3. A wait before anything but an x87 instruction stands alone.
    if ((d.prefixes & kFwait) && !(first >= 0xD8 && first <= 0xDF)) {
        TextOut w(text, text_size);
        w.str("fwait");
        return 1;
    }

    // 4. Sizes.
    if (d.prefixes & kData16) d.opsize = 16;
    if (d.prefixes & kAddrSize) {
        d.addrsize = 16;
        t.str("addr16 ");
    }

    // 5. Table selection. C4 and C5 are VEX prefixes when the next byte
    // would make a register form of les or lds (which take only memory).
    const Entry* entry;
    std::uint8_t opcode = first;
    const bool vex_form = (first == 0xC4 || first == 0xC5) && code.u8_or_zero(d.cur + 1) >= 0xC0;
    if (vex_form && vex_map_known(first, code.u8_or_zero(d.cur + 1))) {
        const VexPrefix v = read_vex(d);
        d.vex = true;
        d.vl = v.vl;
        d.vw = v.w;
        d.vvvv = v.vvvv & 7;
        entry = vex_entry(d, v);
    } else if (first == 0x62 && code.u8_or_zero(d.cur + 1) >= 0xC0 &&
               evex_known(code.u8_or_zero(d.cur + 1), code.u8_or_zero(d.cur + 2))) {
        // 62 is EVEX where bound would have a register operand.
        const EvexPrefix e = read_evex(d);
        d.vex = d.evex = true;
        d.vw = e.w;
        d.vvvv = e.vvvv & 7;
        d.mask = e.mask;
        d.zeroing = e.z;
        const bool register_form = (code.u8_or_zero(d.cur + 1) >> 6) == 3;
        d.broadcast = e.b && !register_form;
        d.rounding = e.b && register_form ? int(e.ll) : -1;
        d.vl = d.rounding >= 0 || e.ll > 2 ? 2 : e.ll;  // L'L = 3 is reserved
        entry = evex_entry(d, e);
    } else if ((opcode = d.next()) == 0x0F) {
        opcode = d.next();
        if (opcode == 0x38 || opcode == 0x3A) {
            entry = &legacy_three_byte(opcode, d.prefixes)[d.next()];
        } else {
            const x86::Table& table = (d.prefixes & kData16) && !f3_integer_row(opcode, d.prefixes) ? x86::kTwoByte66
                                      : (d.prefixes & kRepnz) ? x86::kTwoByteF2
                                      : (d.prefixes & kRepz)  ? x86::kTwoByteF3
                                                              : x86::kTwoBytePlain;
            entry = &table[opcode];
        }
    } else {
        entry = vex_form ? &x86::notation::BAD : pause ? &x86::kPause : &x86::kOneByte[opcode];
    }

    // 6. ModRM fields, not consumed.
    const std::uint8_t modrm = d.peek();
    d.mod = modrm >> 6;
    d.reg = (modrm >> 3) & 7;
    d.rm = modrm & 7;

    char ops[kSlots][kOperandSize];
    TextOut o[kSlots] = {TextOut(ops[0], kOperandSize), TextOut(ops[1], kOperandSize), TextOut(ops[2], kOperandSize),
                         TextOut(ops[3], kOperandSize)};

    if (d.vex) {
        vex_operands(d, t, o, entry, d.reg);
    } else if (entry->is_indirection() && entry->op[0].arg == kX87Escape) {
        // 10. x87 escape.
        x87_escape(d, t, o, opcode, modrm, d.reg, d.rm, x86::kX87Memory, x86::kX87Register, x86::kX87Groups);
    } else {
        // 7. Groups, then register-form subgroups.
        if (entry->is_indirection()) {
            entry = &x86::kGroups[entry->op[0].arg][d.reg];
            if (entry->is_indirection()) entry = &x86::kSubgroups[entry->op[0].arg][d.mod == 3][d.rm];
        }
        // 8. Template and operands.
        d.expand(t, entry->tmpl);
        for (int i = 0; i < kSlots; ++i)
            if (entry->op[i].fmt != Fmt::None) d.run(o[i], entry->op[i]);
    }

    // 9. Compose.
    compose(t, o, 10);
    return static_cast<std::size_t>(d.cur - d.start);
}

}  // namespace binspy::disasm
