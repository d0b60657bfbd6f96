// Validity differential of the ARM decoder against capstone (ARM mode): over
// many 32-bit words, which decode as an instruction and which as undefined.
// The table covers ARMv4 to v6 with XScale, iWMMXt, Maverick and VFPv2, and
// its rows leave some should-be fields free; capstone follows later
// architectures and checks those fields. Every word on which the two differ
// must fall under one of the reasons listed here; any other is a fault of the
// table.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "dumper/disasm/arm.h"
#include "dumper/disasm/arm_tables.h"

#ifdef HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

namespace binspy::disasm {
namespace {

#ifdef HAVE_CAPSTONE

constexpr std::uint32_t field(std::uint32_t w, unsigned from, unsigned to) {
    return (w >> from) & ((1u << (to - from + 1)) - 1);
}
constexpr bool bit(std::uint32_t w, unsigned n) { return (w >> n) & 1; }
bool in(std::size_t row, std::size_t first, std::size_t last) { return row >= first && row <= last; }
bool unconditional_row(std::size_t row) {
    return (arm::kRows[row].mask >> 28) == 0xF && (arm::kRows[row].value >> 28) == 0xF;
}
bool undefined_row(std::size_t row) { return row == arm::kRowUndefinedMedia || row == arm::kRowUndefined; }

// Row numbers of the table the reasons name.
constexpr std::size_t kRowCps = 13, kRowFmrrs = 275, kRowFmsrr = 287, kRowFmrxOther = 283, kRowFmxrOther = 295, kRowSetend = 108, kRowPld = 137, kRowLdc2 = 191, kRowStc2 = 192, kRowLdrd = 196,
                      kRowStrd = 197, kRowStrh = 218, kRowLdrh = 219, kRowFirstDataProcessing = 220,
                      kRowLastDataProcessing = 237, kRowStm = 243, kRowLdm = 244, kRowFcmpzd = 253,
                      kRowFcmpzs = 254, kRowMcrr = 404, kRowLdc = 410;

struct Reason {
    const char* name;
    const char* why;
    bool we_decode;  // true: the table decodes the word and capstone refuses it
    bool (*applies)(std::uint32_t word, std::size_t row);
};

const Reason kReasons[] = {
    {"never condition", "condition 1111 on a conditional row reads as the never condition with an empty text "
                        "(FFFFFFFF is swi); later architectures give that space to other instructions",
     true, [](std::uint32_t w, std::size_t row) { return (w >> 28) == 0xF && !unconditional_row(row); }},
    {"never condition, undefined", "condition 1111 on the undefined media row; later architectures decode "
                                   "that space as unconditional instructions",
     false, [](std::uint32_t w, std::size_t row) { return (w >> 28) == 0xF && undefined_row(row); }},
    {"v5 coprocessor 10 and 11", "the unconditional v5 coprocessor rows take every coprocessor number; later "
                                 "architectures keep 10 and 11 for VFP and SIMD, where these forms do not exist",
     true, [](std::uint32_t w, std::size_t row) {
         // Bits 9-11 equal to 5 is binary 101, which selects coprocessor numbers 10 (1010) and 11
         // (1011) in bits 8-11; the condition 1111 check keeps the reason to the unconditional
         // space.
         return (w >> 28) == 0xF && (in(row, 7, 8) || in(row, kRowLdc2, 195)) && field(w, 9, 11) == 5;
     }},
    {"iWMMXt", "iWMMXt instructions (coprocessors 0 and 1) are not decoded by the reference", true,
     [](std::uint32_t, std::size_t row) { return in(row, 138, 186); }},
    {"Maverick", "Maverick instructions (coprocessors 4 to 6) are not decoded by the reference", true,
     [](std::uint32_t, std::size_t row) { return in(row, 320, 403); }},
    {"pld fields", "the pld row leaves bit 24 (post-indexed) and bit 4 free", true,
     [](std::uint32_t, std::size_t row) { return row == kRowPld; }},
    {"multiply space as data processing", "words of the multiply and extra load/store space (bits 4 and 7 "
                                          "set) that none of its rows claims fall to the data-processing rows",
     true, [](std::uint32_t w, std::size_t row) {
         // Bits 25-27 clear with bits 4 and 7 both set is the multiply and extra load/store space;
         // only a data-processing row that caught such a word counts here.
         return in(row, kRowFirstDataProcessing, kRowLastDataProcessing) && field(w, 25, 27) == 0 && bit(w, 4) &&
                bit(w, 7);
     }},
    {"compare with S clear", "the compare rows take words with S clear (the miscellaneous space) that no "
                             "status-register, branch-exchange, clz, bkpt or saturating row claims",
     true, [](std::uint32_t w, std::size_t row) {
         // Opcode bits 23-24 equal to 10 is the compare group; with S (bit 20) clear it lies in
         // the miscellaneous space.
         return in(row, kRowFirstDataProcessing, kRowLastDataProcessing) && field(w, 23, 24) == 2 && !bit(w, 20);
     }},
    {"compare destination", "the compare rows print a destination of 1111 as the p suffix and ignore any "
                            "other; the field should be zero",
     true, [](std::uint32_t w, std::size_t row) {
         // For the compare group, bits 12-15 are the unused destination; any non-zero value, 1111
         // included, falls under this reason.
         return in(row, kRowFirstDataProcessing, kRowLastDataProcessing) && field(w, 23, 24) == 2 &&
                field(w, 12, 15) != 0;
     }},
    {"move first operand", "mov and mvn ignore bits 16-19, which should be zero", true,
     [](std::uint32_t w, std::size_t row) {
         // OR-ing 2 into opcode bits 21-24 maps both 13 (1101) and 15 (1111) to 15, while 12 and
         // 14 become 14, so only mov and mvn pass.
         return in(row, kRowFirstDataProcessing, kRowLastDataProcessing) && (field(w, 21, 24) | 2) == 15 &&
                field(w, 16, 19) != 0;
     }},
    {"multiply space as byte transfer", "multiply and swap space words (bits 5-6 clear) that no multiply or "
                                        "swap row claims fall to the halfword rows and print as b",
     true, [](std::uint32_t w, std::size_t row) {
         // Bits 5-6 both clear is the multiply and swap space, not a halfword transfer; any other
         // value of those bits is a real halfword form.
         return (row == kRowStrh || row == kRowLdrh) && field(w, 5, 6) == 0;
     }},
    {"mode 3 register offset", "the halfword and doubleword rows ignore bits 8-11 of a register offset, "
                               "which should be zero",
     true, [](std::uint32_t w, std::size_t row) {
         // Bit 22 clear selects the register-offset form, where bits 8-11 are unused.
         return (row == kRowLdrd || row == kRowStrd || row == kRowStrh || row == kRowLdrh) && !bit(w, 22) &&
                field(w, 8, 11) != 0;
     }},
    {"doubleword register pair", "ldrd and strd need an even first register below lr; the rows take any",
     true, [](std::uint32_t w, std::size_t row) {
         // Bit 12 set means an odd first register, for example r3; field 14 is lr, which is even
         // but still refused.
         return (row == kRowLdrd || row == kRowStrd) && (bit(w, 12) || field(w, 12, 15) == 14);
     }},
    {"mode 3 post-indexed write-back", "post-indexed halfword and doubleword words with W set (the "
                                       "unprivileged forms of later architectures) print with !",
     true, [](std::uint32_t w, std::size_t row) {
         // Bit 24 clear is post-indexing and bit 21 is W; the rows print W as !.
         return (row == kRowLdrd || row == kRowStrd || row == kRowStrh || row == kRowLdrh) && !bit(w, 24) &&
                bit(w, 21);
     }},
    {"coprocessor transfer without indexing", "P, U and W clear is no coprocessor transfer; the ldc and stc "
                                              "rows take it",
     true, [](std::uint32_t w, std::size_t row) {
         // P is bit 24, U bit 23 and W bit 21; the four rows are the two unconditional ones plus
         // kRowLdc and the row just before it.
         return (row == kRowLdc2 || row == kRowStc2 || row == kRowLdc || row == kRowLdc - 1) && !bit(w, 24) &&
                !bit(w, 23) && !bit(w, 21);
     }},
    {"generic coprocessor 10 and 11", "coprocessor 10 and 11 words that no VFPv2 row claims (VFPv3 and SIMD "
                                      "forms, or fields VFPv2 leaves undefined) fall to the generic rows",
     true, [](std::uint32_t w, std::size_t row) { return in(row, kRowMcrr, kRowLdc) && field(w, 9, 11) == 5; }},
    {"compare with zero fields", "fcmpz rows leave the unused second-operand field free", true,
     [](std::uint32_t w, std::size_t row) {
         // A non-zero bits 0-3 or a set bit 5 means the free second-operand field holds something.
         return (row == kRowFcmpzd || row == kRowFcmpzs) && (field(w, 0, 3) != 0 || bit(w, 5));
     }},
    {"setend fields", "the setend row leaves bits 0-8 free; they should be zero", true,
     [](std::uint32_t w, std::size_t row) { return row == kRowSetend && field(w, 0, 8) != 0; }},
    {"cps fields", "the cps row leaves the imod field (bits 18-19) and the a, i, f bits free, so reserved "
                   "imod values and a cps that changes nothing decode",
     true, [](std::uint32_t, std::size_t row) { return row == kRowCps; }},
    {"register pair past s31", "fmrrs and fmsrr with the first register s31 print the pair as {s31, s32}; "
                               "there is no s32",
     true, [](std::uint32_t w, std::size_t row) {
         // The single-precision register number is bits 0-3 times two plus bit 5, so field 15 with
         // bit 5 set gives 31.
         return (row == kRowFmrrs || row == kRowFmsrr) && field(w, 0, 3) * 2 + bit(w, 5) == 31;
     }},
    {"other VFP system registers", "fmrx and fmxr with a system register other than fpsid, fpscr, fpexc, "
                                   "fpinst and fpinst2 print it as implementation defined",
     true, [](std::uint32_t, std::size_t row) { return row == kRowFmrxOther || row == kRowFmxrOther; }},
    {"empty register list", "a load or store multiple without registers has no defined effect; the rows "
                            "print it as {}",
     true, [](std::uint32_t w, std::size_t row) { return (row == kRowStm || row == kRowLdm) && field(w, 0, 15) == 0; }},
    {"v6T2 and later", "bfc, bfi, sbfx, ubfx, rbit, udf, sdiv and udiv come after the covered "
                       "architectures; the media space has no rows for them",
     false, [](std::uint32_t w, std::size_t row) {
         // Only words the table sent to an undefined row can match; every mask leaves bits 28-31
         // out, so the condition field never decides the match.
         return undefined_row(row) &&
                ((w & 0x0FE00070) == 0x07C00010 || (w & 0x0FE00070) == 0x07A00050 ||
                 (w & 0x0FE00070) == 0x07E00050 || (w & 0x0FF000F0) == 0x07F000F0 ||
                 (w & 0x0FFF0FF0) == 0x06FF0F30 || (w & 0x0FD0F0F0) == 0x0710F010);
     }},
    {"media should-be-one fields", "the parallel add and subtract, sel, rev and 16-bit saturation rows "
                                   "demand bits 8-11 all ones; capstone accepts any value",
     false, [](std::uint32_t w, std::size_t row) {
         // With bits 8-11 all ones the table's own rows would claim the word, so the difference
         // cannot come from this field.
         if (!undefined_row(row) || field(w, 8, 11) == 15) return false;
         // Taking bits 20-22 modulo 4 keeps only bits 20-21: a field of 4 gives 0 and is excluded,
         // while 5 gives 1 and passes.
         return ((w & 0x0F800010) == 0x06000010 && field(w, 20, 22) % 4 != 0) ||
                (w & 0x0FF000F0) == 0x068000B0 || (w & 0x0FB00070) == 0x06B00030 ||
                (w & 0x0FB000F0) == 0x06A00030;
     }},
    {"extend should-be-zero fields", "the extend rows demand bits 8-9 clear; capstone accepts any value", false,
     [](std::uint32_t w, std::size_t row) {
         // Bits 8-9 are the field the extend rows demand clear; a word with them clear would reach
         // those rows instead.
         return undefined_row(row) && field(w, 8, 9) != 0 && (w & 0x0F8000F0) == 0x06800070;
     }},
};

// Draws a million pseudo-random words and checks that the table and capstone agree on validity,
// unless a reason in kReasons explains the difference; a word counts as ours when arm_row_of picks
// a row other than the two undefined ones.
TEST(ArmCapstoneDiff, EveryValidityDifferenceHasAReason) {
    csh handle;
    // ASSERT returns from the test at once, so a failed open never reaches cs_malloc or the loop.
    ASSERT_EQ(cs_open(CS_ARCH_ARM, CS_MODE_ARM, &handle), CS_ERR_OK);
    // A single instruction buffer is reused by every cs_disasm_iter call and freed after the loop
    // with a count of 1.
    cs_insn* insn = cs_malloc(handle);
    std::map<std::string, int> used;
    int unexplained = 0, agreed = 0;
    // A fixed non-zero seed makes every run draw the same words; this xorshift never reaches zero
    // from a non-zero state.
    std::uint32_t x = 0x2545F491;
    constexpr int kWords = 1000000;
    for (int i = 0; i < kWords; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Each word is the state after one 13, 17, 5 xorshift step.
        const std::uint32_t word = x;
        const std::size_t row = arm_row_of(word);
        const bool ours = !undefined_row(row);
        // The bytes are laid out least significant first, the order capstone reads in its default
        // little-endian ARM mode.
        const std::uint8_t bytes[4] = {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                                       std::uint8_t(word >> 24)};
        // cs_disasm_iter moves code, size and address forward, so they are set up again inside the
        // loop for every word.
        const std::uint8_t* code = bytes;
        std::size_t size = 4;
        std::uint64_t address = 0x1000;
        // Returns true only when capstone decodes the four bytes as one instruction; insn holds
        // its text only in that case.
        const bool theirs = cs_disasm_iter(handle, &code, &size, &address, insn);
        if (ours == theirs) {
            ++agreed;
            continue;
        }
        const Reason* reason = nullptr;
        for (const Reason& r : kReasons)
            if (r.we_decode == ours && r.applies(word, row)) {
                reason = &r;
                break;
            }
        if (reason) {
            ++used[reason->name];
            continue;
        }
        // Every unexplained word is counted, but only the first 20 are reported, which keeps the
        // output bounded.
        if (++unexplained <= 20) {
            char text[1024];
            arm_decode_one(0x1000, word, text, sizeof text);
            // The instruction buffer is only read when capstone accepted the word; otherwise the
            // report says invalid.
            ADD_FAILURE() << std::hex << word << std::dec << " row " << row << ": ours \"" << text
                          << "\", capstone " << (theirs ? std::string(insn->mnemonic) + " " + insn->op_str : "invalid");
        }
    }
    cs_free(insn, 1);
    cs_close(&handle);
    // Explained differences never fail the test; they only add to the per-reason counts printed
    // below, sorted by name.
    EXPECT_EQ(unexplained, 0);
    for (const auto& [name, count] : used) std::printf("  %-40s %d\n", name.c_str(), count);
    std::printf("  agreed on %d of %d words\n", agreed, kWords);
}

#else

// Without capstone the test still exists under the same name and reports itself as skipped.
TEST(ArmCapstoneDiff, EveryValidityDifferenceHasAReason) { GTEST_SKIP() << "capstone is not installed"; }

#endif

}  // namespace
}  // namespace binspy::disasm
