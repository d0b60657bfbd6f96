// The ARM decoder, one word at a time: (word, pc) -> text. Every word is 4
// bytes, so the listing's step is not the decoder's to tell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dumper/disasm/arm.h"
#include "dumper/disasm/arm_tables.h"

namespace binspy::disasm {
namespace {

// The mnemonic padded with blanks to column 12, then the operands.
std::string ins(const std::string& mnemonic, const std::string& operands = "") {
    std::string t = mnemonic;
    if (t.size() < 12) t.resize(12, ' ');
    return t + operands;
}

struct Case {
    std::uint32_t word;
    std::uint32_t pc;
    std::string text;
};

std::string decode(std::uint32_t word, std::uint32_t pc) {
    char text[1024];
    std::memset(text, 'X', sizeof text);
    arm_decode_one(pc, word, text, sizeof text);
    return text;
}

void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", c.word);
        EXPECT_EQ(decode(c.word, c.pc), c.text) << "word " << hex;
    }
}

TEST(ArmDecode, TheTableEdgeCases) {
    check_cases({
        {0xE1A00000, 0, "nop  ; = mov r0,r0"},
        {0xE3A01001, 0, ins("mov", "r1, #1")},
        {0xE1B01102, 0, ins("movs", "r1, r2, lsl #2")},
        {0xE1A01062, 0, ins("mov", "r1, r2, rrx")},
        {0xE59F0008, 0x1000, ins("ldr", "r0, [pc, #+8]  ; PC+8+8 = 00001010")},
        {0xE92D4030, 0, ins("stmdb", "sp!, {r4, r5, lr}")},
        {0xE8BD80F0, 0, ins("ldmia", "sp!, {r4 - r7, pc}")},
        {0x1A000002, 0x1000, ins("bne", "00001010")},
        {0xED2D8B04, 0, ins("fstmdbd", "sp!, {d8 - d9}")},
        {0xF10C0080, 0, ins("cpsid", "i")},
        {0xFFFFFFFF, 0, ins("swi", "FFFFFF")},
        {0xE6A50011, 0, ins("ssat", "r0, #6, r1")},
    });
}

TEST(ArmDecode, ConditionCodes) {
    const char* names[16] = {"eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le", "", ""};
    for (std::uint32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(decode((c << 28) | 0x01A00001, 0), ins(std::string("mov") + names[c], "r0, r1")) << c;
        // The condition sits between the mnemonic and the s, b or d suffix.
        EXPECT_EQ(decode((c << 28) | 0x00912003, 0), ins(std::string("add") + names[c] + "s", "r2, r1, r3")) << c;
    }
    check_cases({
        {0x01C120D8, 0, ins("ldreqd", "r2, [r1, #+8]")},
        {0xB5D12000, 0, ins("ldrltb", "r2, [r1]")},
    });
}

TEST(ArmDecode, ShiftFormsAndImmediateRotations) {
    check_cases({
        // Immediate shifts: amounts in hexadecimal, 0 meaning 32 for lsr and
        // asr and rrx for ror.
        {0xE1A01122, 0, ins("mov", "r1, r2, lsr #2")},
        {0xE1A01022, 0, ins("mov", "r1, r2, lsr #20")},
        {0xE1A01042, 0, ins("mov", "r1, r2, asr #20")},
        {0xE1A01502, 0, ins("mov", "r1, r2, lsl #A")},
        {0xE1A01F62, 0, ins("mov", "r1, r2, ror #1E")},
        {0xE1A01002, 0, ins("mov", "r1, r2")},
        // Register shifts.
        {0xE1A01312, 0, ins("mov", "r1, r2, lsl r3")},
        {0xE1A01332, 0, ins("mov", "r1, r2, lsr r3")},
        {0xE1A01352, 0, ins("mov", "r1, r2, asr r3")},
        {0xE1A01372, 0, ins("mov", "r1, r2, ror r3")},
        // 8-bit immediates rotated right by twice the rotation field.
        {0xE3A004FF, 0, ins("mov", "r0, #FF000000")},
        {0xE3A00102, 0, ins("mov", "r0, #80000000")},
        {0xE3A00E3F, 0, ins("mov", "r0, #3F0")},
        {0xE3E00000, 0, ins("mvn", "r0, #0")},
        {0xE2810001, 0, ins("add", "r0, r1, #1")},
        {0xE2511001, 0, ins("subs", "r1, r1, #1")},
        {0xE3510000, 0, ins("cmp", "r1, #0")},
        {0xE351F000, 0, ins("cmpp", "r1, #0")},
        {0xE1120003, 0, ins("tst", "r2, r3")},
        {0xE0211C82, 0, ins("eor", "r1, r1, r2, lsl #19")},
    });
}

TEST(ArmDecode, Multiplies) {
    check_cases({
        {0xE0010392, 0, ins("mul", "r1, r2, r3")},
        {0xE0314392, 0, ins("mlas", "r1, r2, r3, r4")},
        {0xE0821493, 0, ins("umull", "r1, r2, r3, r4")},
        {0xE0C21493, 0, ins("smull", "r1, r2, r3, r4")},
        {0xE0F21493, 0, ins("smlals", "r1, r2, r3, r4")},
        {0xE0421493, 0, ins("umaal", "r1, r2, r3, r4")},
        {0xE1010382, 0, ins("smlabb", "r1, r2, r3, r0")},
        {0xE16103E2, 0, ins("smultt", "r1, r2, r3")},
        {0xE12103A2, 0, ins("smulwb", "r1, r2, r3")},
        {0xE1421093, 0, ins("swpb", "r1, r3, [r2]")},
        {0xE7010312, 0, ins("smlad", "r1, r2, r3, r0")},
        {0xE751F332, 0, ins("smmulr", "r1, r2, r3")},
        {0xE1021051, 0, ins("qadd", "r1, r1, r2")},
    });
}

TEST(ArmDecode, AddressingModes) {
    check_cases({
        // Mode 2: immediate and register offsets, pre- and post-indexed.
        {0xE5912004, 0, ins("ldr", "r2, [r1, #+4]")},
        {0xE4912004, 0, ins("ldr", "r2, [r1], #+4")},
        {0xE5B12004, 0, ins("ldr", "r2, [r1, #+4]!")},
        {0xE4B12004, 0, ins("ldrt", "r2, [r1], #+4!")},
        {0xE7912103, 0, ins("ldr", "r2, [r1, +r3, lsl #2]")},
        {0xE6112003, 0, ins("ldr", "r2, [r1], -r3")},
        {0xE5D12000, 0, ins("ldrb", "r2, [r1]")},
        {0xE5412FFF, 0, ins("strb", "r2, [r1, #-FFF]")},
        {0xE51F0004, 0x1000, ins("ldr", "r0, [pc, #-4]  ; PC+8-4 = 00001004")},
        {0xF5D1F004, 0, ins("pld", "[r1, #+4]")},
        // Mode 3: 8-bit immediates split over two nibbles, register offsets.
        {0xE1D120B4, 0, ins("ldrh", "r2, [r1, #+4]")},
        {0xE15120B4, 0, ins("ldrh", "r2, [r1, #-4]")},
        {0xE1F121F0, 0, ins("ldrsh", "r2, [r1, #+10]!")},
        {0xE0D120D4, 0, ins("ldrsb", "r2, [r1], #+4")},
        {0xE19120B3, 0, ins("ldrh", "r2, [r1, +r3]")},
        {0xE03120B3, 0, ins("ldrh", "r2, [r1], -r3!")},
        {0xE1C120B0, 0, ins("strh", "r2, [r1]")},
        {0xE1C120D8, 0, ins("ldrd", "r2, [r1, #+8]")},
        {0xE1A120F3, 0, ins("strd", "r2, [r1, +r3]!")},
    });
}

TEST(ArmDecode, LoadStoreMultipleAndSwap) {
    check_cases({
        {0xE8D0000F, 0, ins("ldmia", "r0, {r0 - r3}^")},
        {0xE9F08001, 0, ins("ldmib", "r0!, {r0, pc}^")},
        {0xE8200006, 0, ins("stmda", "r0!, {r1, r2}")},
        {0xE92D5FFF, 0, ins("stmdb", "sp!, {r0 - r10, fp, ip, lr}")},
        {0xE8900555, 0, ins("ldmia", "r0, {r0, r2, r4, r6, r8, r10}")},
        {0xE8907800, 0, ins("ldmia", "r0, {fp, ip, sp, lr}")},
        {0xE8900000, 0, ins("ldmia", "r0, {}")},
        {0xE1021091, 0, ins("swp", "r1, r1, [r2]")},
        {0xE1912F9F, 0, ins("ldrex", "r2, [r1]")},
        {0xE1812F93, 0, ins("strex", "r2, r3, [r1]")},
    });
}

TEST(ArmDecode, BranchTargets) {
    check_cases({
        {0xEAFFFFFE, 0x2000, ins("b", "00002000")},
        {0xEB000000, 0x100, ins("bl", "00000108")},
        {0x0BFFFFFF, 0x100, ins("bleq", "00000104")},
        {0xEA7FFFFF, 0x100, ins("b", "02000104")},
        {0xEA800000, 0x100, ins("b", "FE000108")},
        {0xFA000001, 0x100, ins("blx", "0000010C")},
        {0xFB000001, 0x100, ins("blx", "0000010E")},
        {0xE12FFF1E, 0, ins("bx", "lr")},
        {0xE12FFF33, 0, ins("blx", "r3")},
        {0xE12FFF21, 0, ins("bxj", "r1")},
    });
}

TEST(ArmDecode, CoprocessorForms) {
    check_cases({
        {0xEE070F15, 0, ins("mcr", "p15, 0, r0, c7, c5, {0}")},
        {0xEE110F10, 0, ins("mrc", "p15, 0, r0, c1, c0, {0}")},
        {0xEE012763, 0, ins("cdp", "p7, 0, c2, c1, c3, {3}")},
        {0xEC410703, 0, ins("mcrr", "p7, 0, r0, r1, c3")},
        {0xED931700, 0, ins("ldc", "p7, c1, [r3]")},
        {0xED131701, 0, ins("ldc", "p7, c1, [r3,#-4]")},
        {0xECB31702, 0, ins("ldc", "p7, c1, [r3], #+8!")},
        {0xEDC31701, 0, ins("stcl", "p7, c1, [r3,#+4]")},
        {0xFE012703, 0, ins("cdp2", "7, 0, c2, c1, c3, {0}")},
        {0xFC410703, 0, ins("mcrr2", "7, 0, r0, r1, c3")},
        {0xFD931701, 0, ins("ldc2", "7, c1, [r3,#+4]")},
        {0xFE310F30, 0, ins("mrc2", "15, 1, r0, c1, c0, {1}")},
        // VFP.
        {0xEE300A01, 0, ins("fadds", "s0, s0, s2")},
        {0xEE321B03, 0, ins("faddd", "d1, d2, d3")},
        {0xEE700AA1, 0, ins("fadds", "s1, s1, s3")},
        {0xEEB40AC1, 0, ins("fcmpes", "s0, s2")},
        {0xEEB50B40, 0, ins("fcmpzd", "d0")},
        {0xED9F0A02, 0, ins("flds", "s0, [pc,#+8]")},
        {0xECBD8B04, 0, ins("fldmiad", "sp!, {d8 - d9}")},
        {0xECBD8A02, 0, ins("fldmias", "sp!, {s16 - s17}")},
        {0xEEF1FA10, 0, "fmstat"},
        {0xEEF10A10, 0, ins("fmrx", "r0, fpscr")},
        {0xEC510B10, 0, ins("fmrrd", "r0, r1, d0")},
        {0xEC410A31, 0, ins("fmsrr", "{s3, s4}, r0, r1")},
        {0xEEBD0AC0, 0, ins("ftosizs", "s0, s0")},
        {0xEEB80BC0, 0, ins("fsitod", "d0, s0")},
        // XScale, iWMMXt and Maverick.
        {0xEE201012, 0, ins("mia", "acc0, r2, r1")},
        {0xEC410000, 0, ins("mar", "acc0, r0, r1")},
        {0xEE012003, 0, ins("wor", "wr2, wr1, wr3")},
        {0xEE001110, 0, ins("tmcr", "wcid, r1")},
        {0xED912102, 0, ins("wldrw", "wr2, [r1,#+8]")},
        {0xED912002, 0, ins("wldrb", "wr2, [r1,#+2]")},
        {0xEE010450, 0, ins("cfmvsr", "mvf1, r0")},
        {0xEE012500, 0, ins("cfsh32", "mvfx2, mvfx1, #0")},
        {0xEE0125EF, 0, ins("cfsh32", "mvfx2, mvfx1, #-1")},
    });
}

// One word of each iWMMXt and Maverick family, fields chosen apart so that a
// field read from the wrong bits shows.
TEST(ArmDecode, CoprocessorExtensionRows) {
    check_cases({
        // iWMMXt: size fields print as their value plus one.
        {0xEEB12063, 0, ins("wcmpgts3", "wr2, wr1, wr3")},
        {0xEEA121E5, 0, ins("wshufh", "wr2, wr1, #0xA5")},
        {0xEE434050, 0, ins("tbcst2", "wr3, r4")},
        {0xEE2020B1, 0, ins("tmia", "wr5, r1, r2")},
        {0xEE52307A, 0, ins("textrms2", "r3, wr2, #2")},
        {0xEDD14102, 0, ins("wldrd", "wr4, [r1,#+8]")},
        {0xED512002, 0, ins("wldrh", "wr2, [r1,#-2]")},
        // Maverick.
        {0xEE232624, 0, ins("cfmadda32", "mvax1, mvax2, mvfx3, mvfx4")},
        {0xECF21503, 0, ins("cfldr64", "mvdx1, [r2], #+C!")},
        {0xEE121580, 0, ins("cfcvts32", "mvfx1, mvf2")},
        {0xEE221505, 0, ins("cfsh64", "mvdx1, mvdx2, #5")},
        {0xEE1254C0, 0, ins("cfmv64a", "mvdx5, mvax2")},
    });
}

TEST(ArmDecode, SoftwareInterruptsAndMiscellany) {
    check_cases({
        {0xEF000010, 0, ins("swi", "10")},
        {0xEF123456, 0, ins("swi", "123456")},
        {0xE1200072, 0, ins("bkpt", "0x0002")},
        {0xE1212374, 0, ins("bkpt", "0x1234")},
        {0xE16F1F12, 0, ins("clz", "r1, r2")},
        {0xE10F0000, 0, ins("mrs", "r0, cpsr")},
        {0xE14F0000, 0, ins("mrs", "r0, spsr")},
        {0xE129F000, 0, ins("msr", "cpsr_cf, r0")},
        {0xE328F4FF, 0, ins("msr", "cpsr_f, #FF000000")},
        {0xF8900A00, 0, ins("rfeia", "r0")},
        {0xF8B00A00, 0, ins("rfeia", "r0!")},
        {0xF96D0513, 0, ins("srsdb", "#19!")},
        {0xF1010200, 0, ins("setend", "be")},
        {0xF1010000, 0, ins("setend", "le")},
        {0xF1020013, 0, ins("cps", "#19")},
    });
}

// Rows mended from the table as first written: each gives the published
// instruction.
TEST(ArmDecode, MendedRows) {
    check_cases({
        // sel has bits 8-11 set; with them clear the word is no instruction.
        {0xE6812FB3, 0, ins("sel", "r2, r1, r3")},
        {0xE68120B3, 0, "undefined"},
        {0xE6112F33, 0, ins("saddsubx", "r2, r1, r3")},
        // A word of the unconditional space reaches its own row, not the
        // swap row that would match it in table order.
        {0xF10A0093, 0, ins("cpsie", "i,#19")},
        // The extends are laid out as every row of their group.
        {0xE6BF1072, 0, ins("sxth", "r1, r2")},
        {0xE6BF1472, 0, ins("sxth", "r1, r2, ror #8")},
        {0xE6AF1C72, 0, ins("sxtb", "r1, r2, ror #24")},
        {0xE6FF1872, 0, ins("uxth", "r1, r2, ror #16")},
        {0xE6B31072, 0, ins("sxtah", "r1, r3, r2")},
        // The Maverick accumulator moves are coprocessor 4 operations with
        // opcode 2 (to an accumulator) or 1 (from one); opcode 4 and 5 words
        // are plain cdp.
        {0xEE221440, 0, ins("cfmval32", "mvax1, mvfx2")},
        {0xEE113440, 0, ins("cfmv32al", "mvfx3, mvax1")},
        {0xEE2044E0, 0, ins("cfmvsc32", "dspsc, mvdx4")},
        {0xEE1044E0, 0, ins("cfmv32sc", "mvdx4, dspsc")},
        {0xEE400400, 0, ins("cdp", "p4, 4, c0, c0, c0, {0}")},
        {0xEE5004A0, 0, ins("cdp", "p4, 5, c0, c0, c0, {5}")},
    });
}

TEST(ArmDecode, UndefinedEncodings) {
    check_cases({
        {0xE6000010, 0, "undefined"},
        {0xE7F000F0, 0, "undefined"},
        {0x06FFFFFF, 0, "undefined"},
    });
    // Condition 1111 without a row of its own decodes as the conditional row
    // with an empty condition.
    EXPECT_EQ(decode(0xF0000090, 0), ins("mul", "r0, r0, r0"));
}

TEST(ArmDecode, TextStaysInsideTheBuffer) {
    char text[8];
    std::memset(text, 'X', sizeof text);
    arm_decode_one(0, 0xE8BD80F0, text, 6);
    EXPECT_STREQ(text, "ldmia");
    EXPECT_EQ(text[6], 'X');
    arm_decode_one(0, 0xE1A00000, text, 1);
    EXPECT_STREQ(text, "");
}

// The table is searched by groups of bits 20-27: the first match must be the
// same as a plain walk over the table in order.
TEST(ArmDecode, GroupedSearchFindsTheFirstRowInTableOrder) {
    std::uint32_t x = 0x12345678;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::size_t expected = arm::kRowUndefined;
        bool found = false;
        if ((x >> 28) == 0xF)
            for (std::size_t r = 0; r < arm::kRowCount && !found; ++r) {
                const arm::Row& row = arm::kRows[r];
                if ((row.mask >> 28) == 0xF && (row.value >> 28) == 0xF && (x & row.mask) == row.value) {
                    expected = r;
                    found = true;
                }
            }
        for (std::size_t r = 0; r < arm::kRowCount && !found; ++r)
            if ((x & arm::kRows[r].mask) == arm::kRows[r].value) {
                expected = r;
                found = true;
            }
        ASSERT_EQ(arm_row_of(x), expected) << std::hex << x;
    }
}

}  // namespace
}  // namespace binspy::disasm
