// The x86 (32-bit) opcode tables as data. Each table is written as the list
// of rows that hold an instruction; every row not named holds "(bad)". The
// notation follows the operand letters of the formatters: E/EM/EX/G plus a
// size letter, Ib, Iv, Jb, ... (see x86_table_types.h).
#pragma once
#include <array>
#include <cstddef>
#include <iterator>

#include "dumper/disasm/x86_table_types.h"

namespace binspy::disasm::x86 {

namespace notation {
inline constexpr Slot E_{Fmt::RM, kModeNone}, Eb{Fmt::RM, kModeB}, Ev{Fmt::RM, kModeV},
    Ew{Fmt::RM, kModeW}, Ed{Fmt::RM, kModeD}, Eq{Fmt::RM, kModeQ}, Eo{Fmt::RM, kModeO};
inline constexpr Slot EMd{Fmt::RM_MMX, kModeD}, EMq{Fmt::RM_MMX, kModeQ}, EMo{Fmt::RM_MMX, kModeO};
inline constexpr Slot EXq{Fmt::RM_XMM, kModeQ}, EXo{Fmt::RM_XMM, kModeO};
inline constexpr Slot Gb{Fmt::G, kModeB}, Gv{Fmt::G, kModeV}, Gw{Fmt::G, kModeW},
    Gd{Fmt::G, kModeD}, Gq{Fmt::G, kModeQ}, Go{Fmt::G, kModeO};
inline constexpr Slot Sw{Fmt::SREG, kModeW}, Rd{Fmt::RMREG, kModeD};
inline constexpr Slot cr{Fmt::CR, 0}, dr{Fmt::DR, 0}, tr{Fmt::TR, 0};
inline constexpr Slot Ib{Fmt::I, kModeB}, Iw{Fmt::I, kModeW}, Iv{Fmt::I, kModeV}, sIb{Fmt::sI, kModeB};
inline constexpr Slot Jb{Fmt::J, kModeB}, Jv{Fmt::J, kModeV}, Ap{Fmt::DIR, kFarPointer};
inline constexpr Slot Ob{Fmt::OFF, kModeB}, Ov{Fmt::OFF, kModeV};
inline constexpr Slot st0{Fmt::ST0, 0}, sti{Fmt::STI, 0}, one{Fmt::SHIFT1, 0};
inline constexpr Slot modrm{Fmt::MODRM, 0}, str{Fmt::STRING, 0};
inline constexpr Slot es{Fmt::REG, kRegES}, cs{Fmt::REG, kRegCS}, ss{Fmt::REG, kRegSS},
    ds{Fmt::REG, kRegDS}, fs{Fmt::REG, kRegFS}, gs{Fmt::REG, kRegGS};
inline constexpr Slot eAX{Fmt::REG, kRegEAX}, eCX{Fmt::REG, kRegECX}, eDX{Fmt::REG, kRegEDX},
    eBX{Fmt::REG, kRegEBX}, eSP{Fmt::REG, kRegESP}, eBP{Fmt::REG, kRegEBP}, eSI{Fmt::REG, kRegESI},
    eDI{Fmt::REG, kRegEDI};
inline constexpr Slot al{Fmt::REG, kRegAL}, cl{Fmt::REG, kRegCL}, dl{Fmt::REG, kRegDL},
    bl{Fmt::REG, kRegBL}, ah{Fmt::REG, kRegAH}, ch{Fmt::REG, kRegCH}, dh{Fmt::REG, kRegDH},
    bh{Fmt::REG, kRegBH};
inline constexpr Slot port_dx{Fmt::REG, kRegIndirectDX};

constexpr Entry X(const char* tmpl, Slot a = {}, Slot b = {}, Slot c = {}, Slot d = {}) {
    return Entry{tmpl, {a, b, c, d}};
}
inline constexpr Entry BAD = X("(bad)");
// An entry that sends the decoder to group n (reg selects), to register-form
// subgroup n (inside a group), or to the x87 tables (one-byte D8 to DF).
constexpr Entry GRP(int n) { return Entry{nullptr, {Slot{Fmt::None, std::int16_t(n)}}}; }
constexpr Entry SUB(int n) { return GRP(n); }
inline constexpr Entry FLOAT = Entry{nullptr, {Slot{Fmt::None, kX87Escape}}};
}  // namespace notation

struct Row {
    int opcode;
    Entry entry;
};
using Table = std::array<Entry, 256>;

// Builds a table from a base and the rows that replace its entries. An opcode
// listed twice stops the build (the throw makes the constant evaluation fail).
constexpr Table overlay(const Table& base, const Row* rows, std::size_t n) {
    Table t = base;
    bool named[256] = {};
    for (std::size_t i = 0; i < n; ++i) {
        const int op = rows[i].opcode;
        if (op < 0 || op > 255 || named[op]) throw "opcode listed twice";
        named[op] = true;
        t[static_cast<std::size_t>(op)] = rows[i].entry;
    }
    return t;
}
constexpr Table all_bad() {
    Table t;
    for (auto& e : t) e = notation::BAD;
    return t;
}
// A table whose rows are "(bad)" except those listed.
template <std::size_t N>
constexpr Table table_from_rows(const Row (&rows)[N]) { return overlay(all_bad(), rows, N); }

// clang-format off
using namespace notation;

inline constexpr Row kOneByteRows[] = {
    {0x00, X("add", Eb, Gb)}, {0x01, X("add", Ev, Gv)}, {0x02, X("add", Gb, Eb)}, {0x03, X("add", Gv, Ev)},
    {0x04, X("add", al, Ib)}, {0x05, X("add", eAX, Iv)}, {0x06, X("push", es)}, {0x07, X("pop", es)},
    {0x08, X("or", Eb, Gb)}, {0x09, X("or", Ev, Gv)}, {0x0A, X("or", Gb, Eb)}, {0x0B, X("or", Gv, Ev)},
    {0x0C, X("or", al, Ib)}, {0x0D, X("or", eAX, Iv)}, {0x0E, X("push", cs)},
    // 0F: the two-byte escape, handled before the table is consulted

    {0x10, X("adc", Eb, Gb)}, {0x11, X("adc", Ev, Gv)}, {0x12, X("adc", Gb, Eb)}, {0x13, X("adc", Gv, Ev)},
    {0x14, X("adc", al, Ib)}, {0x15, X("adc", eAX, Iv)}, {0x16, X("push", ss)}, {0x17, X("pop", ss)},
    {0x18, X("sbb", Eb, Gb)}, {0x19, X("sbb", Ev, Gv)}, {0x1A, X("sbb", Gb, Eb)}, {0x1B, X("sbb", Gv, Ev)},
    {0x1C, X("sbb", al, Ib)}, {0x1D, X("sbb", eAX, Iv)}, {0x1E, X("push", ds)}, {0x1F, X("pop", ds)},

    {0x20, X("and", Eb, Gb)}, {0x21, X("and", Ev, Gv)}, {0x22, X("and", Gb, Eb)}, {0x23, X("and", Gv, Ev)},
    {0x24, X("and", al, Ib)}, {0x25, X("and", eAX, Iv)}, /* 26 prefix */ {0x27, X("daa")},
    {0x28, X("sub", Eb, Gb)}, {0x29, X("sub", Ev, Gv)}, {0x2A, X("sub", Gb, Eb)}, {0x2B, X("sub", Gv, Ev)},
    {0x2C, X("sub", al, Ib)}, {0x2D, X("sub", eAX, Iv)}, /* 2E prefix */ {0x2F, X("das")},

    {0x30, X("xor", Eb, Gb)}, {0x31, X("xor", Ev, Gv)}, {0x32, X("xor", Gb, Eb)}, {0x33, X("xor", Gv, Ev)},
    {0x34, X("xor", al, Ib)}, {0x35, X("xor", eAX, Iv)}, /* 36 prefix */ {0x37, X("aaa")},
    {0x38, X("cmp", Eb, Gb)}, {0x39, X("cmp", Ev, Gv)}, {0x3A, X("cmp", Gb, Eb)}, {0x3B, X("cmp", Gv, Ev)},
    {0x3C, X("cmp", al, Ib)}, {0x3D, X("cmp", eAX, Iv)}, /* 3E prefix */ {0x3F, X("aas")},

    {0x40, X("inc", eAX)}, {0x41, X("inc", eCX)}, {0x42, X("inc", eDX)}, {0x43, X("inc", eBX)},
    {0x44, X("inc", eSP)}, {0x45, X("inc", eBP)}, {0x46, X("inc", eSI)}, {0x47, X("inc", eDI)},
    {0x48, X("dec", eAX)}, {0x49, X("dec", eCX)}, {0x4A, X("dec", eDX)}, {0x4B, X("dec", eBX)},
    {0x4C, X("dec", eSP)}, {0x4D, X("dec", eBP)}, {0x4E, X("dec", eSI)}, {0x4F, X("dec", eDI)},

    {0x50, X("push", eAX)}, {0x51, X("push", eCX)}, {0x52, X("push", eDX)}, {0x53, X("push", eBX)},
    {0x54, X("push", eSP)}, {0x55, X("push", eBP)}, {0x56, X("push", eSI)}, {0x57, X("push", eDI)},
    {0x58, X("pop", eAX)}, {0x59, X("pop", eCX)}, {0x5A, X("pop", eDX)}, {0x5B, X("pop", eBX)},
    {0x5C, X("pop", eSP)}, {0x5D, X("pop", eBP)}, {0x5E, X("pop", eSI)}, {0x5F, X("pop", eDI)},

    {0x60, X("pushaD")}, {0x61, X("popaD")}, {0x62, X("bound", Gv, Ev)}, {0x63, X("arpl", Ew, Gw)},
    /* 64 to 67 prefixes */
    {0x68, X("push", Iv)}, {0x69, X("imul", Gv, Ev, Iv)}, {0x6A, X("push", sIb)}, {0x6B, X("imul", Gv, Ev, Ib)},
    {0x6C, X("insb", str, port_dx)}, {0x6D, X("insS", str, port_dx)},
    {0x6E, X("outs", port_dx, str)}, {0x6F, X("outs", port_dx, str)},

    {0x70, X("jo", Jb)}, {0x71, X("jno", Jb)}, {0x72, X("jb", Jb)}, {0x73, X("jae", Jb)},
    {0x74, X("je", Jb)}, {0x75, X("jne", Jb)}, {0x76, X("jbe", Jb)}, {0x77, X("ja", Jb)},
    {0x78, X("js", Jb)}, {0x79, X("jns", Jb)}, {0x7A, X("jp", Jb)}, {0x7B, X("jnp", Jb)},
    {0x7C, X("jl", Jb)}, {0x7D, X("jge", Jb)}, {0x7E, X("jle", Jb)}, {0x7F, X("jg", Jb)},

    {0x80, GRP(0)}, {0x81, GRP(1)}, {0x82, GRP(0)}, {0x83, GRP(2)},
    {0x84, X("test", Eb, Gb)}, {0x85, X("test", Ev, Gv)}, {0x86, X("xchg", Eb, Gb)}, {0x87, X("xchg", Ev, Gv)},
    {0x88, X("mov", Eb, Gb)}, {0x89, X("mov", Ev, Gv)}, {0x8A, X("mov", Gb, Eb)}, {0x8B, X("mov", Gv, Ev)},
    {0x8C, X("mov", Ew, Sw)}, {0x8D, X("lea", Gv, E_)}, {0x8E, X("mov", Sw, Ew)}, {0x8F, X("pop", Ev)},

    {0x90, X("nop")}, {0x91, X("xchg", eCX, eAX)}, {0x92, X("xchg", eDX, eAX)}, {0x93, X("xchg", eBX, eAX)},
    {0x94, X("xchg", eSP, eAX)}, {0x95, X("xchg", eBP, eAX)}, {0x96, X("xchg", eSI, eAX)}, {0x97, X("xchg", eDI, eAX)},
    {0x98, X("cbw")}, {0x99, X("cwd")}, {0x9A, X("call", Ap)}, /* 9B fwait prefix */
    {0x9C, X("pushfD")}, {0x9D, X("popfD")}, {0x9E, X("sahf")}, {0x9F, X("lahf")},

    {0xA0, X("mov", al, Ob)}, {0xA1, X("mov", eAX, Ov)}, {0xA2, X("mov", Ob, al)}, {0xA3, X("mov", Ov, eAX)},
    {0xA4, X("movsb", str, str)}, {0xA5, X("movsS", str, str)}, {0xA6, X("cmpsb", str, str)}, {0xA7, X("cmpsS", str, str)},
    {0xA8, X("test", al, Ib)}, {0xA9, X("test", eAX, Iv)}, {0xAA, X("stosb", str, al)}, {0xAB, X("stosS", str, eAX)},
    {0xAC, X("lodsb", al, str)}, {0xAD, X("lodsS", eAX, str)}, {0xAE, X("scasb", al, str)}, {0xAF, X("scasS", eAX, str)},

    {0xB0, X("mov", al, Ib)}, {0xB1, X("mov", cl, Ib)}, {0xB2, X("mov", dl, Ib)}, {0xB3, X("mov", bl, Ib)},
    {0xB4, X("mov", ah, Ib)}, {0xB5, X("mov", ch, Ib)}, {0xB6, X("mov", dh, Ib)}, {0xB7, X("mov", bh, Ib)},
    {0xB8, X("mov", eAX, Iv)}, {0xB9, X("mov", eCX, Iv)}, {0xBA, X("mov", eDX, Iv)}, {0xBB, X("mov", eBX, Iv)},
    {0xBC, X("mov", eSP, Iv)}, {0xBD, X("mov", eBP, Iv)}, {0xBE, X("mov", eSI, Iv)}, {0xBF, X("mov", eDI, Iv)},

    {0xC0, GRP(3)}, {0xC1, GRP(4)}, {0xC2, X("ret", Iw)}, {0xC3, X("ret")},
    {0xC4, X("les", Gv, E_)}, {0xC5, X("lds", Gv, E_)}, {0xC6, X("mov", Eb, Ib)}, {0xC7, X("mov", Ev, Iv)},
    {0xC8, X("enter", Iw, Ib)}, {0xC9, X("leave")}, {0xCA, X("retf", Iw)}, {0xCB, X("retf")},
    {0xCC, X("int3")}, {0xCD, X("int", Ib)}, {0xCE, X("into")}, {0xCF, X("iret")},

    {0xD0, GRP(5)}, {0xD1, GRP(6)}, {0xD2, GRP(7)}, {0xD3, GRP(8)},
    {0xD4, X("aam", Ib)}, {0xD5, X("aad", Ib)}, /* D6 (bad) */ {0xD7, X("xlat")},
    {0xD8, FLOAT}, {0xD9, FLOAT}, {0xDA, FLOAT}, {0xDB, FLOAT},
    {0xDC, FLOAT}, {0xDD, FLOAT}, {0xDE, FLOAT}, {0xDF, FLOAT},

    {0xE0, X("loopne", Jb)}, {0xE1, X("loope", Jb)}, {0xE2, X("loop", Jb)}, {0xE3, X("jCcxz", Jb)},
    {0xE4, X("in", al, Ib)}, {0xE5, X("in", eAX, Ib)}, {0xE6, X("out", Ib, al)}, {0xE7, X("out", Ib, eAX)},
    {0xE8, X("call", Jv)}, {0xE9, X("jmp", Jv)}, {0xEA, X("jmp", Ap)}, {0xEB, X("jmp", Jb)},
    {0xEC, X("in", al, port_dx)}, {0xED, X("in", eAX, port_dx)}, {0xEE, X("out", port_dx, al)}, {0xEF, X("out", port_dx, eAX)},

    /* F0 to F3 prefixes */
    {0xF4, X("hlt")}, {0xF5, X("cmc")}, {0xF6, GRP(9)}, {0xF7, GRP(10)},
    {0xF8, X("clc")}, {0xF9, X("stc")}, {0xFA, X("cli")}, {0xFB, X("sti")},
    {0xFC, X("cld")}, {0xFD, X("std")}, {0xFE, GRP(11)}, {0xFF, GRP(12)},
};
inline constexpr Table kOneByte = table_from_rows(kOneByteRows);
// F3 90.
inline constexpr Entry kPause = X("pause");

// 0F xx.
inline constexpr Row kTwoBytePlainRows[] = {
    {0x00, GRP(13)}, {0x01, GRP(14)}, {0x02, X("lar", Gv, Ew)}, {0x03, X("lsl", Gv, Ew)},
    {0x06, X("clts")}, {0x08, X("invd")}, {0x09, X("wbinvd")}, {0x0B, X("ud2")},
    {0x0D, GRP(31)}, {0x0E, X("femms")},

    {0x10, X("movups", Go, EXo)}, {0x11, X("movups", EXo, Go)}, {0x12, GRP(26)}, {0x13, X("movlps", Eq, Go)},
    {0x14, X("unpcklps", Go, EXo)}, {0x15, X("unpckhps", Go, EXo)}, {0x16, GRP(27)}, {0x17, X("movhps", Eq, Go)},
    {0x18, GRP(25)},
    // The hint space: nops with an operand (0F 1F is the multi-byte nop).
    {0x19, X("nop", Ev)}, {0x1A, X("nop", Ev)}, {0x1B, X("nop", Ev)}, {0x1C, X("nop", Ev)},
    {0x1D, X("nop", Ev)}, {0x1E, X("nop", Ev)}, {0x1F, X("nop", Ev)},

    {0x20, X("mov", Rd, cr)}, {0x21, X("mov", Rd, dr)}, {0x22, X("mov", cr, Rd)}, {0x23, X("mov", dr, Rd)},
    {0x24, X("mov", Rd, tr)}, {0x26, X("mov", tr, Rd)},
    {0x28, X("movaps", Go, EXo)}, {0x29, X("movaps", EXo, Go)}, {0x2A, X("cvtpi2ps", Go, EMq)}, {0x2B, X("movntps", E_, Go)},
    {0x2C, X("cvttps2pi", Gq, EXq)}, {0x2D, X("cvtps2pi", Gq, EXq)}, {0x2E, X("ucomiss", Go, EXo)}, {0x2F, X("comiss", Go, EXo)},

    {0x30, X("wrmsr")}, {0x31, X("rdtsc")}, {0x32, X("rdmsr")}, {0x33, X("rdpmc")},
    {0x34, X("sysenter")}, {0x35, X("sysexit")},

    {0x40, X("cmovo", Gv, Ev)}, {0x41, X("cmovno", Gv, Ev)}, {0x42, X("cmovb", Gv, Ev)}, {0x43, X("cmovae", Gv, Ev)},
    {0x44, X("cmove", Gv, Ev)}, {0x45, X("cmovne", Gv, Ev)}, {0x46, X("cmovbe", Gv, Ev)}, {0x47, X("cmova", Gv, Ev)},
    {0x48, X("cmovs", Gv, Ev)}, {0x49, X("cmovns", Gv, Ev)}, {0x4A, X("cmovp", Gv, Ev)}, {0x4B, X("cmovnp", Gv, Ev)},
    {0x4C, X("cmovl", Gv, Ev)}, {0x4D, X("cmovge", Gv, Ev)}, {0x4E, X("cmovle", Gv, Ev)}, {0x4F, X("cmovg", Gv, Ev)},

    {0x50, X("movmskps", Gd, EXo)}, {0x51, X("sqrtps", Go, EXo)}, {0x52, X("rsqrtps", Go, EXo)}, {0x53, X("rcpps", Go, EXo)},
    {0x54, X("andps", Go, EXo)}, {0x55, X("andnps", Go, EXo)}, {0x56, X("orps", Go, EXo)}, {0x57, X("xorps", Go, EXo)},
    {0x58, X("addps", Go, EXo)}, {0x59, X("mulps", Go, EXo)}, {0x5A, X("cvtps2pd", Go, EXq)}, {0x5B, X("cvtdq2ps", Go, EXo)},
    {0x5C, X("subps", Go, EXo)}, {0x5D, X("minps", Go, EXo)}, {0x5E, X("divps", Go, EXo)}, {0x5F, X("maxps", Go, EXo)},

    {0x60, X("punpcklbw", Gq, EMd)}, {0x61, X("punpcklwd", Gq, EMd)}, {0x62, X("punpckldq", Gq, EMd)}, {0x63, X("packsswb", Gq, EMq)},
    {0x64, X("pcmpgtb", Gq, EMq)}, {0x65, X("pcmpgtw", Gq, EMq)}, {0x66, X("pcmpgtd", Gq, EMq)}, {0x67, X("packuswb", Gq, EMq)},
    {0x68, X("punpckhbw", Gq, EMq)}, {0x69, X("punpckhwd", Gq, EMq)}, {0x6A, X("punpckhdq", Gq, EMq)}, {0x6B, X("packssdw", Gq, EMq)},
    {0x6E, X("movd", Gq, Ed)}, {0x6F, X("movq", Gq, EMq)},

    {0x70, X("pshufw", Gq, EMq, Ib)}, {0x71, GRP(18)}, {0x72, GRP(20)}, {0x73, GRP(22)},
    {0x74, X("pcmpeqb", Gq, EMq)}, {0x75, X("pcmpeqw", Gq, EMq)}, {0x76, X("pcmpeqd", Gq, EMq)}, {0x77, X("emms")},
    {0x78, X("MMXUD")}, {0x79, X("MMXUD")}, {0x7A, X("MMXUD")}, {0x7B, X("MMXUD")},
    {0x7E, X("movd", Ed, Gq)}, {0x7F, X("movq", EMq, Gq)},

    {0x80, X("jo", Jv)}, {0x81, X("jno", Jv)}, {0x82, X("jb", Jv)}, {0x83, X("jae", Jv)},
    {0x84, X("je", Jv)}, {0x85, X("jne", Jv)}, {0x86, X("jbe", Jv)}, {0x87, X("ja", Jv)},
    {0x88, X("js", Jv)}, {0x89, X("jns", Jv)}, {0x8A, X("jp", Jv)}, {0x8B, X("jnp", Jv)},
    {0x8C, X("jl", Jv)}, {0x8D, X("jge", Jv)}, {0x8E, X("jle", Jv)}, {0x8F, X("jg", Jv)},

    {0x90, X("seto", Eb)}, {0x91, X("setno", Eb)}, {0x92, X("setb", Eb)}, {0x93, X("setae", Eb)},
    {0x94, X("sete", Eb)}, {0x95, X("setne", Eb)}, {0x96, X("setbe", Eb)}, {0x97, X("seta", Eb)},
    {0x98, X("sets", Eb)}, {0x99, X("setns", Eb)}, {0x9A, X("setp", Eb)}, {0x9B, X("setnp", Eb)},
    {0x9C, X("setl", Eb)}, {0x9D, X("setge", Eb)}, {0x9E, X("setle", Eb)}, {0x9F, X("setg", Eb)},

    {0xA0, X("push", fs)}, {0xA1, X("pop", fs)}, {0xA2, X("cpuid")}, {0xA3, X("bt", Ev, Gv)},
    {0xA4, X("shld", Ev, Gv, Ib)}, {0xA5, X("shld", Ev, Gv, cl)},
    {0xA8, X("push", gs)}, {0xA9, X("pop", gs)}, {0xAA, X("rsm")}, {0xAB, X("bts", Ev, Gv)},
    {0xAC, X("shrd", Ev, Gv, Ib)}, {0xAD, X("shrd", Ev, Gv, cl)}, {0xAE, GRP(24)}, {0xAF, X("imul", Gv, Ev)},

    {0xB0, X("cmpxchg", Eb, Gb)}, {0xB1, X("cmpxchg", Ev, Gv)}, {0xB2, X("lss", Gv, E_)}, {0xB3, X("btr", Ev, Gv)},
    {0xB4, X("lfs", Gv, E_)}, {0xB5, X("lgs", Gv, E_)}, {0xB6, X("movzx", Gv, Eb)}, {0xB7, X("movzx", Gv, Ew)},
    {0xB9, X("ud1", Gv, Ev)}, {0xBA, GRP(15)}, {0xBB, X("btc", Ev, Gv)},
    {0xBC, X("bsf", Gv, Ev)}, {0xBD, X("bsr", Gv, Ev)}, {0xBE, X("movsx", Gv, Eb)}, {0xBF, X("movsx", Gv, Ew)},

    {0xC0, X("xadd", Eb, Gb)}, {0xC1, X("xadd", Ev, Gv)}, {0xC2, X("cmpps", Go, EXo, Ib)}, {0xC3, X("movnti", E_, Gd)},
    {0xC4, X("pinsrw", Gq, Ed, Ib)}, {0xC5, X("pextrw", Gd, EMd, Ib)}, {0xC6, X("shufps", Go, EXo, Ib)}, {0xC7, GRP(16)},
    {0xC8, X("bswap", eAX)}, {0xC9, X("bswap", eCX)}, {0xCA, X("bswap", eDX)}, {0xCB, X("bswap", eBX)},
    {0xCC, X("bswap", eSP)}, {0xCD, X("bswap", eBP)}, {0xCE, X("bswap", eSI)}, {0xCF, X("bswap", eDI)},

    {0xD1, X("psrlw", Gq, EMq)}, {0xD2, X("psrld", Gq, EMq)}, {0xD3, X("psrlq", Gq, EMq)},
    {0xD4, X("paddq", Gq, EMq)}, {0xD5, X("pmullw", Gq, EMq)}, {0xD7, X("pmovmskb", Gd, Eq)},
    {0xD8, X("psubusb", Gq, EMq)}, {0xD9, X("psubusw", Gq, EMq)}, {0xDA, X("pminub", Gq, EMq)}, {0xDB, X("pand", Gq, EMq)},
    {0xDC, X("paddusb", Gq, EMq)}, {0xDD, X("paddusw", Gq, EMq)}, {0xDE, X("pmaxub", Gq, EMq)}, {0xDF, X("pandn", Gq, EMq)},

    {0xE0, X("pavgb", Gq, EMq)}, {0xE1, X("psraw", Gq, EMq)}, {0xE2, X("psrad", Gq, EMq)}, {0xE3, X("pavgw", Gq, EMq)},
    {0xE4, X("pmulhuw", Gq, EMq)}, {0xE5, X("pmulhw", Gq, EMq)}, {0xE7, X("movntq", Eq, Gq)},
    {0xE8, X("psubsb", Gq, EMq)}, {0xE9, X("psubsw", Gq, EMq)}, {0xEA, X("pminsw", Gq, EMq)}, {0xEB, X("por", Gq, EMq)},
    {0xEC, X("paddsb", Gq, EMq)}, {0xED, X("paddsw", Gq, EMq)}, {0xEE, X("pmaxsw", Gq, EMq)}, {0xEF, X("pxor", Gq, EMq)},

    {0xF1, X("psllw", Gq, EMq)}, {0xF2, X("pslld", Gq, EMq)}, {0xF3, X("psllq", Gq, EMq)}, {0xF4, X("pmuludq", Gq, EMq)},
    {0xF5, X("pmaddwd", Gq, EMq)}, {0xF6, X("psadbw", Gq, EMq)}, {0xF7, X("maskmovq", Gq, EMq)},
    {0xF8, X("psubb", Gq, EMq)}, {0xF9, X("psubw", Gq, EMq)}, {0xFA, X("psubd", Gq, EMq)}, {0xFB, X("psubq", Gq, EMq)},
    {0xFC, X("paddb", Gq, EMq)}, {0xFD, X("paddw", Gq, EMq)}, {0xFE, X("paddd", Gq, EMq)},
};
inline constexpr Table kTwoBytePlain = table_from_rows(kTwoBytePlainRows);

// The prefixed two-byte tables start from the plain table's integer and system
// rows; each then names its own rows.
constexpr Table prefixed_base() {
    Table t = all_bad();
    constexpr int kShared[][2] = {{0x00, 0x0D}, {0x18, 0x1F}, {0x20, 0x26}, {0x30, 0x35}, {0x40, 0x4F},
                                  {0x78, 0x7B}, {0x80, 0xAF}, {0xB0, 0xBF}, {0xC0, 0xC1}, {0xC7, 0xC7},
                                  {0xC8, 0xCF}};
    for (const auto& r : kShared)
        for (int op = r[0]; op <= r[1]; ++op) t[static_cast<std::size_t>(op)] = kTwoBytePlain[static_cast<std::size_t>(op)];
    return t;
}
inline constexpr Table kPrefixedBase = prefixed_base();

// 66 0F xx: the plain MMX rows widened to xmm registers, plus the SSE2 rows.
constexpr Table data16_table() {
    Table t = kPrefixedBase;
    auto widened = [&](int lo, int hi) {
        for (int op = lo; op <= hi; ++op) {
            const Entry& p = kTwoBytePlain[static_cast<std::size_t>(op)];
            if (!p.is_indirection() && p.tmpl[0] != '(') t[static_cast<std::size_t>(op)] = X(p.tmpl, Go, EXo);
        }
    };
    widened(0x60, 0x6B);
    widened(0xD1, 0xD5);
    widened(0xD8, 0xFE);
    return t;
}
inline constexpr Row kTwoByte66Rows[] = {
    {0x10, X("movupd", Go, EXo)}, {0x11, X("movupd", EXo, Go)}, {0x12, X("movlpd", Go, Eq)}, {0x13, X("movlpd", Eq, Go)},
    {0x14, X("unpcklpd", Go, EXo)}, {0x15, X("unpckhpd", Go, EXo)}, {0x16, X("movhpd", Go, Eq)}, {0x17, X("movhpd", Eq, Go)},

    {0x28, X("movapd", Go, EXo)}, {0x29, X("movapd", EXo, Go)}, {0x2A, X("cvtpi2pd", Go, EMq)}, {0x2B, X("movntpd", EXo, Go)},
    {0x2C, X("cvttpd2pi", Gq, EXo)}, {0x2D, X("cvtpd2pi", Gq, EXo)}, {0x2E, X("ucomisd", Go, EXo)}, {0x2F, X("comisd", Go, EXo)},

    {0x50, X("movmskpd", Gd, EXo)}, {0x51, X("sqrtpd", Go, EXo)},
    {0x54, X("andpd", Go, EXo)}, {0x55, X("andnpd", Go, EXo)}, {0x56, X("orpd", Go, EXo)}, {0x57, X("xorpd", Go, EXo)},
    {0x58, X("addpd", Go, EXo)}, {0x59, X("mulpd", Go, EXo)}, {0x5A, X("cvtpd2ps", Go, EXo)}, {0x5B, X("cvtps2dq", Go, EXo)},
    {0x5C, X("subpd", Go, EXo)}, {0x5D, X("minpd", Go, EXo)}, {0x5E, X("divpd", Go, EXo)}, {0x5F, X("maxpd", Go, EXo)},

    // 60 to 6B: the plain mnemonics with Go,EXo (data16_table)
    {0x6C, X("punpcklqdq", Go, EXo)}, {0x6D, X("punpckhqdq", Go, EXo)}, {0x6E, X("movd", Go, Ed)}, {0x6F, X("movdqa", Go, EXo)},
    {0x70, X("pshufd", Go, EXo, Ib)}, {0x71, GRP(19)}, {0x72, GRP(21)}, {0x73, GRP(23)},
    {0x74, X("pcmpeqb", Go, EXo)}, {0x75, X("pcmpeqw", Go, EXo)}, {0x76, X("pcmpeqd", Go, EXo)}, {0x77, X("emms")},
    {0x7C, X("haddpd", Go, EXo)}, {0x7D, X("hsubpd", Go, EXo)}, {0x7E, X("movd", Ed, Go)}, {0x7F, X("movdqa", EXo, Go)},

    {0xAE, GRP(30)}, {0xC7, GRP(28)},
    {0xC2, X("cmppd", Go, EXo, Ib)}, {0xC4, X("pinsrw", Go, Ed, Ib)}, {0xC5, X("pextrw", Gd, EXo, Ib)}, {0xC6, X("shufpd", Go, EXo, Ib)},

    {0xD0, X("addsubpd", Go, EXo)},
    // D1 to D5 and D8 to FE: the plain mnemonics with Go,EXo (data16_table), except:
    {0xD6, X("movq", EXq, Go)}, {0xD7, X("pmovmskb", Gd, EXo)}, {0xE6, X("cvttpd2dq", Go, EXo)},
    {0xE7, X("movntdq", Eo, Go)}, {0xF7, X("maskmovdqu", Go, EXo)},
};
inline constexpr Table kTwoByte66 = overlay(data16_table(), kTwoByte66Rows, std::size(kTwoByte66Rows));

// F2 0F xx.
inline constexpr Row kTwoByteF2Rows[] = {
    {0x10, X("movsd", Go, EXo)}, {0x11, X("movsd", EXo, Go)}, {0x12, X("movddup", Go, EXq)},
    {0x2A, X("cvtsi2sd", Go, Ed)}, {0x2C, X("cvttsd2si", Gd, EXo)}, {0x2D, X("cvtsd2si", Gd, EXo)},
    {0x51, X("sqrtsd", Go, EXo)}, {0x58, X("addsd", Go, EXo)}, {0x59, X("mulsd", Go, EXo)}, {0x5A, X("cvtsd2ss", Go, EXo)},
    {0x5C, X("subsd", Go, EXo)}, {0x5D, X("minsd", Go, EXo)}, {0x5E, X("divsd", Go, EXo)}, {0x5F, X("maxsd", Go, EXo)},
    {0x70, X("pshuflw", Go, EXo, Ib)}, {0x71, GRP(18)}, {0x72, GRP(20)}, {0x73, GRP(22)},
    {0x7C, X("haddps", Go, EXo)}, {0x7D, X("hsubps", Go, EXo)},
    {0xC2, X("cmpsd", Go, EXo, Ib)}, {0xD0, X("addsubps", Go, EXo)}, {0xD6, X("movdq2q", Gq, EXq)},
    {0xE6, X("cvtpd2dq", Go, EXo)}, {0xF0, X("lddqu", Go, Eo)},
};

// F3 0F xx.
inline constexpr Row kTwoByteF3Rows[] = {
    {0x10, X("movss", Go, EXo)}, {0x11, X("movss", EXo, Go)}, {0x12, X("movsldup", Go, EXo)}, {0x16, X("movshdup", Go, EXo)},
    {0x2A, X("cvtsi2ss", Go, Ed)}, {0x2C, X("cvttss2si", Gd, EXo)}, {0x2D, X("cvtss2si", Gd, EXo)},
    {0x51, X("sqrtss", Go, EXo)}, {0x52, X("rsqrtss", Go, EXo)}, {0x53, X("rcpss", Go, EXo)},
    {0x58, X("addss", Go, EXo)}, {0x59, X("mulss", Go, EXo)}, {0x5A, X("cvtss2sd", Go, EXo)}, {0x5B, X("cvttps2dq", Go, EXo)},
    {0x5C, X("subss", Go, EXo)}, {0x5D, X("minss", Go, EXo)}, {0x5E, X("divss", Go, EXo)}, {0x5F, X("maxss", Go, EXo)},
    {0x6F, X("movdqu", Go, EXo)}, {0x70, X("pshufhw", Go, EXo, Ib)}, {0x71, GRP(18)}, {0x72, GRP(20)}, {0x73, GRP(22)},
    {0x7E, X("movq", Go, EXq)}, {0x7F, X("movdqu", EXo, Go)},
    {0xC2, X("cmpss", Go, EXo, Ib)}, {0xD6, X("movq2dq", Go, EMq)}, {0xE6, X("cvtdq2pd", Go, EXq)},
    {0x1E, GRP(32)}, {0xB8, X("popcnt", Gv, Ev)}, {0xBC, X("tzcnt", Gv, Ev)}, {0xBD, X("lzcnt", Gv, Ev)},
    {0xC7, GRP(29)},
};

inline constexpr Table kTwoByteF2 = overlay(kPrefixedBase, kTwoByteF2Rows, std::size(kTwoByteF2Rows));
inline constexpr Table kTwoByteF3 = overlay(kPrefixedBase, kTwoByteF3Rows, std::size(kTwoByteF3Rows));

// Groups: reg selects the entry.
inline constexpr Entry kGroups[33][8] = {
    /*  0 (80, 82) */ {X("add", Eb, Ib), X("or", Eb, Ib), X("adc", Eb, Ib), X("sbb", Eb, Ib), X("and", Eb, Ib), X("sub", Eb, Ib), X("xor", Eb, Ib), X("cmp", Eb, Ib)},
    /*  1 (81) */ {X("add", Ev, Iv), X("or", Ev, Iv), X("adc", Ev, Iv), X("sbb", Ev, Iv), X("and", Ev, Iv), X("sub", Ev, Iv), X("xor", Ev, Iv), X("cmp", Ev, Iv)},
    /*  2 (83) */ {X("add", Ev, sIb), X("or", Ev, sIb), X("adc", Ev, sIb), X("sbb", Ev, sIb), X("and", Ev, sIb), X("sub", Ev, sIb), X("xor", Ev, sIb), X("cmp", Ev, sIb)},
    /*  3 (C0) */ {X("rol", Eb, Ib), X("ror", Eb, Ib), X("rcl", Eb, Ib), X("rcr", Eb, Ib), X("shl", Eb, Ib), X("shr", Eb, Ib), BAD, X("sar", Eb, Ib)},
    /*  4 (C1) */ {X("rol", Ev, Ib), X("ror", Ev, Ib), X("rcl", Ev, Ib), X("rcr", Ev, Ib), X("shl", Ev, Ib), X("shr", Ev, Ib), BAD, X("sar", Ev, Ib)},
    /*  5 (D0) */ {X("rol", Eb, one), X("ror", Eb, one), X("rcl", Eb, one), X("rcr", Eb, one), X("shl", Eb, one), X("shr", Eb, one), BAD, X("sar", Eb, one)},
    /*  6 (D1) */ {X("rol", Ev, one), X("ror", Ev, one), X("rcl", Ev, one), X("rcr", Ev, one), X("shl", Ev, one), X("shr", Ev, one), BAD, X("sar", Ev, one)},
    /*  7 (D2) */ {X("rol", Eb, cl), X("ror", Eb, cl), X("rcl", Eb, cl), X("rcr", Eb, cl), X("shl", Eb, cl), X("shr", Eb, cl), BAD, X("sar", Eb, cl)},
    /*  8 (D3) */ {X("rol", Ev, cl), X("ror", Ev, cl), X("rcl", Ev, cl), X("rcr", Ev, cl), X("shl", Ev, cl), X("shr", Ev, cl), BAD, X("sar", Ev, cl)},
    /*  9 (F6) */ {X("test", Eb, Ib), BAD, X("not", Eb), X("neg", Eb), X("mul", Eb), X("imul", Eb), X("div", Eb), X("idiv", Eb)},
    /* 10 (F7) */ {X("test", Ev, Iv), BAD, X("not", Ev), X("neg", Ev), X("mul", Ev), X("imul", Ev), X("div", Ev), X("idiv", Ev)},
    /* 11 (FE) */ {X("inc", Eb), X("dec", Eb), BAD, BAD, BAD, BAD, BAD, BAD},
    /* 12 (FF) */ {X("inc", Ev), X("dec", Ev), X("call", Ev), X("call", Ed), X("jmp", Ev), X("jmp", Ed), X("push", Ev), BAD},
    /* 13 (0F 00) */ {X("sldt", Ew), X("str", Ev), X("lldt", Ew), X("ltr", Ew), X("verr", Ew), X("verw", Ew), BAD, BAD},
    /* 14 (0F 01) */ {SUB(13), SUB(0), SUB(11), X("lidt", Ew), X("smsw", Ew), BAD, X("lmsw", Ew), SUB(12)},
    /* 15 (0F BA) */ {BAD, BAD, BAD, BAD, X("bt", Ev, Ib), X("bts", Ev, Ib), X("btr", Ev, Ib), X("btc", Ev, Ib)},
    /* 16 (0F C7) */ {BAD, X("cmpxchg8b", Eq), BAD, X("xrstors", E_), X("xsavec", E_), X("xsaves", E_), SUB(6), SUB(7)},
    /* 17 (0F B9) */ {BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD},
    /* 18 (0F 71) */ {BAD, BAD, X("psrlw", EMq, Ib), BAD, X("psraw", EMq, Ib), BAD, X("psllw", EMq, Ib), BAD},
    /* 19 (66 0F 71) */ {BAD, BAD, X("psrlw", EXo, Ib), BAD, X("psraw", EXo, Ib), BAD, X("psllw", EXo, Ib), BAD},
    /* 20 (0F 72) */ {BAD, BAD, X("psrld", EMo, Ib), BAD, X("psrad", EMo, Ib), BAD, X("pslld", EMo, Ib), BAD},
    /* 21 (66 0F 72) */ {BAD, BAD, X("psrld", EXo, Ib), BAD, X("psrad", EXo, Ib), BAD, X("pslld", EXo, Ib), BAD},
    /* 22 (0F 73) */ {BAD, BAD, X("psrlq", EMo, Ib), BAD, BAD, BAD, X("psllq", EMo, Ib), BAD},
    /* 23 (66 0F 73) */ {BAD, BAD, X("psrlq", EXo, Ib), X("psrldq", EXo, Ib), BAD, BAD, X("psllq", EXo, Ib), X("pslldq", EXo, Ib)},
    /* 24 (0F AE) */ {X("fxsave", E_), X("fxrstor", E_), X("ldmxcsr", E_), X("stmxcsr", E_), X("xsave", E_), SUB(1), SUB(2), SUB(3)},
    /* 25 (0F 18) */ {X("prefetchnta", Eb), X("prefetcht0", Eb), X("prefetcht1", Eb), X("prefetcht2", Eb), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev)},
    // 0F 12 and 0F 16 are two instructions each: the memory form loads one
    // half of the register, the register form moves a half across.
    /* 26 (0F 12) */ {SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4), SUB(4)},
    /* 27 (0F 16) */ {SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5), SUB(5)},
    /* 28 (66 0F C7) */ {BAD, X("cmpxchg8b", Eq), BAD, BAD, BAD, BAD, SUB(8), SUB(7)},
    /* 29 (F3 0F C7) */ {BAD, BAD, BAD, BAD, BAD, BAD, SUB(9), SUB(10)},
    /* 30 (66 0F AE) */ {BAD, BAD, BAD, BAD, BAD, BAD, SUB(14), SUB(15)},
    /* 31 (0F 0D) */ {X("prefetch", Eb), X("prefetchw", Eb), X("prefetchwt1", Eb), X("prefetchw", Eb),
                      X("prefetch", Eb), X("prefetch", Eb), X("prefetch", Eb), X("prefetch", Eb)},
    /* 32 (F3 0F 1E) */ {X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev), SUB(16)},
};

// Register-form subgroups: [number][mod == 3][rm].
// ALL8: one entry for every rm.
#define ALL8(e) {e, e, e, e, e, e, e, e}
inline constexpr Entry kSubgroups[17][2][8] = {
    /* 0 (0F 01 /1) */ {{X("sidt", E_), X("sidt", E_), X("sidt", E_), X("sidt", E_), X("sidt", E_), X("sidt", E_), X("sidt", E_), X("sidt", E_)},
                        {X("monitor", modrm), X("mwait", modrm), X("clac", modrm), X("stac", modrm), BAD, BAD, BAD, BAD}},
    /* 1 (0F AE /5) */ {ALL8(X("xrstor", E_)),
                        {X("lfence", modrm), BAD, BAD, BAD, BAD, BAD, BAD, BAD}},
    /* 2 (0F AE /6) */ {ALL8(X("xsaveopt", E_)),
                        {X("mfence", modrm), BAD, BAD, BAD, BAD, BAD, BAD, BAD}},
    /* 3 (0F AE /7) */ {{X("clflush", E_), X("clflush", E_), X("clflush", E_), X("clflush", E_), X("clflush", E_), X("clflush", E_), X("clflush", E_), X("clflush", E_)},
                        {X("sfence", modrm), BAD, BAD, BAD, BAD, BAD, BAD, BAD}},
    /* 4 (0F 12) */ {{X("movlps", Go, EXq), X("movlps", Go, EXq), X("movlps", Go, EXq), X("movlps", Go, EXq), X("movlps", Go, EXq), X("movlps", Go, EXq), X("movlps", Go, EXq), X("movlps", Go, EXq)},
                     {X("movhlps", Go, EXo), X("movhlps", Go, EXo), X("movhlps", Go, EXo), X("movhlps", Go, EXo), X("movhlps", Go, EXo), X("movhlps", Go, EXo), X("movhlps", Go, EXo), X("movhlps", Go, EXo)}},
    /* 5 (0F 16) */ {{X("movhps", Go, EXq), X("movhps", Go, EXq), X("movhps", Go, EXq), X("movhps", Go, EXq), X("movhps", Go, EXq), X("movhps", Go, EXq), X("movhps", Go, EXq), X("movhps", Go, EXq)},
                     {X("movlhps", Go, EXo), X("movlhps", Go, EXo), X("movlhps", Go, EXo), X("movlhps", Go, EXo), X("movlhps", Go, EXo), X("movlhps", Go, EXo), X("movlhps", Go, EXo), X("movlhps", Go, EXo)}},
    /* 6 (0F C7 /6) */ {ALL8(X("vmptrld", Eq)), ALL8(X("rdrand", Ev))},
    /* 7 (0F C7 /7) */ {ALL8(X("vmptrst", Eq)), ALL8(X("rdseed", Ev))},
    /* 8 (66 0F C7 /6) */ {ALL8(X("vmclear", Eq)), ALL8(X("rdrand", Ev))},
    /* 9 (F3 0F C7 /6) */ {ALL8(X("vmxon", Eq)), ALL8(X("rdrand", Ev))},
    /* 10 (F3 0F C7 /7) */ {ALL8(BAD), ALL8(X("rdpid", Ed))},
    /* 11 (0F 01 /2) */ {ALL8(X("lgdt", Ew)), {X("xgetbv", modrm), X("xsetbv", modrm), BAD, BAD, BAD, X("xend", modrm), X("xtest", modrm), BAD}},
    /* 12 (0F 01 /7) */ {ALL8(X("invlpg", Ew)), {BAD, X("rdtscp", modrm), BAD, BAD, BAD, BAD, BAD, BAD}},
    /* 13 (0F 01 /0) */ {ALL8(X("sgdt", Ew)), {BAD, X("vmcall", modrm), X("vmlaunch", modrm), X("vmresume", modrm), X("vmxoff", modrm), BAD, BAD, BAD}},
    /* 14 (66 0F AE /6) */ {ALL8(X("clwb", E_)), ALL8(BAD)},
    /* 15 (66 0F AE /7) */ {ALL8(X("clflushopt", E_)), ALL8(BAD)},
    /* 16 (F3 0F 1E /7) */ {ALL8(X("nop", Ev)), {X("nop", Ev), X("nop", Ev), X("endbr64", modrm), X("endbr32", modrm), X("nop", Ev), X("nop", Ev), X("nop", Ev), X("nop", Ev)}},
};
#undef ALL8

// x87 memory forms: [opcode - D8][reg]; only the first slot is used.
inline constexpr Entry kX87Memory[8][8] = {
    /* D8 */ {X("fadd", Ev), X("fmul", Ev), X("fcom", Ev), X("fcomp", Ev), X("fsub", Ev), X("fsubr", Ev), X("fdiv", Ev), X("fdivr", Ev)},
    /* D9 */ {X("fld", Ev), BAD, X("fst", Ev), X("fstp", Ev), X("fldenv", E_), X("fldcw", Ew), X("fNstenv", E_), X("fNstcw", Ew)},
    /* DA */ {X("fiadd", Ev), X("fimul", Ev), X("ficom", Ev), X("ficomp", Ev), X("fisub", Ev), X("fisubr", Ev), X("fidiv", Ev), X("fidivr", Ev)},
    /* DB */ {X("fild", Ev), X("fisttp", Ev), X("fist", Ev), X("fistp", Ev), BAD, X("fld", E_), BAD, X("fstp", E_)},
    /* DC */ {X("fadd", EMq), X("fmul", EMq), X("fcom", EMq), X("fcomp", EMq), X("fsub", EMq), X("fsubr", EMq), X("fdiv", EMq), X("fdivr", EMq)},
    /* DD */ {X("fld", EMq), X("fisttp", EMq), X("fst", EMq), X("fstp", EMq), X("frstor", E_), BAD, X("fNsave", E_), X("fNstsw", Ew)},
    /* DE */ {X("fiadd", Ew), X("fimul", Ew), X("ficom", Ew), X("ficomp", Ew), X("fisub", Ew), X("fisubr", Ew), X("fidiv", Ew), X("fidivr", Ew)},
    /* DF */ {X("fild", Ew), X("fisttp", Ew), X("fist", Ew), X("fistp", Ew), X("fbld", E_), X("fild", EMq), X("fbstp", E_), X("fistp", EMq)},
};

// x87 register forms: [opcode - D8][reg]; an indirection names a register group.
inline constexpr Entry kX87Register[8][8] = {
    /* D8 */ {X("fadd", st0, sti), X("fmul", st0, sti), X("fcom", sti), X("fcomp", sti), X("fsub", st0, sti), X("fsubr", st0, sti), X("fdiv", st0, sti), X("fdivr", st0, sti)},
    /* D9 */ {X("fld", sti), X("fxch", sti), GRP(0), BAD, GRP(1), GRP(2), GRP(3), GRP(4)},
    /* DA */ {X("fcmovb", st0, sti), X("fcmove", st0, sti), X("fcmovbe", st0, sti), X("fcmovu", st0, sti), BAD, GRP(5), BAD, BAD},
    /* DB */ {X("fcmovnb", st0, sti), X("fcmovne", st0, sti), X("fcmovnbe", st0, sti), X("fcmovnu", st0, sti), GRP(6), X("fucomi", st0, sti), X("fcomi", st0, sti), BAD},
    /* DC */ {X("fadd", sti, st0), X("fmul", sti, st0), BAD, BAD, X("fsubr", sti, st0), X("fsub", sti, st0), X("fdivr", sti, st0), X("fdiv", sti, st0)},
    /* DD */ {X("ffree", sti), BAD, X("fst", sti), X("fstp", sti), X("fucom", sti), X("fucomp", sti), BAD, BAD},
    /* DE */ {X("faddp", sti, st0), X("fmulp", sti, st0), BAD, GRP(7), X("fsubrp", sti, st0), X("fsubp", sti, st0), X("fdivrp", sti, st0), X("fdivp", sti, st0)},
    /* DF */ {X("ffreep", sti), BAD, BAD, BAD, GRP(8), X("fucomip", st0, sti), X("fcomip", st0, sti), BAD},
};

// x87 register groups: [group][rm], names without operands.
inline constexpr const char* kX87Groups[9][8] = {
    /* 0 (D9 D0) */ {"fnop", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    /* 1 (D9 E0) */ {"fchs", "fabs", "(bad)", "(bad)", "ftst", "fxam", "(bad)", "(bad)"},
    /* 2 (D9 E8) */ {"fld1", "fldl2t", "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", "(bad)"},
    /* 3 (D9 F0) */ {"f2xm1", "fyl2x", "fptan", "fpatan", "fxtract", "fprem1", "fdecstp", "fincstp"},
    /* 4 (D9 F8) */ {"fprem", "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin", "fcos"},
    /* 5 (DA E8) */ {"(bad)", "fucompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    /* 6 (DB E0) */ {"feni(287 only)", "fdisi(287 only)", "fNclex", "fNinit", "fNsetpm(287 only)", "(bad)", "(bad)", "(bad)"},
    /* 7 (DE D8) */ {"(bad)", "fcompp", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
    /* 8 (DF E0) */ {"fNstsw", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)", "(bad)"},
};
// clang-format on

}  // namespace binspy::disasm::x86
