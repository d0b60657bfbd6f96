// The Thumb-2 decoder: (halfwords, address, text) per encoding class, the IT
// block, targets, unallocated encodings and the listing's halfword column.
// The encodings of the two large tables were made by assembling the texts
// the architecture's reference manual gives for each form (the text column
// is the decoder's; each line was checked against the form it was made from).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dumper/disasm/thumb.h"

namespace binspy::disasm {
namespace {

struct Case {
    std::uint16_t hw1, hw2;
    const char* mnemonic;
    const char* operands;
};

// The mnemonic padded to column 12 (one blank after a longer one), then the
// operands.
std::string ins(const std::string& mnemonic, const std::string& operands) {
    if (operands.empty()) return mnemonic;
    std::string t = mnemonic;
    if (t.size() < 12) t.resize(12, ' ');
    else t += ' ';
    return t + operands;
}

std::string decode(std::uint16_t hw1, std::uint16_t hw2, std::uint32_t pc, ThumbItState& it,
                   std::size_t* length = nullptr) {
    char text[1024];
    std::memset(text, 'X', sizeof text);
    const std::size_t n = thumb_decode_halfwords(pc, hw1, hw2, text, sizeof text, it);
    if (length) *length = n;
    return text;
}
std::string decode(std::uint16_t hw1, std::uint16_t hw2 = 0, std::uint32_t pc = 0x1000) {
    ThumbItState it;
    return decode(hw1, hw2, pc, it);
}

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X %04X", c.hw1, c.hw2);
        ThumbItState it;
        std::size_t length = 0;
        EXPECT_EQ(decode(c.hw1, c.hw2, 0x1000, it, &length), ins(c.mnemonic, c.operands)) << hex;
        EXPECT_EQ(length, thumb_is_wide(c.hw1) ? 4u : 2u) << hex;
    }
}

// Core instructions: 16-bit forms with their flag-setting spelling, the
// modified immediates (ThumbExpandImm: plain, 00XY00XY, XY00XY00, XYXYXYXY
// and rotated), the compare and move aliases of the shifted-register forms,
// shifts by immediate (lsr and asr #0 mean 32, ror #0 is rrx), plain
// immediates, saturation and bitfields, multiplies, every load and store
// addressing form, exclusives, table branches, push and pop of one register,
// hints, barriers, system registers and the generic coprocessor forms.
TEST(ThumbDecode, IntegerEncodings) {
    check({
        {0x21C8, 0x0000, "movs", "r1, #200"},
        {0x1DC8, 0x0000, "adds", "r0, r1, #7"},
        {0x1B1A, 0x0000, "subs", "r2, r3, r4"},
        {0x07C8, 0x0000, "lsls", "r0, r1, #31"},
        {0x0808, 0x0000, "lsrs", "r0, r1, #32"},
        {0x107F, 0x0000, "asrs", "r7, r7, #1"},
        {0x4348, 0x0000, "muls", "r0, r1, r0"},
        {0x4248, 0x0000, "rsbs", "r0, r1, #0"},
        {0x44C8, 0x0000, "add", "r8, r9"},
        {0x46DD, 0x0000, "mov", "sp, r11"},
        {0x4588, 0x0000, "cmp", "r8, r1"},
        {0x6FC8, 0x0000, "ldr", "r0, [r1, #124]"},
        {0x7FC8, 0x0000, "ldrb", "r0, [r1, #31]"},
        {0x8FC8, 0x0000, "ldrh", "r0, [r1, #62]"},
        {0x5E88, 0x0000, "ldrsh", "r0, [r1, r2]"},
        {0x90FF, 0x0000, "str", "r0, [sp, #1020]"},
        {0xA8FF, 0x0000, "add", "r0, sp, #1020"},
        {0xB07F, 0x0000, "add", "sp, #508"},
        {0xB081, 0x0000, "sub", "sp, #4"},
        {0xB5F0, 0x0000, "push", "{r4, r5, r6, r7, lr}"},
        {0xBD10, 0x0000, "pop", "{r4, pc}"},
        {0xC006, 0x0000, "stm", "r0!, {r1, r2}"},
        {0xC906, 0x0000, "ldm", "r1, {r1, r2}"},
        {0xC90C, 0x0000, "ldm", "r1!, {r2, r3}"},
        {0xB208, 0x0000, "sxth", "r0, r1"},
        {0xB2DA, 0x0000, "uxtb", "r2, r3"},
        {0xBA08, 0x0000, "rev", "r0, r1"},
        {0xBA48, 0x0000, "rev16", "r0, r1"},
        {0xBAC8, 0x0000, "revsh", "r0, r1"},
        {0xBEAB, 0x0000, "bkpt", "#171"},
        {0xDEFE, 0x0000, "udf", "#254"},
        {0xDF01, 0x0000, "svc", "#1"},
        {0xBF00, 0x0000, "nop", ""},
        {0xBF10, 0x0000, "yield", ""},
        {0xBF20, 0x0000, "wfe", ""},
        {0xBF40, 0x0000, "sev", ""},
        {0xB672, 0x0000, "cpsid", "i"},
        {0xB658, 0x0000, "setend", "be"},
        {0xF04F, 0x30FF, "mov", "r0, #4294967295"},
        {0xF04F, 0x20FF, "mov", "r0, #4278255360"},
        {0xF04F, 0x2012, "mov", "r0, #301994496"},
        {0xF04F, 0x10AB, "mov", "r0, #11206827"},
        {0xF04F, 0x30AB, "mov", "r0, #2880154539"},
        {0xF44F, 0x307F, "mov", "r0, #261120"},
        {0xF05F, 0x0101, "movs", "r1, #1"},
        {0xF06F, 0x00FF, "mvn", "r0, #255"},
        {0xF061, 0x407F, "orn", "r0, r1, #4278190080"},
        {0xF010, 0x4F00, "tst", "r0, #2147483648"},
        {0xF091, 0x0F01, "teq", "r1, #1"},
        {0xF110, 0x0F01, "cmn", "r0, #1"},
        {0xF5B0, 0x7F80, "cmp", "r0, #256"},
        {0xF501, 0x7080, "add", "r0, r1, #256"},
        {0xEB11, 0x00C2, "adds", "r0, r1, r2, lsl #3"},
        {0xEB0D, 0x0011, "add", "r0, sp, r1, lsr #32"},
        {0xEBA1, 0x0062, "sub", "r0, r1, r2, asr #1"},
        {0xEBC1, 0x10F2, "rsb", "r0, r1, r2, ror #7"},
        {0xEA41, 0x0032, "orr", "r0, r1, r2, rrx"},
        {0xEA4F, 0x0001, "mov", "r0, r1"},
        {0xEA5F, 0x0001, "movs", "r0, r1"},
        {0xEA4F, 0x1041, "lsl", "r0, r1, #5"},
        {0xEA4F, 0x0011, "lsr", "r0, r1, #32"},
        {0xEA5F, 0x0021, "asrs", "r0, r1, #32"},
        {0xEA4F, 0x2031, "ror", "r0, r1, #8"},
        {0xEA4F, 0x0031, "rrx", "r0, r1"},
        {0xEA7F, 0x0081, "mvns", "r0, r1, lsl #2"},
        {0xEA21, 0x0002, "bic", "r0, r1, r2"},
        {0xEAC1, 0x4002, "pkhbt", "r0, r1, r2, lsl #16"},
        {0xEAC1, 0x0022, "pkhtb", "r0, r1, r2, asr #32"},
        {0xEAC1, 0x1062, "pkhtb", "r0, r1, r2, asr #5"},
        {0xF601, 0x70FF, "addw", "r0, r1, #4095"},
        {0xF2AD, 0x0001, "subw", "r0, sp, #1"},
        {0xF64F, 0x70FF, "movw", "r0, #65535"},
        {0xF2C1, 0x2034, "movt", "r0, #4660"},
        {0xF301, 0x70DF, "ssat", "r0, #32, r1, lsl #31"},
        {0xF321, 0x0080, "ssat", "r0, #1, r1, asr #2"},
        {0xF381, 0x001F, "usat", "r0, #31, r1"},
        {0xF321, 0x000F, "ssat16", "r0, #16, r1"},
        {0xF3A1, 0x0000, "usat16", "r0, #0, r1"},
        {0xF341, 0x00DC, "sbfx", "r0, r1, #3, #29"},
        {0xF3C1, 0x001F, "ubfx", "r0, r1, #0, #32"},
        {0xF361, 0x200F, "bfi", "r0, r1, #8, #8"},
        {0xF36F, 0x1007, "bfc", "r0, #4, #4"},
        {0xFA01, 0xF002, "lsl", "r0, r1, r2"},
        {0xFA51, 0xF002, "asrs", "r0, r1, r2"},
        {0xFA0F, 0xF091, "sxth", "r0, r1, ror #8"},
        {0xFA51, 0xF0B2, "uxtab", "r0, r1, r2, ror #24"},
        {0xFA2F, 0xF081, "sxtb16", "r0, r1"},
        {0xFA91, 0xF002, "sadd16", "r0, r1, r2"},
        {0xFAC1, 0xF052, "uqsub8", "r0, r1, r2"},
        {0xFAA1, 0xF022, "shasx", "r0, r1, r2"},
        {0xFA82, 0xF081, "qadd", "r0, r1, r2"},
        {0xFA82, 0xF0B1, "qdsub", "r0, r1, r2"},
        {0xFA91, 0xF0A1, "rbit", "r0, r1"},
        {0xFAB1, 0xF081, "clz", "r0, r1"},
        {0xFAA1, 0xF082, "sel", "r0, r1, r2"},
        {0xFB01, 0xF002, "mul", "r0, r1, r2"},
        {0xFB01, 0x3002, "mla", "r0, r1, r2, r3"},
        {0xFB01, 0x3012, "mls", "r0, r1, r2, r3"},
        {0xFB11, 0xF012, "smulbt", "r0, r1, r2"},
        {0xFB11, 0x3032, "smlatt", "r0, r1, r2, r3"},
        {0xFB21, 0xF012, "smuadx", "r0, r1, r2"},
        {0xFB31, 0x3002, "smlawb", "r0, r1, r2, r3"},
        {0xFB51, 0xF012, "smmulr", "r0, r1, r2"},
        {0xFB61, 0x3002, "smmls", "r0, r1, r2, r3"},
        {0xFB71, 0xF002, "usad8", "r0, r1, r2"},
        {0xFB71, 0x3002, "usada8", "r0, r1, r2, r3"},
        {0xFB82, 0x0103, "smull", "r0, r1, r2, r3"},
        {0xFBE2, 0x0103, "umlal", "r0, r1, r2, r3"},
        {0xFBC2, 0x01A3, "smlaltb", "r0, r1, r2, r3"},
        {0xFBD2, 0x01D3, "smlsldx", "r0, r1, r2, r3"},
        {0xFBE2, 0x0163, "umaal", "r0, r1, r2, r3"},
        {0xFB91, 0xF0F2, "sdiv", "r0, r1, r2"},
        {0xFBB1, 0xF0F2, "udiv", "r0, r1, r2"},
        {0xF8D1, 0x0FFF, "ldr", "r0, [r1, #4095]"},
        {0xF851, 0x0CFF, "ldr", "r0, [r1, #-255]"},
        {0xF851, 0x0F04, "ldr", "r0, [r1, #4]!"},
        {0xF851, 0x0904, "ldr", "r0, [r1], #-4"},
        {0xF851, 0x0032, "ldr", "r0, [r1, r2, lsl #3]"},
        {0xF851, 0x0E08, "ldrt", "r0, [r1, #8]"},
        {0xF811, 0x0002, "ldrb", "r0, [r1, r2]"},
        {0xF911, 0x0C01, "ldrsb", "r0, [r1, #-1]"},
        {0xF9B1, 0x0002, "ldrsh", "r0, [r1, #2]"},
        {0xF831, 0x0B02, "ldrh", "r0, [r1], #2"},
        {0xF881, 0x0FFF, "strb", "r0, [r1, #4095]"},
        {0xF821, 0x0D02, "strh", "r0, [r1, #-2]!"},
        {0xF841, 0x0022, "str", "r0, [r1, r2, lsl #2]"},
        {0xE962, 0x0102, "strd", "r0, r1, [r2, #-8]!"},
        {0xE8F2, 0x0104, "ldrd", "r0, r1, [r2], #16"},
        {0xE9DD, 0x23FF, "ldrd", "r2, r3, [sp, #1020]"},
        {0xE842, 0x1001, "strex", "r0, r1, [r2, #4]"},
        {0xE851, 0x0F00, "ldrex", "r0, [r1]"},
        {0xE8D1, 0x0F4F, "ldrexb", "r0, [r1]"},
        {0xE8C2, 0x1F50, "strexh", "r0, r1, [r2]"},
        {0xE8D2, 0x017F, "ldrexd", "r0, r1, [r2]"},
        {0xE8C4, 0x2370, "strexd", "r0, r2, r3, [r4]"},
        {0xE8D0, 0xF001, "tbb", "[r0, r1]"},
        {0xE8DF, 0xF011, "tbh", "[pc, r1, lsl #1]"},
        {0xE92D, 0x4FF0, "push", "{r4, r5, r6, r7, r8, r9, r10, r11, lr}"},
        {0xE8BD, 0x8FF0, "pop", "{r4, r5, r6, r7, r8, r9, r10, r11, pc}"},
        {0xE920, 0x0006, "stmdb", "r0!, {r1, r2}"},
        {0xE910, 0x0006, "ldmdb", "r0, {r1, r2}"},
        {0xE880, 0x0006, "stm", "r0, {r1, r2}"},
        {0xE8B0, 0x0006, "ldm", "r0!, {r1, r2}"},
        {0xF84D, 0x4D04, "push", "{r4}"},
        {0xF85D, 0x4B04, "pop", "{r4}"},
        {0xF890, 0xFFFF, "pld", "[r0, #4095]"},
        {0xF810, 0xFC04, "pld", "[r0, #-4]"},
        {0xF810, 0xF021, "pld", "[r0, r1, lsl #2]"},
        {0xF8B0, 0xF000, "pldw", "[r0]"},
        {0xF990, 0xF008, "pli", "[r0, #8]"},
        {0xF3BF, 0x8F5B, "dmb", "ish"},
        {0xF3BF, 0x8F4F, "dsb", "sy"},
        {0xF3BF, 0x8F6F, "isb", "sy"},
        {0xF3BF, 0x8F55, "dmb", "#5"},
        {0xF3BF, 0x8F2F, "clrex", ""},
        {0xF3EF, 0x8000, "mrs", "r0, apsr"},
        {0xF380, 0x8800, "msr", "apsr_nzcvq, r0"},
        {0xF381, 0x8400, "msr", "apsr_g, r1"},
        {0xF381, 0x8900, "msr", "cpsr_fc, r1"},
        {0xF3DE, 0x8F04, "subs", "pc, lr, #4"},
        {0xF7FF, 0x8000, "smc", "#15"},
        {0xF7FF, 0xAFFF, "udf", "#65535"},
        {0xF3AF, 0x80F5, "dbg", "#5"},
        {0xEE1D, 0x0F50, "mrc", "p15, #0, r0, c13, c0, #2"},
        {0xEE07, 0x0FBA, "mcr", "p15, #0, r0, c7, c10, #5"},
        {0xEC51, 0x0F1E, "mrrc", "p15, #1, r0, r1, c14"},
        {0xEE12, 0x1783, "cdp", "p7, #1, c1, c2, c3, #4"},
        {0xED30, 0x1504, "ldc", "p5, c1, [r0, #-16]!"},
        {0xECE1, 0x2602, "stcl", "p6, c2, [r1], #8"},
    });
}

// VFP (s and d registers by size, immediates as the shortest decimal,
// conversions including fixed point and half precision, transfers to core and
// scalar registers, loads and stores and register lists) and Advanced SIMD
// (each of the three-register, different-length, scalar, shift, two-register
// miscellaneous and modified-immediate classes, table lookup, duplicates and
// the structure loads and stores with their lane, all-lane, alignment and
// write-back forms).
TEST(ThumbDecode, FloatingPointAndSimdEncodings) {
    check({
        {0xEE30, 0x0A81, "vadd.f32", "s0, s1, s2"},
        {0xEE31, 0x0B42, "vsub.f64", "d0, d1, d2"},
        {0xEE6F, 0xFA2E, "vmul.f32", "s31, s30, s29"},
        {0xEE61, 0x0BE2, "vnmul.f64", "d16, d17, d18"},
        {0xEE00, 0x0A81, "vmla.f32", "s0, s1, s2"},
        {0xEE11, 0x0B02, "vnmls.f64", "d0, d1, d2"},
        {0xEECE, 0xFBAD, "vdiv.f64", "d31, d30, d29"},
        {0xEEA0, 0x0A81, "vfma.f32", "s0, s1, s2"},
        {0xEE91, 0x0B02, "vfnms.f64", "d0, d1, d2"},
        {0xEEBC, 0x0A00, "vmov.f32", "s0, #-0.125"},
        {0xEEB3, 0x0B0F, "vmov.f64", "d0, #31.0"},
        {0xEEB4, 0x0A01, "vmov.f32", "s0, #0.1328125"},
        {0xEEF0, 0x1B60, "vmov.f64", "d17, d16"},
        {0xEEB0, 0x0AE0, "vabs.f32", "s0, s1"},
        {0xEEB1, 0x0B41, "vneg.f64", "d0, d1"},
        {0xEEB1, 0x0AE0, "vsqrt.f32", "s0, s1"},
        {0xEEB4, 0x0A60, "vcmp.f32", "s0, s1"},
        {0xEEB5, 0x0BC0, "vcmpe.f64", "d0, #0"},
        {0xEEB7, 0x0AE0, "vcvt.f64.f32", "d0, s1"},
        {0xEEB7, 0x0BC1, "vcvt.f32.f64", "s0, d1"},
        {0xEEB8, 0x0AE0, "vcvt.f32.s32", "s0, s1"},
        {0xEEB8, 0x0B60, "vcvt.f64.u32", "d0, s1"},
        {0xEEBD, 0x0BC1, "vcvt.s32.f64", "s0, d1"},
        {0xEEBC, 0x0A60, "vcvtr.u32.f32", "s0, s1"},
        {0xEEBE, 0x0A40, "vcvt.s16.f32", "s0, s0, #16"},
        {0xEEBB, 0x0BC0, "vcvt.f64.u32", "d0, d0, #32"},
        {0xEEB2, 0x0A60, "vcvtb.f32.f16", "s0, s1"},
        {0xEEB3, 0x0AE0, "vcvtt.f16.f32", "s0, s1"},
        {0xEE00, 0x1A10, "vmov", "s0, r1"},
        {0xEE1F, 0x2A90, "vmov", "r2, s31"},
        {0xEC41, 0x0A10, "vmov", "s0, s1, r0, r1"},
        {0xEC51, 0x0B31, "vmov", "r0, r1, d17"},
        {0xEC41, 0x0B31, "vmov", "d17, r0, r1"},
        {0xEE20, 0x0B90, "vmov.32", "d16[1], r0"},
        {0xEE60, 0x1B70, "vmov.8", "d0[7], r1"},
        {0xEEB1, 0x0B70, "vmov.u16", "r0, d1[3]"},
        {0xEE71, 0x0B30, "vmov.s8", "r0, d1[5]"},
        {0xEE1F, 0x0B90, "vmov.32", "r0, d31[0]"},
        {0xEEA0, 0x0BB0, "vdup.16", "q8, r0"},
        {0xEE80, 0x1B10, "vdup.32", "d0, r1"},
        {0xEEF1, 0xFA10, "vmrs", "APSR_nzcv, fpscr"},
        {0xEEF1, 0x0A10, "vmrs", "r0, fpscr"},
        {0xEEE1, 0x0A10, "vmsr", "fpscr, r0"},
        {0xEEF7, 0x1A10, "vmrs", "r1, mvfr0"},
        {0xED10, 0x0B02, "vldr", "d0, [r0, #-8]"},
        {0xEDCD, 0x0AFF, "vstr", "s1, [sp, #1020]"},
        {0xED91, 0x1A00, "vldr", "s2, [r1]"},
        {0xED2D, 0x8B10, "vpush", "{d8, d9, d10, d11, d12, d13, d14, d15}"},
        {0xECBD, 0x8A02, "vpop", "{s16, s17}"},
        {0xECF0, 0x0B06, "vldmia", "r0!, {d16, d17, d18}"},
        {0xED21, 0x2A02, "vstmdb", "r1!, {s4, s5}"},
        {0xEC92, 0x0B02, "vldmia", "r2, {d0}"},
        {0xEF62, 0x08E4, "vadd.i32", "q8, q9, q10"},
        {0xFF01, 0x0802, "vsub.i8", "d0, d1, d2"},
        {0xEF12, 0x0954, "vmul.i16", "q0, q1, q2"},
        {0xEF21, 0x0902, "vmla.i32", "d0, d1, d2"},
        {0xFF01, 0x0912, "vmul.p8", "d0, d1, d2"},
        {0xFF01, 0x0002, "vhadd.u8", "d0, d1, d2"},
        {0xEF32, 0x0054, "vqadd.s64", "q0, q1, q2"},
        {0xEF11, 0x0102, "vrhadd.s16", "d0, d1, d2"},
        {0xEF02, 0x0154, "vand", "q0, q1, q2"},
        {0xEF11, 0x0112, "vbic", "d0, d1, d2"},
        {0xEF22, 0x0154, "vorr", "q0, q1, q2"},
        {0xEF22, 0x0152, "vmov", "q0, q1"},
        {0xEF31, 0x0112, "vorn", "d0, d1, d2"},
        {0xFF40, 0x01F2, "veor", "q8, q8, q9"},
        {0xFF11, 0x0112, "vbsl", "d0, d1, d2"},
        {0xFF22, 0x0154, "vbit", "q0, q1, q2"},
        {0xFF31, 0x0112, "vbif", "d0, d1, d2"},
        {0xEF22, 0x0344, "vcgt.s32", "q0, q1, q2"},
        {0xFF01, 0x0312, "vcge.u8", "d0, d1, d2"},
        {0xFF11, 0x0812, "vceq.i16", "d0, d1, d2"},
        {0xEF22, 0x0854, "vtst.32", "q0, q1, q2"},
        {0xFF24, 0x0442, "vshl.u32", "q0, q1, q2"},
        {0xEF02, 0x0511, "vqrshl.s8", "d0, d1, d2"},
        {0xEF22, 0x0644, "vmax.s32", "q0, q1, q2"},
        {0xFF11, 0x0612, "vmin.u16", "d0, d1, d2"},
        {0xEF01, 0x0702, "vabd.s8", "d0, d1, d2"},
        {0xFF22, 0x0754, "vaba.u32", "q0, q1, q2"},
        {0xEF01, 0x0A02, "vpmax.s8", "d0, d1, d2"},
        {0xEF21, 0x0B12, "vpadd.i32", "d0, d1, d2"},
        {0xEF12, 0x0B44, "vqdmulh.s16", "q0, q1, q2"},
        {0xFF21, 0x0B02, "vqrdmulh.s32", "d0, d1, d2"},
        {0xEF02, 0x0D44, "vadd.f32", "q0, q1, q2"},
        {0xEF21, 0x0D02, "vsub.f32", "d0, d1, d2"},
        {0xFF42, 0x0DF4, "vmul.f32", "q8, q9, q10"},
        {0xEF02, 0x0D54, "vmla.f32", "q0, q1, q2"},
        {0xEF02, 0x0C54, "vfma.f32", "q0, q1, q2"},
        {0xFF01, 0x0D02, "vpadd.f32", "d0, d1, d2"},
        {0xEF02, 0x0E44, "vceq.f32", "q0, q1, q2"},
        {0xFF21, 0x0E02, "vcgt.f32", "d0, d1, d2"},
        {0xFF02, 0x0E54, "vacge.f32", "q0, q1, q2"},
        {0xEF02, 0x0F44, "vmax.f32", "q0, q1, q2"},
        {0xFF21, 0x0F02, "vpmin.f32", "d0, d1, d2"},
        {0xEF02, 0x0F54, "vrecps.f32", "q0, q1, q2"},
        {0xEF21, 0x0F12, "vrsqrts.f32", "d0, d1, d2"},
        {0xEFC0, 0x0050, "vmov.i32", "q8, #0x0"},
        {0xFF87, 0x041F, "vmov.i32", "d0, #0xff0000"},
        {0xEF84, 0x0A54, "vmov.i16", "q0, #0x4400"},
        {0xEF81, 0x0D52, "vmov.i32", "q0, #0x12ffff"},
        {0xFF80, 0x0E10, "vmov.i8", "d0, #0x80"},
        {0xFF82, 0x0E7A, "vmov.i64", "q0, #0xff00ff00ff00ff00"},
        {0xEF87, 0x0F58, "vmov.f32", "q0, #1.5"},
        {0xFF87, 0x027F, "vmvn.i32", "q0, #0xff00"},
        {0xEF81, 0x0C32, "vmvn.i32", "d0, #0x12ff"},
        {0xEF80, 0x0751, "vorr.i32", "q0, #0x1000000"},
        {0xFF87, 0x093F, "vbic.i16", "d0, #0xff"},
        {0xEFA0, 0x0052, "vshr.s32", "q0, q1, #32"},
        {0xFF8F, 0x0011, "vshr.u8", "d0, d1, #1"},
        {0xEF80, 0x00D2, "vshr.s64", "q0, q1, #64"},
        {0xFF9D, 0x0111, "vsra.u16", "d0, d1, #3"},
        {0xEFBB, 0x0252, "vrshr.s32", "q0, q1, #5"},
        {0xFF81, 0x0491, "vsri.64", "d0, d1, #63"},
        {0xEFBF, 0x0552, "vshl.i32", "q0, q1, #31"},
        {0xEF80, 0x0591, "vshl.i64", "d0, d1, #0"},
        {0xFF8F, 0x0511, "vsli.8", "d0, d1, #7"},
        {0xFF9F, 0x0652, "vqshlu.s16", "q0, q1, #15"},
        {0xFFA1, 0x0711, "vqshl.u32", "d0, d1, #1"},
        {0xEF90, 0x0812, "vshrn.i32", "d0, q1, #16"},
        {0xEFBF, 0x0852, "vrshrn.i64", "d0, q1, #1"},
        {0xFF88, 0x0812, "vqshrun.s16", "d0, q1, #8"},
        {0xFFA0, 0x0912, "vqshrn.u64", "d0, q1, #32"},
        {0xEF9D, 0x0952, "vqrshrn.s32", "d0, q1, #3"},
        {0xEFD0, 0x0A10, "vmovl.s16", "q8, d0"},
        {0xFF88, 0x0A11, "vmovl.u8", "q0, d1"},
        {0xFFA0, 0x0A11, "vmovl.u32", "q0, d1"},
        {0xEF8F, 0x0A11, "vshll.s8", "q0, d1, #7"},
        {0xFFB6, 0x0301, "vshll.i16", "q0, d1, #16"},
        {0xEFB0, 0x0E52, "vcvt.f32.s32", "q0, q1, #16"},
        {0xFFA0, 0x0F11, "vcvt.u32.f32", "d0, d1, #32"},
        {0xEFB2, 0x0F44, "vext.8", "q0, q1, q2, #15"},
        {0xEFB1, 0x0302, "vext.8", "d0, d1, d2, #3"},
        {0xFFB8, 0x0042, "vrev64.32", "q0, q1"},
        {0xFFB0, 0x0101, "vrev16.8", "d0, d1"},
        {0xFFB4, 0x02C2, "vpaddl.u16", "q0, q1"},
        {0xFFB0, 0x0601, "vpadal.s8", "d0, d1"},
        {0xFFB8, 0x0401, "vcls.s32", "d0, d1"},
        {0xFFB4, 0x04C2, "vclz.i16", "q0, q1"},
        {0xFFB0, 0x0501, "vcnt.8", "d0, d1"},
        {0xFFB0, 0x05C2, "vmvn", "q0, q1"},
        {0xFFB0, 0x0701, "vqabs.s8", "d0, d1"},
        {0xFFB8, 0x07C2, "vqneg.s32", "q0, q1"},
        {0xFFB5, 0x0001, "vcgt.s16", "d0, d1, #0"},
        {0xFFB9, 0x04C2, "vcge.f32", "q0, q1, #0"},
        {0xFFB1, 0x0101, "vceq.i8", "d0, d1, #0"},
        {0xFFB9, 0x0181, "vcle.s32", "d0, d1, #0"},
        {0xFFB9, 0x0642, "vclt.f32", "q0, q1, #0"},
        {0xFFB9, 0x0342, "vabs.s32", "q0, q1"},
        {0xFFB9, 0x0781, "vneg.f32", "d0, d1"},
        {0xFFB2, 0x0001, "vswp", "d0, d1"},
        {0xFFB6, 0x00C2, "vtrn.16", "q0, q1"},
        {0xFFB2, 0x0101, "vuzp.8", "d0, d1"},
        {0xFFBA, 0x01C2, "vzip.32", "q0, q1"},
        {0xFFB6, 0x0202, "vmovn.i32", "d0, q1"},
        {0xFFBA, 0x0242, "vqmovun.s64", "d0, q1"},
        {0xFFB2, 0x0282, "vqmovn.s16", "d0, q1"},
        {0xFFB6, 0x02C2, "vqmovn.u32", "d0, q1"},
        {0xFFB6, 0x0301, "vshll.i16", "q0, d1, #16"},
        {0xFFB6, 0x0602, "vcvt.f16.f32", "d0, q1"},
        {0xFFB6, 0x0701, "vcvt.f32.f16", "q0, d1"},
        {0xFFBB, 0x0401, "vrecpe.u32", "d0, d1"},
        {0xFFBB, 0x05C2, "vrsqrte.f32", "q0, q1"},
        {0xFFBB, 0x0742, "vcvt.s32.f32", "q0, q1"},
        {0xFFBB, 0x0681, "vcvt.f32.u32", "d0, d1"},
        {0xFFB1, 0x0A04, "vtbl.8", "d0, {d1, d2, d3}, d4"},
        {0xFFBF, 0x08C1, "vtbx.8", "d0, {d31}, d1"},
        {0xFFBF, 0x0C41, "vdup.8", "q0, d1[7]"},
        {0xFFBE, 0x0C01, "vdup.16", "d0, d1[3]"},
        {0xFFBC, 0x0C6F, "vdup.32", "q0, d31[1]"},
        {0xEF91, 0x0002, "vaddl.s16", "q0, d1, d2"},
        {0xFF82, 0x0102, "vaddw.u8", "q0, q1, d2"},
        {0xFFA1, 0x0202, "vsubl.u32", "q0, d1, d2"},
        {0xEFA2, 0x0302, "vsubw.s32", "q0, q1, d2"},
        {0xEF92, 0x0404, "vaddhn.i32", "d0, q1, q2"},
        {0xFFA2, 0x0404, "vraddhn.i64", "d0, q1, q2"},
        {0xEF82, 0x0604, "vsubhn.i16", "d0, q1, q2"},
        {0xFF81, 0x0502, "vabal.u8", "q0, d1, d2"},
        {0xEF91, 0x0702, "vabdl.s16", "q0, d1, d2"},
        {0xEFA1, 0x0802, "vmlal.s32", "q0, d1, d2"},
        {0xEF91, 0x0902, "vqdmlal.s16", "q0, d1, d2"},
        {0xFF81, 0x0A02, "vmlsl.u8", "q0, d1, d2"},
        {0xFFA1, 0x0C02, "vmull.u32", "q0, d1, d2"},
        {0xEFA1, 0x0D02, "vqdmull.s32", "q0, d1, d2"},
        {0xEF81, 0x0E02, "vmull.p8", "q0, d1, d2"},
        {0xFF92, 0x006A, "vmla.i16", "q0, q1, d2[3]"},
        {0xEFA1, 0x0162, "vmla.f32", "d0, d1, d2[1]"},
        {0xEFA1, 0x046F, "vmls.i32", "d0, d1, d15[1]"},
        {0xFF91, 0x026F, "vmlal.u16", "q0, d1, d7[3]"},
        {0xEFA1, 0x0742, "vqdmlsl.s32", "q0, d1, d2[0]"},
        {0xEF91, 0x0862, "vmul.i16", "d0, d1, d2[2]"},
        {0xFFA2, 0x0963, "vmul.f32", "q0, q1, d3[1]"},
        {0xEFA1, 0x0A63, "vmull.s32", "q0, d1, d3[1]"},
        {0xEF91, 0x0B6B, "vqdmull.s16", "q0, d1, d3[3]"},
        {0xFFA2, 0x0C63, "vqdmulh.s32", "q0, q1, d3[1]"},
        {0xEF91, 0x0D43, "vqrdmulh.s16", "d0, d1, d3[0]"},
        {0xF960, 0x0AAD, "vld1.32", "{d16, d17}, [r0:128]!"},
        {0xF921, 0x0702, "vld1.8", "{d0}, [r1], r2"},
        {0xF921, 0x06DF, "vld1.64", "{d0, d1, d2}, [r1:64]"},
        {0xF921, 0x027D, "vld1.16", "{d0, d1, d2, d3}, [r1:256]!"},
        {0xF940, 0x0A8F, "vst1.32", "{d16, d17}, [r0]"},
        {0xF921, 0x084F, "vld2.16", "{d0, d1}, [r1]"},
        {0xF921, 0x098F, "vld2.32", "{d0, d2}, [r1]"},
        {0xF921, 0x032F, "vld2.8", "{d0, d1, d2, d3}, [r1:128]"},
        {0xF921, 0x040D, "vld3.8", "{d0, d1, d2}, [r1]!"},
        {0xF921, 0x054F, "vld3.16", "{d0, d2, d4}, [r1]"},
        {0xF901, 0x009F, "vst4.32", "{d0, d1, d2, d3}, [r1:64]"},
        {0xF901, 0x014F, "vst4.16", "{d0, d2, d4, d6}, [r1]"},
        {0xF9A1, 0x08BF, "vld1.32", "{d0[1]}, [r1:32]"},
        {0xF9A1, 0x00ED, "vld1.8", "{d0[7]}, [r1]!"},
        {0xF9A1, 0x0492, "vld1.16", "{d0[2]}, [r1:16], r2"},
        {0xF9C0, 0x080F, "vst1.32", "{d16[0]}, [r0]"},
        {0xF9A1, 0x056F, "vld2.16", "{d0[1], d2[1]}, [r1]"},
        {0xF9A1, 0x099F, "vld2.32", "{d0[1], d1[1]}, [r1:64]"},
        {0xF9A1, 0x026F, "vld3.8", "{d0[3], d1[3], d2[3]}, [r1]"},
        {0xF9A1, 0x0BEF, "vld4.32", "{d0[1], d2[1], d4[1], d6[1]}, [r1:128]"},
        {0xF981, 0x033F, "vst4.8", "{d0[1], d1[1], d2[1], d3[1]}, [r1:32]"},
        {0xF9A1, 0x0C9F, "vld1.32", "{d0[]}, [r1:32]"},
        {0xF9A1, 0x0C2F, "vld1.8", "{d0[], d1[]}, [r1]"},
        {0xF9A1, 0x0D7D, "vld2.16", "{d0[], d2[]}, [r1:32]!"},
        {0xF9A1, 0x0E8F, "vld3.32", "{d0[], d1[], d2[]}, [r1]"},
        {0xF9A1, 0x0F1F, "vld4.8", "{d0[], d1[], d2[], d3[]}, [r1:32]"},
        {0xF9A1, 0x0FDF, "vld4.32", "{d0[], d1[], d2[], d3[]}, [r1:128]"},
    });
}

TEST(ThumbDecode, FloatingPointImmediatesAreShortestExactDecimals) {
    // imm8 = sign:b:cd:efgh; every one of the 256 values reads back exactly.
    for (unsigned imm8 = 0; imm8 < 256; ++imm8) {
        const std::uint16_t hw1 = std::uint16_t(0xEEB0 | (imm8 >> 4));
        const std::uint16_t hw2 = std::uint16_t(0x0A00 | (imm8 & 15));
        const std::string text = decode(hw1, hw2);
        const std::size_t hash = text.find('#');
        ASSERT_NE(hash, std::string::npos) << text;
        const std::string number = text.substr(hash + 1);
        ASSERT_NE(number.find('.'), std::string::npos) << text;
        const float value = std::stof(number);
        // The architecture's expansion of imm8 to single precision.
        std::uint32_t bits = (imm8 & 0x80u) << 24;
        bits |= ((imm8 & 0x40u) ? 0x3E000000u : 0x40000000u) | ((imm8 & 0x3Fu) << 19);
        float expected;
        std::memcpy(&expected, &bits, 4);
        EXPECT_EQ(value, expected) << text;
        // No trailing zero after the first fraction digit.
        EXPECT_TRUE(number.back() != '0' || number.substr(number.size() - 2) == ".0") << text;
    }
    EXPECT_EQ(decode(0xEEB7, 0x0A00), ins("vmov.f32", "s0, #1.0"));
    EXPECT_EQ(decode(0xEEBC, 0x0A00), ins("vmov.f32", "s0, #-0.125"));
}

TEST(ThumbDecode, ItBlockConditions) {
    ThumbItState it;
    // itete gt: gt, le, gt, le; the 16-bit flag-setting forms lose their s.
    EXPECT_EQ(decode(0xBFCB, 0, 0x1000, it), ins("itete", "gt"));
    EXPECT_EQ(decode(0x1C48, 0, 0x1002, it), ins("addgt", "r0, r1, #1"));
    EXPECT_EQ(decode(0xEEB0, 0x0B61, 0x1004, it), ins("vmovle.f64", "d0, d17"));
    EXPECT_EQ(decode(0x4288, 0, 0x1008, it), ins("cmpgt", "r0, r1"));
    EXPECT_EQ(decode(0xEA5F, 0x0001, 0x100A, it), ins("movsle", "r0, r1"));
    // The block is over: flags again, no condition.
    EXPECT_EQ(decode(0x1C48, 0, 0x100E, it), ins("adds", "r0, r1, #1"));
    EXPECT_EQ(it.bits, 0);

    // it eq with a branch at its end, and a mnemonic of 12 characters or more.
    EXPECT_EQ(decode(0xBF08, 0, 0x2000, it), ins("it", "eq"));
    EXPECT_EQ(decode(0xE7FE, 0, 0x2002, it), ins("beq", "00002002"));
    EXPECT_EQ(decode(0xBF18, 0, 0x2004, it), ins("it", "ne"));
    EXPECT_EQ(decode(0xEEBD, 0x0AC0, 0x2006, it), "vcvtne.s32.f32 s0, s0");
    // ittt hs (the then/else letters follow the first condition's low bit).
    EXPECT_EQ(decode(0xBF22, 0, 0x3000, it), ins("ittt", "hs"));
    EXPECT_EQ(decode(0x2001, 0, 0x3002, it), ins("movhs", "r0, #1"));
    EXPECT_EQ(decode(0x2001, 0, 0x3004, it), ins("movhs", "r0, #1"));
    EXPECT_EQ(decode(0x2001, 0, 0x3006, it), ins("movhs", "r0, #1"));
    EXPECT_EQ(decode(0x2001, 0, 0x3008, it), ins("movs", "r0, #1"));
    // itee lo: lo, hs, hs.
    EXPECT_EQ(decode(0xBF32, 0, 0x4000, it), ins("itee", "lo"));
    EXPECT_EQ(decode(0x4770, 0, 0x4002, it), ins("bxlo", "lr"));
    EXPECT_EQ(decode(0x4770, 0, 0x4004, it), ins("bxhs", "lr"));
    EXPECT_EQ(decode(0xBD10, 0, 0x4006, it), ins("pophs", "{r4, pc}"));
    EXPECT_EQ(decode(0xBD10, 0, 0x4008, it), ins("pop", "{r4, pc}"));
}

TEST(ThumbDecode, BranchAndLiteralTargets) {
    // Targets are pc + 4 plus the offset; literal and adr addresses start
    // from pc + 4 rounded down to a word.
    EXPECT_EQ(decode(0xD0FE, 0, 0x1000), ins("beq", "00001000"));
    EXPECT_EQ(decode(0xDB0D, 0, 0x1002), ins("blt", "00001020"));
    EXPECT_EQ(decode(0xE400, 0, 0x1000), ins("b", "00000804"));
    EXPECT_EQ(decode(0xB14A, 0, 0x38), ins("cbz", "r2, 0000004E"));
    EXPECT_EQ(decode(0xBBF8, 0, 0x100), ins("cbnz", "r0, 00000182"));
    EXPECT_EQ(decode(0x4801, 0, 0x1002), ins("ldr", "r0, 00001008"));
    EXPECT_EQ(decode(0xA001, 0, 0x1000), ins("adr", "r0, 00001008"));
    EXPECT_EQ(decode(0xF000, 0xF800, 0x46), ins("bl", "0000004A"));
    EXPECT_EQ(decode(0xF7FF, 0xFFFE, 0x1000), ins("bl", "00001000"));
    EXPECT_EQ(decode(0xF2BF, 0xAFFF, 0x1000), ins("bge", "00101002"));
    EXPECT_EQ(decode(0xF040, 0x8000, 0x1000), ins("bne", "00001004"));
    EXPECT_EQ(decode(0xF400, 0x8000, 0x100000), ins("beq", "00000004"));
    EXPECT_EQ(decode(0xF000, 0xB800, 0x1000), ins("b", "00001004"));
    EXPECT_EQ(decode(0xF7FF, 0xBFFE, 0x1000), ins("b", "00001000"));
    EXPECT_EQ(decode(0xF000, 0xE800, 0x1002), ins("blx", "00001004"));
    EXPECT_EQ(decode(0xF8DF, 0x0008, 0x1002), ins("ldr", "r0, 0000100C"));
    EXPECT_EQ(decode(0xF85F, 0x0008, 0x1000), ins("ldr", "r0, 00000FFC"));
    EXPECT_EQ(decode(0xF20F, 0x0004, 0x1000), ins("adr", "r0, 00001008"));
    EXPECT_EQ(decode(0xF2AF, 0x0004, 0x1000), ins("adr", "r0, 00001000"));
    EXPECT_EQ(decode(0xED9F, 0x0B02, 0x1002), ins("vldr", "d0, 0000100C"));
    EXPECT_EQ(decode(0xF89F, 0xF010, 0x1000), ins("pld", "00001014"));
}

TEST(ThumbDecode, UnallocatedEncodings) {
    // 16-bit: cbz space with bit 8 clear, 1011 1000, rev with op 10.
    EXPECT_EQ(decode(0xB852), "undefined instruction B852");
    EXPECT_EQ(decode(0xBA80), "undefined instruction BA80");
    // 32-bit: shifted-register op 1100, a store to a pc-relative address,
    // post-index without write-back, multiply op2 1010, coprocessor 10/11
    // forms that are no VFP instruction, Advanced SIMD with an odd quadword
    // register, a two-register miscellaneous form of size 11, vmov of a
    // reserved immediate, vst1 of all lanes, shifted-register op 1111,
    // vext of doublewords past the eighth byte, vqdmulh of bytes, a vld1
    // lane index the size does not allow, vcvt to fixed point with fewer than
    // 32 fraction bits of range, vcgt #0 of floats that are not 32-bit, and
    // the Armv8 vminnm.
    const std::uint16_t cases[][2] = {{0xEB85, 0x5851}, {0xF8CF, 0x0000}, {0xF851, 0x0804}, {0xFBE7, 0xF1A9},
                                      {0xEEB0, 0x0A30}, {0xEF20, 0x1840}, {0xFFBC, 0x0200}, {0xFF80, 0x0F30},
                                      {0xF980, 0x0C00}, {0xEBE0, 0x0000}, {0xEFB0, 0x0800}, {0xEF00, 0x0B00},
                                      {0xF9A0, 0x08F0}, {0xEF90, 0x0E10}, {0xFFB1, 0x0400}, {0xFEC1, 0x1B60}};
    for (const auto& c : cases) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "undefined instruction %04X %04X", c[0], c[1]);
        EXPECT_EQ(decode(c[0], c[1]), expected);
    }
    // Should-be-zero bits are unpredictable, not undefined: decoded.
    EXPECT_EQ(decode(0x4706), ins("bx", "r0"));
    EXPECT_EQ(decode(0xF7CE, 0x4007), ins("ubfx", "r0, lr, #16, #8"));
    // A coprocessor read into pc sets the flags.
    EXPECT_EQ(decode(0xFE1C, 0xFFFF), ins("mrc2", "p15, #0, APSR_nzcv, c12, c15, #7"));
}

TEST(ThumbDecode, ListingForm) {
    const std::uint8_t bytes[] = {0x2D, 0xE9, 0x00, 0x48, 0x01, 0x2A, 0x2D, 0xE9};
    char text[256];
    ThumbItState it;
    const ByteView code(bytes, sizeof bytes);
    EXPECT_EQ(thumb_decode_one(0x1000, code, 0, text, sizeof text, it), 4u);
    EXPECT_EQ(std::string(text), ins("push", "{r11, lr}"));
    EXPECT_EQ(thumb_decode_one(0x1004, code, 4, text, sizeof text, it), 2u);
    EXPECT_EQ(std::string(text), ins("cmp", "r2, #1"));
    // A 32-bit instruction cut short by the end of the section is its first
    // halfword alone; nothing past the section is read.
    EXPECT_EQ(thumb_decode_one(0x1006, code, 6, text, sizeof text, it), 2u);
    EXPECT_EQ(std::string(text), "undefined instruction E92D");
    // A text buffer too small is cut, never overrun.
    char small[5];
    std::memset(small, 'X', sizeof small);
    thumb_decode_one(0x1000, code, 0, small, sizeof small, it);
    EXPECT_EQ(std::string(small), "push");
}

TEST(ThumbDecode, EveryHalfwordDecodesWithinItsBuffer) {
    // All 16-bit forms and the first halfwords of 32-bit forms with a few
    // second halfwords: the text is terminated and the length is 2 or 4.
    const std::uint16_t seconds[] = {0x0000, 0xFFFF, 0x8F5F, 0x0B10, 0xF0A0};
    for (std::uint32_t hw1 = 0; hw1 < 0x10000; ++hw1)
        for (std::uint16_t hw2 : seconds) {
            char text[96];
            ThumbItState it;
            const std::size_t n = thumb_decode_halfwords(0x1000, std::uint16_t(hw1), hw2, text, sizeof text, it);
            ASSERT_EQ(n, thumb_is_wide(std::uint16_t(hw1)) ? 4u : 2u);
            ASSERT_LT(std::strlen(text), sizeof text);
            ASSERT_GT(std::strlen(text), 0u);
            if (!thumb_is_wide(std::uint16_t(hw1))) break;
        }
}

}  // namespace
}  // namespace binspy::disasm
