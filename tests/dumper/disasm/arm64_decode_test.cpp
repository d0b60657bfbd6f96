// The A64 decoder, one word at a time: (word, pc) -> text, per encoding
// class. The words come from an assembler; the texts are the reference
// manual's assembler syntax with its preferred aliases and the listing's
// decisions (immediates in decimal except bitmask, wide and system literals;
// targets as absolute addresses).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dumper/disasm/arm64.h"
#include "dumper/disasm/arm64_tables.h"

namespace binspy::disasm {
namespace {

// The mnemonic padded with blanks to column 12 (one blank after a longer
// one), then the operands.
std::string ins(const std::string& mnemonic, const std::string& operands = "") {
    if (operands.empty()) return mnemonic;
    std::string t = mnemonic;
    if (t.size() < 12) t.resize(12, ' ');
    else t += ' ';
    return t + operands;
}

struct Case {
    std::uint32_t word;
    std::uint64_t pc;
    std::string text;
};

std::string decode(std::uint32_t word, std::uint64_t pc, int digits = 16) {
    char text[1024];
    std::memset(text, 'X', sizeof text);
    arm64_decode_one(pc, word, text, sizeof text, nullptr, digits);
    return text;
}

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", c.word);
        EXPECT_EQ(decode(c.word, c.pc), c.text) << "word " << hex;
    }
}

// The pc-relative, add/subtract, logical, move-wide, bitfield and extract forms with their aliases.
TEST(Arm64Decode, DataProcessingImmediate) {
    check_cases({
        {0x00000000, 0x0, ins("udf", "#0")},
        {0x00000201, 0x4, ins("udf", "#513")},
        {0x10000803, 0x8, ins("adr", "x3, 0000000000000108")},
        {0x90000009, 0xC, ins("adrp", "x9, 0000000000000000")},
        {0x9100001F, 0x10, ins("mov", "sp, x0")},
        {0x910003E1, 0x14, ins("mov", "x1, sp")},
        {0x913FFC20, 0x18, ins("add", "x0, x1, #4095")},
        {0x11400462, 0x1C, ins("add", "w2, w3, #1, lsl #12")},
        {0xB10023E0, 0x20, ins("adds", "x0, sp, #8")},
        {0x3100143F, 0x24, ins("cmn", "w1, #5")},
        {0xF140105F, 0x28, ins("cmp", "x2, #4, lsl #12")},
        {0xD10083FF, 0x2C, ins("sub", "sp, sp, #32")},
        {0x71000820, 0x30, ins("subs", "w0, w1, #2")},
        {0x72001C3F, 0x34, ins("tst", "w1, #0xff")},
        {0x927C6C62, 0x38, ins("and", "x2, x3, #0xfffffff0")},
        {0x3200F3E0, 0x3C, ins("mov", "w0, #0x55555555")},
        {0xB2403FE0, 0x40, ins("orr", "x0, xzr, #0xffff")},
        {0xD2400041, 0x44, ins("eor", "x1, x2, #0x1")},
        {0x721E0C83, 0x48, ins("ands", "w3, w4, #0x3c")},
        {0xD2A00000, 0x4C, ins("movz", "x0, #0x0, lsl #16")},
        {0x52824680, 0x50, ins("mov", "w0, #4660")},
        {0xD2C24680, 0x54, ins("mov", "x0, #20014547599360")},
        {0x12800000, 0x58, ins("mov", "w0, #-1")},
        {0x92A00020, 0x5C, ins("mov", "x0, #-65537")},
        {0x129FFFE0, 0x60, ins("movn", "w0, #0xffff")},
        {0x72B7DDE0, 0x64, ins("movk", "w0, #0xbeef, lsl #16")},
        {0xF2800241, 0x68, ins("movk", "x1, #0x12")},
        {0x9345FC20, 0x6C, ins("asr", "x0, x1, #5")},
        {0x131F7C20, 0x70, ins("asr", "w0, w1, #31")},
        {0x93401C20, 0x74, ins("sxtb", "x0, w1")},
        {0x13003C20, 0x78, ins("sxth", "w0, w1")},
        {0x93407C20, 0x7C, ins("sxtw", "x0, w1")},
        {0x937C1C20, 0x80, ins("sbfiz", "x0, x1, #4, #8")},
        {0x13031C20, 0x84, ins("sbfx", "w0, w1, #3, #5")},
        {0x33180FE0, 0x88, ins("bfc", "w0, #8, #4")},
        {0xB3701C20, 0x8C, ins("bfi", "x0, x1, #16, #8")},
        {0x33007420, 0x90, ins("bfxil", "w0, w1, #0, #30")},
        {0xD37FFC20, 0x94, ins("lsr", "x0, x1, #63")},
        {0x53037C20, 0x98, ins("lsr", "w0, w1, #3")},
        {0x53001C20, 0x9C, ins("uxtb", "w0, w1")},
        {0x53003C20, 0xA0, ins("uxth", "w0, w1")},
        {0xD37DF020, 0xA4, ins("lsl", "x0, x1, #3")},
        {0x53010020, 0xA8, ins("lsl", "w0, w1, #31")},
        {0x531E0820, 0xAC, ins("ubfiz", "w0, w1, #2, #3")},
        {0xD3485C20, 0xB0, ins("ubfx", "x0, x1, #8, #16")},
        {0x13811C20, 0xB4, ins("ror", "w0, w1, #7")},
        {0x93C23420, 0xB8, ins("extr", "x0, x1, x2, #13")},
    });
}

// Branches, exception generation, hints by name, barriers, PSTATE, system operations and registers, pointer authentication.
TEST(Arm64Decode, BranchesExceptionsSystem) {
    check_cases({
        {0x14000010, 0xBC, ins("b", "00000000000000FC")},
        {0x97FFFFFC, 0xC0, ins("bl", "00000000000000B0")},
        {0x54000040, 0xC4, ins("b.eq", "00000000000000CC")},
        {0x5400000E, 0xC8, ins("b.al", "00000000000000C8")},
        {0x5400002F, 0xCC, ins("b.nv", "00000000000000D0")},
        {0x34000800, 0xD0, ins("cbz", "w0, 00000000000001D0")},
        {0xB5FFFFE5, 0xD4, ins("cbnz", "x5, 00000000000000D0")},
        {0x36280103, 0xD8, ins("tbz", "w3, #5, 00000000000000F8")},
        {0xB747FF03, 0xDC, ins("tbnz", "x3, #40, 00000000000000BC")},
        {0xD4000001, 0xE0, ins("svc", "#0x0")},
        {0xD40003E1, 0xE4, ins("svc", "#0x1f")},
        {0xD4000022, 0xE8, ins("hvc", "#0x1")},
        {0xD4000043, 0xEC, ins("smc", "#0x2")},
        {0xD43E0000, 0xF0, ins("brk", "#0xf000")},
        {0xD4400780, 0xF4, ins("hlt", "#0x3c")},
        {0xD4A00001, 0xF8, ins("dcps1")},
        {0xD4A00062, 0xFC, ins("dcps2", "#0x3")},
        {0xD503201F, 0x100, ins("nop")},
        {0xD503203F, 0x104, ins("yield")},
        {0xD503205F, 0x108, ins("wfe")},
        {0xD503207F, 0x10C, ins("wfi")},
        {0xD503209F, 0x110, ins("sev")},
        {0xD50320BF, 0x114, ins("sevl")},
        {0xD50320FF, 0x118, ins("xpaclri")},
        {0xD503211F, 0x11C, ins("pacia1716")},
        {0xD50321DF, 0x120, ins("autib1716")},
        {0xD503221F, 0x124, ins("esb")},
        {0xD503223F, 0x128, ins("psb", "csync")},
        {0xD503229F, 0x12C, ins("csdb")},
        {0xD503233F, 0x130, ins("paciasp")},
        {0xD50323BF, 0x134, ins("autiasp")},
        {0xD503237F, 0x138, ins("pacibsp")},
        {0xD503241F, 0x13C, ins("bti")},
        {0xD503245F, 0x140, ins("bti", "c")},
        {0xD503249F, 0x144, ins("bti", "j")},
        {0xD50324DF, 0x148, ins("bti", "jc")},
        {0xD503227F, 0x14C, ins("hint", "#0x13")},
        {0xD5032FFF, 0x150, ins("hint", "#0x7f")},
        {0xD5033F5F, 0x154, ins("clrex")},
        {0xD503355F, 0x158, ins("clrex", "#0x5")},
        {0xD5033F9F, 0x15C, ins("dsb", "sy")},
        {0xD5033B9F, 0x160, ins("dsb", "ish")},
        {0xD503389F, 0x164, ins("dsb", "#0x8")},
        {0xD50339BF, 0x168, ins("dmb", "ishld")},
        {0xD50332BF, 0x16C, ins("dmb", "oshst")},
        {0xD5033FDF, 0x170, ins("isb")},
        {0xD50331DF, 0x174, ins("isb", "#0x1")},
        {0xD503309F, 0x178, ins("ssbb")},
        {0xD503349F, 0x17C, ins("pssbb")},
        {0xD50330FF, 0x180, ins("sb")},
        {0xD500401F, 0x184, ins("cfinv")},
        {0xD50342DF, 0x188, ins("msr", "daifset, #0x2")},
        {0xD50041BF, 0x18C, ins("msr", "spsel, #0x1")},
        {0xD500419F, 0x190, ins("msr", "pan, #0x1")},
        {0xD50B7E20, 0x194, ins("dc", "civac, x0")},
        {0xD50B7422, 0x198, ins("dc", "zva, x2")},
        {0xD508751F, 0x19C, ins("ic", "iallu")},
        {0xD50B7521, 0x1A0, ins("ic", "ivau, x1")},
        {0xD508831F, 0x1A4, ins("tlbi", "vmalle1is")},
        {0xD5088723, 0x1A8, ins("tlbi", "vae1, x3")},
        {0xD5087804, 0x1AC, ins("at", "s1e1r, x4")},
        {0xD5092385, 0x1B0, ins("sys", "#1, c2, c3, #4, x5")},
        {0xD5292381, 0x1B4, ins("sysl", "x1, #1, c2, c3, #4")},
        {0xD53BD040, 0x1B8, ins("mrs", "x0, tpidr_el0")},
        {0xD53B4201, 0x1BC, ins("mrs", "x1, nzcv")},
        {0xD51B4402, 0x1C0, ins("msr", "fpcr, x2")},
        {0xD53BE043, 0x1C4, ins("mrs", "x3, cntvct_el0")},
        {0xD53FF204, 0x1C8, ins("mrs", "x4, s3_7_c15_c2_0")},
        {0xD5100005, 0x1CC, ins("msr", "s2_0_c0_c0_0, x5")},
        {0xD65F03C0, 0x1D0, ins("ret")},
        {0xD65F0020, 0x1D4, ins("ret", "x1")},
        {0xD61F0200, 0x1D8, ins("br", "x16")},
        {0xD63F0100, 0x1DC, ins("blr", "x8")},
        {0xD69F03E0, 0x1E0, ins("eret")},
        {0xD6BF03E0, 0x1E4, ins("drps")},
        {0xD65F0BFF, 0x1E8, ins("retaa")},
        {0xD65F0FFF, 0x1EC, ins("retab")},
        {0xD61F083F, 0x1F0, ins("braaz", "x1")},
        {0xD63F0C5F, 0x1F4, ins("blrabz", "x2")},
        {0xD71F0822, 0x1F8, ins("braa", "x1, x2")},
        {0xD73F0C7F, 0x1FC, ins("blrab", "x3, sp")},
    });
}

// Exclusives, acquire/release, compare and swap, literal, pairs, every indexing form, register offsets, LSE atomics, structures.
TEST(Arm64Decode, LoadsAndStores) {
    check_cases({
        {0x08017C62, 0x200, ins("stxrb", "w1, w2, [x3]")},
        {0x4801FFE2, 0x204, ins("stlxrh", "w1, w2, [sp]")},
        {0xC8017C62, 0x208, ins("stxr", "w1, x2, [x3]")},
        {0x885F7C20, 0x20C, ins("ldxr", "w0, [x1]")},
        {0xC85FFC20, 0x210, ins("ldaxr", "x0, [x1]")},
        {0x889FFC20, 0x214, ins("stlr", "w0, [x1]")},
        {0x089FFC20, 0x218, ins("stlrb", "w0, [x1]")},
        {0xC8DFFFE0, 0x21C, ins("ldar", "x0, [sp]")},
        {0x48DFFC20, 0x220, ins("ldarh", "w0, [x1]")},
        {0xC89F7C20, 0x224, ins("stllr", "x0, [x1]")},
        {0x08DF7C20, 0x228, ins("ldlarb", "w0, [x1]")},
        {0xC8200861, 0x22C, ins("stxp", "w0, x1, x2, [x3]")},
        {0x88208861, 0x230, ins("stlxp", "w0, w1, w2, [x3]")},
        {0xC87F0440, 0x234, ins("ldxp", "x0, x1, [x2]")},
        {0x887F8440, 0x238, ins("ldaxp", "w0, w1, [x2]")},
        {0x88A07C41, 0x23C, ins("cas", "w0, w1, [x2]")},
        {0xC8E0FC41, 0x240, ins("casal", "x0, x1, [x2]")},
        {0x08A0FC41, 0x244, ins("caslb", "w0, w1, [x2]")},
        {0x48E07C41, 0x248, ins("casah", "w0, w1, [x2]")},
        {0x48207C82, 0x24C, ins("casp", "x0, x1, x2, x3, [x4]")},
        {0x0864FFE6, 0x250, ins("caspal", "w4, w5, w6, w7, [sp]")},
        {0x18000080, 0x254, ins("ldr", "w0, 0000000000000264")},
        {0x58FFFFC0, 0x258, ins("ldr", "x0, 0000000000000250")},
        {0x98000020, 0x25C, ins("ldrsw", "x0, 0000000000000260")},
        {0xD8000000, 0x260, ins("prfm", "pldl1keep, 0000000000000260")},
        {0x1C000800, 0x264, ins("ldr", "s0, 0000000000000364")},
        {0x5C000801, 0x268, ins("ldr", "d1, 0000000000000368")},
        {0x9C000802, 0x26C, ins("ldr", "q2, 000000000000036C")},
        {0x28010440, 0x270, ins("stnp", "w0, w1, [x2, #8]")},
        {0xA87F07E0, 0x274, ins("ldnp", "x0, x1, [sp, #-16]")},
        {0xA9BF7BFD, 0x278, ins("stp", "x29, x30, [sp, #-16]!")},
        {0xA8C17BFD, 0x27C, ins("ldp", "x29, x30, [sp], #16")},
        {0x291F8440, 0x280, ins("stp", "w0, w1, [x2, #252]")},
        {0x29400440, 0x284, ins("ldp", "w0, w1, [x2]")},
        {0x69410440, 0x288, ins("ldpsw", "x0, x1, [x2, #8]")},
        {0x68FF0440, 0x28C, ins("ldpsw", "x0, x1, [x2], #-8")},
        {0x2D0107E0, 0x290, ins("stp", "s0, s1, [sp, #8]")},
        {0x6DE00400, 0x294, ins("ldp", "d0, d1, [x0, #-512]!")},
        {0xAD1F8400, 0x298, ins("stp", "q0, q1, [x0, #1008]")},
        {0xAC400400, 0x29C, ins("ldnp", "q0, q1, [x0]")},
        {0x381FF020, 0x2A0, ins("sturb", "w0, [x1, #-1]")},
        {0x784FF020, 0x2A4, ins("ldurh", "w0, [x1, #255]")},
        {0xF8400020, 0x2A8, ins("ldur", "x0, [x1]")},
        {0x38803020, 0x2AC, ins("ldursb", "x0, [x1, #3]")},
        {0xB89FC020, 0x2B0, ins("ldursw", "x0, [x1, #-4]")},
        {0x38001420, 0x2B4, ins("strb", "w0, [x1], #1")},
        {0x78402C20, 0x2B8, ins("ldrh", "w0, [x1, #2]!")},
        {0xF8500420, 0x2BC, ins("ldr", "x0, [x1], #-256")},
        {0xF97FFC20, 0x2C0, ins("ldr", "x0, [x1, #32760]")},
        {0x397FFC20, 0x2C4, ins("ldrb", "w0, [x1, #4095]")},
        {0x79800420, 0x2C8, ins("ldrsh", "x0, [x1, #2]")},
        {0x39C00020, 0x2CC, ins("ldrsb", "w0, [x1]")},
        {0xB9BFFC20, 0x2D0, ins("ldrsw", "x0, [x1, #16380]")},
        {0xB90007E0, 0x2D4, ins("str", "w0, [sp, #4]")},
        {0xB8004820, 0x2D8, ins("sttr", "w0, [x1, #4]")},
        {0x38800820, 0x2DC, ins("ldtrsb", "x0, [x1]")},
        {0x785FE820, 0x2E0, ins("ldtrh", "w0, [x1, #-2]")},
        {0xF9800413, 0x2E4, ins("prfm", "pstl2strm, [x0, #8]")},
        {0xF980001F, 0x2E8, ins("prfm", "#31, [x0]")},
        {0xF89FF00C, 0x2EC, ins("prfum", "plil3keep, [x0, #-1]")},
        {0xF8626820, 0x2F0, ins("ldr", "x0, [x1, x2]")},
        {0xF8627820, 0x2F4, ins("ldr", "x0, [x1, x2, lsl #3]")},
        {0xB8624820, 0x2F8, ins("ldr", "w0, [x1, w2, uxtw]")},
        {0xB862D820, 0x2FC, ins("ldr", "w0, [x1, w2, sxtw #2]")},
        {0x38627820, 0x300, ins("ldrb", "w0, [x1, x2, lsl #0]")},
        {0x3862C820, 0x304, ins("ldrb", "w0, [x1, w2, sxtw]")},
        {0x7822F820, 0x308, ins("strh", "w0, [x1, x2, sxtx #1]")},
        {0x3CE27820, 0x30C, ins("ldr", "q0, [x1, x2, lsl #4]")},
        {0x3D000420, 0x310, ins("str", "b0, [x1, #1]")},
        {0x7D400420, 0x314, ins("ldr", "h0, [x1, #2]")},
        {0xBC004420, 0x318, ins("str", "s0, [x1], #4")},
        {0xFC5F8C20, 0x31C, ins("ldr", "d0, [x1, #-8]!")},
        {0x3CDF0020, 0x320, ins("ldur", "q0, [x1, #-16]")},
        {0x3D83FC20, 0x324, ins("str", "q0, [x1, #4080]")},
        {0xB8200041, 0x328, ins("ldadd", "w0, w1, [x2]")},
        {0xF8E003E1, 0x32C, ins("ldaddal", "x0, x1, [sp]")},
        {0x38201041, 0x330, ins("ldclrb", "w0, w1, [x2]")},
        {0x78602041, 0x334, ins("ldeorlh", "w0, w1, [x2]")},
        {0xB8A03041, 0x338, ins("ldseta", "w0, w1, [x2]")},
        {0xF8204041, 0x33C, ins("ldsmax", "x0, x1, [x2]")},
        {0x38E05041, 0x340, ins("ldsminalb", "w0, w1, [x2]")},
        {0xB8606041, 0x344, ins("ldumaxl", "w0, w1, [x2]")},
        {0x78A07041, 0x348, ins("lduminah", "w0, w1, [x2]")},
        {0xF8208041, 0x34C, ins("swp", "x0, x1, [x2]")},
        {0x38E08041, 0x350, ins("swpalb", "w0, w1, [x2]")},
        {0xB820005F, 0x354, ins("stadd", "w0, [x2]")},
        {0xF860005F, 0x358, ins("staddl", "x0, [x2]")},
        {0x3820105F, 0x35C, ins("stclrb", "w0, [x2]")},
        {0x7860205F, 0x360, ins("steorlh", "w0, [x2]")},
        {0xF820305F, 0x364, ins("stset", "x0, [x2]")},
        {0xB820405F, 0x368, ins("stsmax", "w0, [x2]")},
        {0xB820705F, 0x36C, ins("stumin", "w0, [x2]")},
        {0xF8BFC020, 0x370, ins("ldapr", "x0, [x1]")},
        {0x38BFC020, 0x374, ins("ldaprb", "w0, [x1]")},
        {0x991FC020, 0x378, ins("stlur", "w0, [x1, #-4]")},
        {0x19400020, 0x37C, ins("ldapurb", "w0, [x1]")},
        {0x59802020, 0x380, ins("ldapursh", "x0, [x1, #2]")},
        {0x99808020, 0x384, ins("ldapursw", "x0, [x1, #8]")},
        {0xF87FF420, 0x388, ins("ldraa", "x0, [x1, #-8]")},
        {0xF8BFFC20, 0x38C, ins("ldrab", "x0, [x1, #4088]!")},
        {0x4C407000, 0x390, ins("ld1", "{v0.16b}, [x0]")},
        {0x0CDFA000, 0x394, ins("ld1", "{v0.8b, v1.8b}, [x0], #16")},
        {0x4C406800, 0x398, ins("ld1", "{v0.4s, v1.4s, v2.4s}, [x0]")},
        {0x4CC22C1E, 0x39C, ins("ld1", "{v30.2d, v31.2d, v0.2d, v1.2d}, [x0], x2")},
        {0x0C007FE0, 0x3A0, ins("st1", "{v0.1d}, [sp]")},
        {0x4C408400, 0x3A4, ins("ld2", "{v0.8h, v1.8h}, [x0]")},
        {0x4C9F4800, 0x3A8, ins("st3", "{v0.4s, v1.4s, v2.4s}, [x0], #48")},
        {0x0C400000, 0x3AC, ins("ld4", "{v0.8b, v1.8b, v2.8b, v3.8b}, [x0]")},
        {0x4C9F0C00, 0x3B0, ins("st4", "{v0.2d, v1.2d, v2.2d, v3.2d}, [x0], #64")},
        {0x4D401C00, 0x3B4, ins("ld1", "{v0.b}[15], [x0]")},
        {0x0DDF5800, 0x3B8, ins("ld1", "{v0.h}[3], [x0], #2")},
        {0x0D009000, 0x3BC, ins("st1", "{v0.s}[1], [x0]")},
        {0x4D838400, 0x3C0, ins("st1", "{v0.d}[1], [x0], x3")},
        {0x4D609000, 0x3C4, ins("ld2", "{v0.s, v1.s}[3], [x0]")},
        {0x4DDF7800, 0x3C8, ins("ld3", "{v0.h, v1.h, v2.h}[7], [x0], #6")},
        {0x0D20A400, 0x3CC, ins("st4", "{v0.d, v1.d, v2.d, v3.d}[0], [x0]")},
        {0x4D40C800, 0x3D0, ins("ld1r", "{v0.4s}, [x0]")},
        {0x0DFFC000, 0x3D4, ins("ld2r", "{v0.8b, v1.8b}, [x0], #2")},
        {0x4DC1EC00, 0x3D8, ins("ld3r", "{v0.2d, v1.2d, v2.2d}, [x0], x1")},
        {0x0D60E400, 0x3DC, ins("ld4r", "{v0.4h, v1.4h, v2.4h, v3.4h}, [x0]")},
    });
}

// Shifted and extended registers, carry, flags, conditional forms, multiply, divide, one- and two-source.
TEST(Arm64Decode, DataProcessingRegister) {
    check_cases({
        {0x0B020C20, 0x0, ins("add", "w0, w1, w2, lsl #3")},
        {0xAB82FC20, 0x4, ins("adds", "x0, x1, x2, asr #63")},
        {0xCB420020, 0x8, ins("sub", "x0, x1, x2, lsr #0")},
        {0x6B02083F, 0xC, ins("cmp", "w1, w2, lsl #2")},
        {0xAB02003F, 0x10, ins("cmn", "x1, x2")},
        {0x4B0103E0, 0x14, ins("neg", "w0, w1")},
        {0xEB0107E0, 0x18, ins("negs", "x0, x1, lsl #1")},
        {0x8AC21420, 0x1C, ins("and", "x0, x1, x2, ror #5")},
        {0x0A220020, 0x20, ins("bic", "w0, w1, w2")},
        {0xAA021020, 0x24, ins("orr", "x0, x1, x2, lsl #4")},
        {0xAA0103E0, 0x28, ins("mov", "x0, x1")},
        {0x2A1F03E0, 0x2C, ins("mov", "w0, wzr")},
        {0x2A2103E0, 0x30, ins("mvn", "w0, w1")},
        {0xAA610FE0, 0x34, ins("mvn", "x0, x1, lsr #3")},
        {0x2A220020, 0x38, ins("orn", "w0, w1, w2")},
        {0xCA220020, 0x3C, ins("eon", "x0, x1, x2")},
        {0xEA82043F, 0x40, ins("tst", "x1, x2, asr #1")},
        {0x6A220020, 0x44, ins("bics", "w0, w1, w2")},
        {0x8B214BE0, 0x48, ins("add", "x0, sp, w1, uxtw #2")},
        {0x8B2163FF, 0x4C, ins("add", "sp, sp, x1")},
        {0x8B228020, 0x50, ins("add", "x0, x1, w2, sxtb")},
        {0x0B2127E0, 0x54, ins("add", "w0, wsp, w1, uxth #1")},
        {0xCB22703F, 0x58, ins("sub", "sp, x1, x2, lsl #4")},
        {0xEB21E3E0, 0x5C, ins("subs", "x0, sp, x1, sxtx")},
        {0xEB2143FF, 0x60, ins("cmp", "sp, w1, uxtw")},
        {0x2B22AC3F, 0x64, ins("cmn", "w1, w2, sxth #3")},
        {0x1A020020, 0x68, ins("adc", "w0, w1, w2")},
        {0xFA020020, 0x6C, ins("sbcs", "x0, x1, x2")},
        {0x5A0103E0, 0x70, ins("ngc", "w0, w1")},
        {0xFA0103E0, 0x74, ins("ngcs", "x0, x1")},
        {0xBA018424, 0x78, ins("rmif", "x1, #3, #4")},
        {0x3A00082D, 0x7C, ins("setf8", "w1")},
        {0x3A00484D, 0x80, ins("setf16", "w2")},
        {0x7A451822, 0x84, ins("ccmp", "w1, #5, #2, ne")},
        {0xBA420020, 0x88, ins("ccmn", "x1, x2, #0, eq")},
        {0x1A828020, 0x8C, ins("csel", "w0, w1, w2, hi")},
        {0x9A82B420, 0x90, ins("csinc", "x0, x1, x2, lt")},
        {0x1A9F17E0, 0x94, ins("cset", "w0, eq")},
        {0xDA9F33E0, 0x98, ins("csetm", "x0, hs")},
        {0x1A810420, 0x9C, ins("cinc", "w0, w1, ne")},
        {0xDA81D020, 0xA0, ins("cinv", "x0, x1, gt")},
        {0x5A815420, 0xA4, ins("cneg", "w0, w1, mi")},
        {0x5A82E020, 0xA8, ins("csinv", "w0, w1, w2, al")},
        {0x9B020C20, 0xAC, ins("madd", "x0, x1, x2, x3")},
        {0x1B027C20, 0xB0, ins("mul", "w0, w1, w2")},
        {0x9B028C20, 0xB4, ins("msub", "x0, x1, x2, x3")},
        {0x1B02FC20, 0xB8, ins("mneg", "w0, w1, w2")},
        {0x9B220C20, 0xBC, ins("smaddl", "x0, w1, w2, x3")},
        {0x9B227C20, 0xC0, ins("smull", "x0, w1, w2")},
        {0x9BA28C20, 0xC4, ins("umsubl", "x0, w1, w2, x3")},
        {0x9BA2FC20, 0xC8, ins("umnegl", "x0, w1, w2")},
        {0x9B427C20, 0xCC, ins("smulh", "x0, x1, x2")},
        {0x9BC27C20, 0xD0, ins("umulh", "x0, x1, x2")},
        {0x1AC20820, 0xD4, ins("udiv", "w0, w1, w2")},
        {0x9AC20C20, 0xD8, ins("sdiv", "x0, x1, x2")},
        {0x1AC22020, 0xDC, ins("lsl", "w0, w1, w2")},
        {0x9AC22420, 0xE0, ins("lsr", "x0, x1, x2")},
        {0x1AC22820, 0xE4, ins("asr", "w0, w1, w2")},
        {0x9AC22C20, 0xE8, ins("ror", "x0, x1, x2")},
        {0x1AC24020, 0xEC, ins("crc32b", "w0, w1, w2")},
        {0x9AC25C20, 0xF0, ins("crc32cx", "w0, w1, x2")},
        {0x9ADF3020, 0xF4, ins("pacga", "x0, x1, sp")},
        {0x5AC00020, 0xF8, ins("rbit", "w0, w1")},
        {0xDAC00420, 0xFC, ins("rev16", "x0, x1")},
        {0x5AC00820, 0x100, ins("rev", "w0, w1")},
        {0xDAC00820, 0x104, ins("rev32", "x0, x1")},
        {0xDAC00C20, 0x108, ins("rev", "x0, x1")},
        {0x5AC01020, 0x10C, ins("clz", "w0, w1")},
        {0xDAC01420, 0x110, ins("cls", "x0, x1")},
        {0xDAC103E0, 0x114, ins("pacia", "x0, sp")},
        {0xDAC11C41, 0x118, ins("autdb", "x1, x2")},
        {0xDAC123E3, 0x11C, ins("paciza", "x3")},
        {0xDAC143E4, 0x120, ins("xpaci", "x4")},
        {0xDAC147E5, 0x124, ins("xpacd", "x5")},
    });
}

// Scalar floating point: one to three sources, compare, immediates, conversions and fixed point.
TEST(Arm64Decode, FloatingPoint) {
    check_cases({
        {0x1E204020, 0x128, ins("fmov", "s0, s1")},
        {0x1E60C020, 0x12C, ins("fabs", "d0, d1")},
        {0x1EE14020, 0x130, ins("fneg", "h0, h1")},
        {0x1E21C020, 0x134, ins("fsqrt", "s0, s1")},
        {0x1E22C020, 0x138, ins("fcvt", "d0, s1")},
        {0x1E63C020, 0x13C, ins("fcvt", "h0, d1")},
        {0x1EE24020, 0x140, ins("fcvt", "s0, h1")},
        {0x1E244020, 0x144, ins("frintn", "s0, s1")},
        {0x1E674020, 0x148, ins("frintx", "d0, d1")},
        {0x1E284020, 0x14C, ins("frint32z", "s0, s1")},
        {0x1E69C020, 0x150, ins("frint64x", "d0, d1")},
        {0x1E212000, 0x154, ins("fcmp", "s0, s1")},
        {0x1E602008, 0x158, ins("fcmp", "d0, #0.0")},
        {0x1EE12010, 0x15C, ins("fcmpe", "h0, h1")},
        {0x1E202018, 0x160, ins("fcmpe", "s0, #0.0")},
        {0x1E2E1000, 0x164, ins("fmov", "s0, #1.0")},
        {0x1E781000, 0x168, ins("fmov", "d0, #-0.125")},
        {0x1EE7F000, 0x16C, ins("fmov", "h0, #31.0")},
        {0x1E291000, 0x170, ins("fmov", "s0, #0.1875")},
        {0x1E211404, 0x174, ins("fccmp", "s0, s1, #4, ne")},
        {0x1E61B410, 0x178, ins("fccmpe", "d0, d1, #0, lt")},
        {0x1E220820, 0x17C, ins("fmul", "s0, s1, s2")},
        {0x1E621820, 0x180, ins("fdiv", "d0, d1, d2")},
        {0x1EE28820, 0x184, ins("fnmul", "h0, h1, h2")},
        {0x1E226820, 0x188, ins("fmaxnm", "s0, s1, s2")},
        {0x1E62AC20, 0x18C, ins("fcsel", "d0, d1, d2, ge")},
        {0x1F020C20, 0x190, ins("fmadd", "s0, s1, s2, s3")},
        {0x1F628C20, 0x194, ins("fnmsub", "d0, d1, d2, d3")},
        {0x1E260020, 0x198, ins("fmov", "w0, s1")},
        {0x1E270020, 0x19C, ins("fmov", "s0, w1")},
        {0x9E660020, 0x1A0, ins("fmov", "x0, d1")},
        {0x9E670020, 0x1A4, ins("fmov", "d0, x1")},
        {0x9EAE0020, 0x1A8, ins("fmov", "x0, v1.d[1]")},
        {0x9EAF0020, 0x1AC, ins("fmov", "v0.d[1], x1")},
        {0x1EE60020, 0x1B0, ins("fmov", "w0, h1")},
        {0x9EE70020, 0x1B4, ins("fmov", "h0, x1")},
        {0x1E7E0020, 0x1B8, ins("fjcvtzs", "w0, d1")},
        {0x1E380020, 0x1BC, ins("fcvtzs", "w0, s1")},
        {0x9E790020, 0x1C0, ins("fcvtzu", "x0, d1")},
        {0x1EE00020, 0x1C4, ins("fcvtns", "w0, h1")},
        {0x9E300020, 0x1C8, ins("fcvtms", "x0, s1")},
        {0x1E690020, 0x1CC, ins("fcvtpu", "w0, d1")},
        {0x9E640020, 0x1D0, ins("fcvtas", "x0, d1")},
        {0x1E220020, 0x1D4, ins("scvtf", "s0, w1")},
        {0x9E630020, 0x1D8, ins("ucvtf", "d0, x1")},
        {0x1EE20020, 0x1DC, ins("scvtf", "h0, w1")},
        {0x1E02F420, 0x1E0, ins("scvtf", "s0, w1, #3")},
        {0x9E580020, 0x1E4, ins("fcvtzs", "x0, d1, #64")},
        {0x1E438020, 0x1E8, ins("ucvtf", "d0, w1, #32")},
    });
}

// Advanced SIMD vector and scalar classes, crypto, dot product, half precision.
TEST(Arm64Decode, AdvancedSimdAndCrypto) {
    check_cases({
        {0x4E284820, 0x1EC, ins("aese", "v0.16b, v1.16b")},
        {0x4E287862, 0x1F0, ins("aesimc", "v2.16b, v3.16b")},
        {0x5E020020, 0x1F4, ins("sha1c", "q0, s1, v2.4s")},
        {0x5E023020, 0x1F8, ins("sha1su0", "v0.4s, v1.4s, v2.4s")},
        {0x5E025020, 0x1FC, ins("sha256h2", "q0, q1, v2.4s")},
        {0x5E280820, 0x200, ins("sha1h", "s0, s1")},
        {0x5E282820, 0x204, ins("sha256su0", "v0.4s, v1.4s")},
        {0xCE628020, 0x208, ins("sha512h", "q0, q1, v2.2d")},
        {0xCEC08020, 0x20C, ins("sha512su0", "v0.2d, v1.2d")},
        {0xCE628C20, 0x210, ins("rax1", "v0.2d, v1.2d, v2.2d")},
        {0xCE020C20, 0x214, ins("eor3", "v0.16b, v1.16b, v2.16b, v3.16b")},
        {0xCE220C20, 0x218, ins("bcax", "v0.16b, v1.16b, v2.16b, v3.16b")},
        {0xCE822820, 0x21C, ins("xar", "v0.2d, v1.2d, v2.2d, #10")},
        {0xCE420C20, 0x220, ins("sm3ss1", "v0.4s, v1.4s, v2.4s, v3.4s")},
        {0xCE42B020, 0x224, ins("sm3tt1a", "v0.4s, v1.4s, v2.s[3]")},
        {0xCEC08420, 0x228, ins("sm4e", "v0.4s, v1.4s")},
        {0xCE62C820, 0x22C, ins("sm4ekey", "v0.4s, v1.4s, v2.4s")},
        {0x4E228420, 0x230, ins("add", "v0.16b, v1.16b, v2.16b")},
        {0x6EE28420, 0x234, ins("sub", "v0.2d, v1.2d, v2.2d")},
        {0x4E629C20, 0x238, ins("mul", "v0.8h, v1.8h, v2.8h")},
        {0x2E229C20, 0x23C, ins("pmul", "v0.8b, v1.8b, v2.8b")},
        {0x4EA2B420, 0x240, ins("sqdmulh", "v0.4s, v1.4s, v2.4s")},
        {0x2EA28C20, 0x244, ins("cmeq", "v0.2s, v1.2s, v2.2s")},
        {0x4EA2BC20, 0x248, ins("addp", "v0.4s, v1.4s, v2.4s")},
        {0x6E227C20, 0x24C, ins("uaba", "v0.16b, v1.16b, v2.16b")},
        {0x4E221C20, 0x250, ins("and", "v0.16b, v1.16b, v2.16b")},
        {0x0EA11C20, 0x254, ins("mov", "v0.8b, v1.8b")},
        {0x4EA21C20, 0x258, ins("orr", "v0.16b, v1.16b, v2.16b")},
        {0x2E621C20, 0x25C, ins("bsl", "v0.8b, v1.8b, v2.8b")},
        {0x4E22D420, 0x260, ins("fadd", "v0.4s, v1.4s, v2.4s")},
        {0x4E62CC20, 0x264, ins("fmla", "v0.2d, v1.2d, v2.2d")},
        {0x2E22E420, 0x268, ins("fcmge", "v0.2s, v1.2s, v2.2s")},
        {0x4E421420, 0x26C, ins("fadd", "v0.8h, v1.8h, v2.8h")},
        {0x2E428420, 0x270, ins("sqrdmlah", "v0.4h, v1.4h, v2.4h")},
        {0x4E829420, 0x274, ins("sdot", "v0.4s, v1.16b, v2.16b")},
        {0x2E829420, 0x278, ins("udot", "v0.2s, v1.8b, v2.8b")},
        {0x6E82CC20, 0x27C, ins("fcmla", "v0.4s, v1.4s, v2.4s, #90")},
        {0x6EC2F420, 0x280, ins("fcadd", "v0.2d, v1.2d, v2.2d, #270")},
        {0x0E220020, 0x284, ins("saddl", "v0.8h, v1.8b, v2.8b")},
        {0x6E621020, 0x288, ins("uaddw2", "v0.4s, v1.4s, v2.8h")},
        {0x0E224020, 0x28C, ins("addhn", "v0.8b, v1.8h, v2.8h")},
        {0x6E224020, 0x290, ins("raddhn2", "v0.16b, v1.8h, v2.8h")},
        {0x4EA2C020, 0x294, ins("smull2", "v0.2d, v1.4s, v2.4s")},
        {0x0E629020, 0x298, ins("sqdmlal", "v0.4s, v1.4h, v2.4h")},
        {0x0E22E020, 0x29C, ins("pmull", "v0.8h, v1.8b, v2.8b")},
        {0x4EE2E020, 0x2A0, ins("pmull2", "v0.1q, v1.2d, v2.2d")},
        {0x4EA00820, 0x2A4, ins("rev64", "v0.4s, v1.4s")},
        {0x0E205820, 0x2A8, ins("cnt", "v0.8b, v1.8b")},
        {0x0E202820, 0x2AC, ins("saddlp", "v0.4h, v1.8b")},
        {0x4EA08820, 0x2B0, ins("cmgt", "v0.4s, v1.4s, #0")},
        {0x4EE0B820, 0x2B4, ins("abs", "v0.2d, v1.2d")},
        {0x0E212820, 0x2B8, ins("xtn", "v0.8b, v1.8h")},
        {0x4E614820, 0x2BC, ins("sqxtn2", "v0.8h, v1.4s")},
        {0x2E213820, 0x2C0, ins("shll", "v0.8h, v1.8b, #8")},
        {0x6E205820, 0x2C4, ins("mvn", "v0.16b, v1.16b")},
        {0x2E605820, 0x2C8, ins("rbit", "v0.8b, v1.8b")},
        {0x0E216820, 0x2CC, ins("fcvtn", "v0.4h, v1.4s")},
        {0x4E617820, 0x2D0, ins("fcvtl2", "v0.2d, v1.4s")},
        {0x2E616820, 0x2D4, ins("fcvtxn", "v0.2s, v1.2d")},
        {0x4E218820, 0x2D8, ins("frintn", "v0.4s, v1.4s")},
        {0x4EE0E820, 0x2DC, ins("fcmlt", "v0.2d, v1.2d, #0.0")},
        {0x0EA1C820, 0x2E0, ins("urecpe", "v0.2s, v1.2s")},
        {0x4EF8F820, 0x2E4, ins("fabs", "v0.8h, v1.8h")},
        {0x2E21E820, 0x2E8, ins("frint32x", "v0.2s, v1.2s")},
        {0x4EB1B820, 0x2EC, ins("addv", "s0, v1.4s")},
        {0x4EB03820, 0x2F0, ins("saddlv", "d0, v1.4s")},
        {0x6E30A820, 0x2F4, ins("umaxv", "b0, v1.16b")},
        {0x6E30C820, 0x2F8, ins("fmaxnmv", "s0, v1.4s")},
        {0x4EB0F820, 0x2FC, ins("fminv", "h0, v1.8h")},
        {0x4E140420, 0x300, ins("dup", "v0.4s, v1.s[2]")},
        {0x0E010C20, 0x304, ins("dup", "v0.8b, w1")},
        {0x4E080C20, 0x308, ins("dup", "v0.2d, x1")},
        {0x4E0E2C20, 0x30C, ins("smov", "x0, v1.h[3]")},
        {0x0E1F2C20, 0x310, ins("smov", "w0, v1.b[15]")},
        {0x0E033C20, 0x314, ins("umov", "w0, v1.b[1]")},
        {0x0E1C3C20, 0x318, ins("mov", "w0, v1.s[3]")},
        {0x4E183C20, 0x31C, ins("mov", "x0, v1.d[1]")},
        {0x4E0C1C20, 0x320, ins("mov", "v0.s[1], w1")},
        {0x4E081C20, 0x324, ins("mov", "v0.d[0], x1")},
        {0x6E0A7420, 0x328, ins("mov", "v0.h[2], v1.h[7]")},
        {0x5E0C0420, 0x32C, ins("mov", "s0, v1.s[1]")},
        {0x4F000460, 0x330, ins("movi", "v0.4s, #3")},
        {0x4F0767E0, 0x334, ins("movi", "v0.4s, #255, lsl #24")},
        {0x4F00A420, 0x338, ins("movi", "v0.8h, #1, lsl #8")},
        {0x0F00D480, 0x33C, ins("movi", "v0.2s, #4, msl #16")},
        {0x4F06E500, 0x340, ins("movi", "v0.16b, #200")},
        {0x2F05E540, 0x344, ins("movi", "d0, #0xff00ff00ff00ff00")},
        {0x6F00E400, 0x348, ins("movi", "v0.2d, #0x0")},
        {0x2F0084A0, 0x34C, ins("mvni", "v0.4h, #5")},
        {0x4F003420, 0x350, ins("orr", "v0.4s, #1, lsl #8")},
        {0x6F0797E0, 0x354, ins("bic", "v0.8h, #255")},
        {0x4F04F480, 0x358, ins("fmov", "v0.4s, #-2.5")},
        {0x6F03F400, 0x35C, ins("fmov", "v0.2d, #0.5")},
        {0x0F03FE00, 0x360, ins("fmov", "v0.4h, #1.0")},
        {0x4F3D0420, 0x364, ins("sshr", "v0.4s, v1.4s, #3")},
        {0x7F400420, 0x368, ins("ushr", "d0, d1, #64")},
        {0x4F7F5420, 0x36C, ins("shl", "v0.2d, v1.2d, #63")},
        {0x5F0F7420, 0x370, ins("sqshl", "b0, b1, #7")},
        {0x2F084420, 0x374, ins("sri", "v0.8b, v1.8b, #8")},
        {0x0F0C8420, 0x378, ins("shrn", "v0.8b, v1.8h, #4")},
        {0x4F208C20, 0x37C, ins("rshrn2", "v0.4s, v1.2d, #32")},
        {0x5F109420, 0x380, ins("sqshrn", "h0, s1, #16")},
        {0x0F12A420, 0x384, ins("sshll", "v0.4s, v1.4h, #2")},
        {0x0F20A420, 0x388, ins("sxtl", "v0.2d, v1.2s")},
        {0x6F08A420, 0x38C, ins("uxtl2", "v0.8h, v1.16b")},
        {0x4F3BE420, 0x390, ins("scvtf", "v0.4s, v1.4s, #5")},
        {0x7F76FC20, 0x394, ins("fcvtzu", "d0, d1, #10")},
        {0x4FA28820, 0x398, ins("mul", "v0.4s, v1.4s, v2.s[3]")},
        {0x6F720820, 0x39C, ins("mla", "v0.8h, v1.8h, v2.h[7]")},
        {0x4F52A020, 0x3A0, ins("smull2", "v0.4s, v1.8h, v2.h[1]")},
        {0x5F82C820, 0x3A4, ins("sqdmulh", "s0, s1, v2.s[2]")},
        {0x4FA2E820, 0x3A8, ins("sdot", "v0.4s, v1.16b, v2.4b[3]")},
        {0x4FC21820, 0x3AC, ins("fmla", "v0.2d, v1.2d, v2.d[1]")},
        {0x5FA29820, 0x3B0, ins("fmul", "s0, s1, v2.s[3]")},
        {0x6F129820, 0x3B4, ins("fmulx", "v0.8h, v1.8h, v2.h[5]")},
        {0x5F321820, 0x3B8, ins("fmla", "h0, h1, v2.h[7]")},
        {0x4FB20820, 0x3BC, ins("fmlal", "v0.4s, v1.4h, v2.h[7]")},
        {0x2EA2CC20, 0x3C0, ins("fmlsl2", "v0.2s, v1.2h, v2.2h")},
        {0x6F825820, 0x3C4, ins("fcmla", "v0.4s, v1.4s, v2.s[1], #180")},
        {0x0E023820, 0x3C8, ins("zip1", "v0.8b, v1.8b, v2.8b")},
        {0x4EC25820, 0x3CC, ins("uzp2", "v0.2d, v1.2d, v2.2d")},
        {0x0E422820, 0x3D0, ins("trn1", "v0.4h, v1.4h, v2.4h")},
        {0x6E027820, 0x3D4, ins("ext", "v0.16b, v1.16b, v2.16b, #15")},
        {0x4E032020, 0x3D8, ins("tbl", "v0.16b, {v1.16b, v2.16b}, v3.16b")},
        {0x0E0353C0, 0x3DC, ins("tbx", "v0.8b, {v30.16b, v31.16b, v0.16b}, v3.8b")},
        {0x5E220C20, 0x3E0, ins("sqadd", "b0, b1, b2")},
        {0x5EE28420, 0x3E4, ins("add", "d0, d1, d2")},
        {0x7EE23420, 0x3E8, ins("cmhi", "d0, d1, d2")},
        {0x7E62B420, 0x3EC, ins("sqrdmulh", "h0, h1, h2")},
        {0x7EA2D420, 0x3F0, ins("fabd", "s0, s1, s2")},
        {0x7EC22C20, 0x3F4, ins("facgt", "h0, h1, h2")},
        {0x5EA2D020, 0x3F8, ins("sqdmull", "d0, s1, s2")},
        {0x5E607820, 0x3FC, ins("sqabs", "h0, h1")},
        {0x7EE09820, 0x400, ins("cmle", "d0, d1, #0")},
        {0x7EE0B820, 0x404, ins("neg", "d0, d1")},
        {0x7E212820, 0x408, ins("sqxtun", "b0, h1")},
        {0x7E616820, 0x40C, ins("fcvtxn", "s0, d1")},
        {0x5EE1B820, 0x410, ins("fcvtzs", "d0, d1")},
        {0x5EA1D820, 0x414, ins("frecpe", "s0, s1")},
        {0x5EE1F820, 0x418, ins("frecpx", "d0, d1")},
        {0x5EF8D820, 0x41C, ins("fcmeq", "h0, h1, #0.0")},
        {0x5EF1B820, 0x420, ins("addp", "d0, v1.2d")},
        {0x7E30D820, 0x424, ins("faddp", "s0, v1.2s")},
        {0x7E70C820, 0x428, ins("fmaxnmp", "d0, v1.2d")},
        {0x5EB0F820, 0x42C, ins("fminp", "h0, v1.2h")},
    });
}

// The tag arithmetic and tag loads and stores.
TEST(Arm64Decode, MemoryTagging) {
    check_cases({
        {0x9ADF13E0, 0x430, ins("irg", "x0, sp")},
        {0x9AC21020, 0x434, ins("irg", "x0, x1, x2")},
        {0x9AC21420, 0x438, ins("gmi", "x0, x1, x2")},
        {0x9AC20020, 0x43C, ins("subp", "x0, x1, x2")},
        {0xBAC2003F, 0x440, ins("cmpp", "x1, x2")},
        {0x91821420, 0x444, ins("addg", "x0, x1, #32, #5")},
        {0xD9201820, 0x448, ins("stg", "x0, [x1, #16]")},
        {0xD97FE7E0, 0x44C, ins("stzg", "x0, [sp], #-32")},
        {0xD9AFFC20, 0x450, ins("st2g", "x0, [x1, #4080]!")},
        {0xD97FF020, 0x454, ins("ldg", "x0, [x1, #-16]")},
        {0x69010440, 0x458, ins("stgp", "x0, x1, [x2, #32]")},
    });
}

// Words that no row allocates print as undefined with the word, as the ARM
// decoder does: SVE and SME, reserved sizes and types, reserved immediates.
TEST(Arm64Decode, UnallocatedWords) {
    const std::uint32_t words[] = {
        0x04A00000,  // SVE add (vectors)
        0x25B8C000,  // SVE dup (immediate)
        0x80800000,  // SME fmopa
        0xC0800000,  // SME mova
        0x00010000,  // the reserved space beside udf
        0x0EE08400,  // add with the reserved 1d arrangement
        0x12C00000,  // 32-bit movn with hw 2
        0x12400000,  // 32-bit logical immediate with N set
        0x0B203400,  // extended register with a shift of 5
        0x1EA04000,  // fmov with the reserved type 10
        0x1E020000,  // 32-bit fixed-point conversion with scale below 32
        0x68400000,  // ldpsw without indexing (no such ldnp)
        0x0E60D400,  // fadd 1d: sz set without Q
        0x2E000000 | (1 << 14),  // ext of 8 bytes with an index of 8 or more
        0xD503309F ^ 0x00000001,  // dsb form with Rt not 31
        0x5AC00C00,  // 32-bit rev with opc 11
        0xF9C00000,  // the prfm space with opc 11
        0x1E7E0000 | (1u << 31),  // fjcvtzs with sf set
    };
    for (const std::uint32_t w : words) {
        char want[48];
        std::snprintf(want, sizeof want, "undefined instruction %X", w);
        EXPECT_EQ(decode(w, 0), want);
        EXPECT_EQ(arm64_row_of(w), arm64::kRowUndefined);
    }
}

// Where the manual's preferred form depends on more than the mask: the
// conditions of the aliases.
TEST(Arm64Decode, AliasConditions) {
    check_cases({
        // cset, cinc and cinv only below condition 1110.
        {0x1A9FE7E0, 0, ins("csinc", "w0, wzr, wzr, al")},
        {0x9A81F420, 0, ins("csinc", "x0, x1, x1, nv")},
        {0x1A9F07E0, 0, ins("cset", "w0, ne")},
        // A bitmask orr is mov unless a move-wide instruction would express it.
        {0x320007E0, 0, ins("orr", "w0, wzr, #0x3")},
        {0x32010FE0, 0, ins("mov", "w0, #0x80000007")},
        // movz/movn print as mov with the signed value, unless the value is
        // zero shifted (movz) or movn gives 0xFFFF0000 in 32 bits.
        {0xD2800000, 0, ins("mov", "x0, #0")},
        {0x12800000, 0, ins("mov", "w0, #-1")},
        {0x92800000, 0, ins("mov", "x0, #-1")},
        {0xD2E00020, 0, ins("mov", "x0, #281474976710656")},
        {0x92E00020, 0, ins("mov", "x0, #-281474976710657")},
        {0x92E00000, 0, ins("movn", "x0, #0x0, lsl #48")},
        {0xD2A00000, 0, ins("movz", "x0, #0x0, lsl #16")},
        // An extended register prints lsl where sp makes the extend the
        // register's own width, not for the flag-setting forms' zr.
        {0x8B206000, 0, ins("add", "x0, x0, x0, uxtx")},
        {0x8B2063E0, 0, ins("add", "x0, sp, x0")},
        {0xAB20601F, 0, ins("cmn", "x0, x0, uxtx")},
        {0x0B20401F, 0, ins("add", "wsp, w0, w0")},
        // orr of a vector with itself is mov; with another register, orr.
        {0x4EA21C41, 0, ins("mov", "v1.16b, v2.16b")},
        // ror only when both sources of extr are the same register.
        {0x93C21420, 0, ins("extr", "x0, x1, x2, #5")},
        {0x93C11420, 0, ins("ror", "x0, x1, #5")},
        // The shift of a shifted register prints even by 0 when it is not lsl.
        {0x8B420020, 0, ins("add", "x0, x1, x2, lsr #0")},
        // sys words with a named operation and a register it does not take
        // stay generic.
        {0xD508751F ^ 0x1E, 0, ins("sys", "#0, c7, c5, #0, x1")},
        // Floating-point immediates: the shortest decimal, no exponent.
        {0x1E249001, 0, ins("fmov", "s1, #10.0")},
        {0x1E2C1000, 0, ins("fmov", "s0, #0.5")},
        {0x1E315000, 0, ins("fmov", "s0, #-3.25")},
        {0x1E283000, 0, ins("fmov", "s0, #0.1328125")},
        {0x1E77F000, 0, ins("fmov", "d0, #-31.0")},
        // The atomic store aliases need acquire clear and Rt 31.
        {0xB8A0003F, 0, ins("ldadda", "w0, wzr, [x1]")},
    });
}

// Targets print as absolute addresses with 16 or 8 digits (objects), the
// adrp target as its 4 KiB page, and a backward branch wraps below 0 as the
// address arithmetic does.
TEST(Arm64Decode, TargetsAndAddressWidth) {
    EXPECT_EQ(decode(0x14000010, 0x180001000), ins("b", "0000000180001040"));
    EXPECT_EQ(decode(0x14000010, 0x1000, 8), ins("b", "00001040"));
    EXPECT_EQ(decode(0x97FFFFFF, 0x0, 8), ins("bl", "FFFFFFFC"));
    EXPECT_EQ(decode(0x90000009 | (1 << 29) | (2 << 5), 0x180001234), ins("adrp", "x9, 000000018000A000"));
    EXPECT_EQ(decode(0x10000803, 0x10, 8), ins("adr", "x3, 00000110"));
    EXPECT_EQ(decode(0x58FFFFC0, 0x40, 8), ins("ldr", "x0, 00000038"));
    EXPECT_EQ(decode(0x54FFFFE1, 0x180002000), ins("b.ne", "0000000180001FFC"));
}

// The text never runs past the caller's buffer, whatever the word.
TEST(Arm64Decode, ShortBuffers) {
    for (std::size_t size : {std::size_t(1), std::size_t(5), std::size_t(13), std::size_t(20)}) {
        char text[64];
        std::memset(text, 'X', sizeof text);
        arm64_decode_one(0, 0x4C407000, text, size);  // ld1 {v0.16b}, [x0]
        EXPECT_EQ(std::strlen(text), size - 1);
        EXPECT_EQ(text[size], 'X');
    }
}

}  // namespace
}  // namespace binspy::disasm
