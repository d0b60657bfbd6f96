// Differential of the Thumb-2 decoder against capstone (Thumb mode): over
// many random 16-bit halfwords and 32-bit halfword pairs, the instruction
// length wherever both decode, and which encodings decode at all. The table
// follows the architecture's reference manual for Armv7-A with VFPv4 and
// Advanced SIMD; capstone follows its own reading of the same manual. Every
// encoding on which the two differ must fall under one of the reasons listed
// here; any other is a fault of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>

#include "dumper/disasm/thumb.h"

#ifdef HAVE_CAPSTONE
#include <capstone/capstone.h>
#endif

namespace binspy::disasm {
namespace {

#ifdef HAVE_CAPSTONE

constexpr std::uint32_t field(std::uint32_t w, unsigned from, unsigned width) {
    return (w >> from) & ((1u << width) - 1);
}
constexpr bool bit(std::uint32_t w, unsigned n) { return (w >> n) & 1; }

struct Reason {
    const char* name;
    const char* why;
    bool we_decode;  // true: the table decodes the encoding and capstone refuses it
    bool (*applies)(std::uint32_t word, bool wide);
};

bool in_list(std::uint32_t w, unsigned r) { return bit(w, r); }
unsigned count_bits(std::uint32_t v) {
    unsigned n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}
// A load or store multiple whose register list the architecture makes
// unpredictable: empty, one register (32-bit forms), sp or pc stored, sp
// loaded, pc and lr both loaded, or the written-back base in the list.
bool unpredictable_list(std::uint32_t w, bool wide) {
    if (!wide) {
        const std::uint32_t hw = w & 0xFFFF;
        if ((hw & 0xF000) == 0xC000 || (hw & 0xF600) == 0xB400) return (hw & 0x1FF) == 0 || (hw & 0xFF) == 0;
        return false;
    }
    if ((w & 0xFE400000) != 0xE8000000 || !bit(w, 23) == !bit(w, 24)) return false;
    const std::uint32_t list = w & 0xFFFF;
    const bool load = bit(w, 20);
    if (count_bits(list) < 2 || in_list(w, 13)) return true;
    if (!load && in_list(w, 15)) return true;
    if (load && in_list(w, 14) && in_list(w, 15)) return true;
    return bit(w, 21) && in_list(w, field(w, 16, 4));
}

const Reason kReasons[] = {
    {"unpredictable register lists", "load and store multiple with lists the architecture leaves unpredictable "
                                     "(empty, one register, sp or pc stored, pc and lr loaded, base written "
                                     "back and listed) print as they are written",
     true, unpredictable_list},
    {"should-be-zero bits", "unpredictable encodings (should-be-zero bits set, pc as an operand) decode as "
                            "the instruction: bx and blx bits 0-2 and blx pc, bit 10 of the first and bits 4-5 "
                            "of the second halfword of the saturate and bitfield forms, pc in them, "
                            "bit 21 of the literal pld",
     true, [](std::uint32_t w, bool wide) {
         if (!wide) return (w & 0xFF00) == 0x4700 && ((w & 7) != 0 || field(w, 3, 4) == 15);
         if ((w & 0xFF7FF000) == 0xF83FF000) return true;  // pld literal with bit 21 set
         if ((w & 0xFB108000) != 0xF3000000) return false;
         // The 16-bit saturations: bits 4-5 should be zero; pc as operand.
         const bool sat16 = (w & 0xFBF070C0) == 0xF3200000 || (w & 0xFBF070C0) == 0xF3A00000;
         return bit(w, 26) || bit(w, 5) || (sat16 && (w & 0x30)) || field(w, 8, 4) == 15 ||
                field(w, 16, 4) == 15;
     }},
    {"bitfield below its start", "bfi and bfc whose last bit lies below their first (unpredictable) print "
                                 "the width as the negative difference",
     true, [](std::uint32_t w, bool wide) {
         return wide && (w & 0xFBF08000) == 0xF3600000 &&
                field(w, 0, 5) < ((field(w, 12, 3) << 2) | field(w, 6, 2));
     }},
    {"FLDMX and FSTMX", "the deprecated transfers of an odd word count (fldmiax, fstmdbx, ...) are not "
                        "decoded by the reference",
     true, [](std::uint32_t w, bool wide) { return wide && (w & 0xFE000F01) == 0xEC000B01; }},
    {"register list past d31 or s31", "structure loads and stores and register pairs that run past the last "
                                      "register, or take pc as base, are unpredictable; the table prints them",
     true, [](std::uint32_t w, bool wide) {
         if (!wide) return false;
         if ((w & 0xFF100000) == 0xF9000000 && field(w, 16, 4) == 15) return true;
         char text[256];
         ThumbItState it;
         thumb_decode_halfwords(0x1000, std::uint16_t(w >> 16), std::uint16_t(w), text, sizeof text, it);
         return std::regex_search(text, std::regex("[ds]3[2-9]|[ds][4-9][0-9]"));
     }},
    {"other VFP system registers", "vmrs and vmsr of a system register the architecture does not name print "
                                   "it as cN; the reference refuses them",
     true, [](std::uint32_t w, bool wide) {
         const std::uint32_t reg = field(w, 16, 4);
         return wide && (w & 0xFFE00FFF) == 0xEEE00A10 && reg != 0 && reg != 1 && (reg < 6 || reg > 10);
     }},
    {"vmsr and vmrs should-be-zero bits", "vmsr and vmrs with their should-be-zero bits set are refused by "
                                          "the table; the reference decodes some of them",
     false, [](std::uint32_t w, bool wide) { return wide && (w & 0xFFE00F10) == 0xEEE00A10; }},
    {"second coprocessor forms of 10 and 11", "ldc2, stc2 and their long forms with coprocessor 10 or 11 are "
                                              "undefined in Armv7 (that space belongs to VFP and Advanced "
                                              "SIMD); the reference decodes them",
     false, [](std::uint32_t w, bool wide) { return wide && (w & 0xFE000E00) == 0xFC000A00; }},
    {"Armv8 floating point", "vsel, vmaxnm, vminnm, vrint, vcvta/n/p/m and the double-precision half "
                             "conversions come after Armv7; the table leaves them unallocated",
     false, [](std::uint32_t w, bool wide) {
         return wide && ((w & 0xFF800E10) == 0xFE000A00 || (w & 0xFFB00E10) == 0xFE800A00 ||
                         (w & 0xFFB80E10) == 0xFEB80A00 || (w & 0xFFBE0E50) == 0xEEB60A40 ||
                         (w & 0xFFBE0F50) == 0xEEB20B40);
     }},
    {"banked registers", "msr and mrs of banked registers (virtualization extensions) are not covered", false,
     [](std::uint32_t w, bool wide) { return wide && (w & 0xFFE0D020) == 0xF3808020 || (w & 0xFFE0D020) == 0xF3E08020; }},
    {"ldrsh to pc", "ldrsh with pc as target: the hint forms are unallocated and the others unpredictable; "
                    "the table refuses them all",
     false, [](std::uint32_t w, bool wide) { return wide && (w & 0xFF70F000) == 0xF930F000; }},
};

struct Stats {
    std::map<std::string, int> used;
    int unexplained = 0, agreed = 0, length_mismatch = 0;
};

void compare(csh handle, cs_insn* insn, std::uint32_t word, bool wide, Stats& stats) {
    const std::uint16_t hw1 = wide ? std::uint16_t(word >> 16) : std::uint16_t(word);
    const std::uint16_t hw2 = wide ? std::uint16_t(word) : 0;
    const bool ours = wide ? thumb_row32_defined(thumb_row32_of(word)) : thumb_row16_defined(thumb_row16_of(hw1));
    const std::uint8_t bytes[4] = {std::uint8_t(hw1), std::uint8_t(hw1 >> 8), std::uint8_t(hw2),
                                   std::uint8_t(hw2 >> 8)};
    const std::uint8_t* code = bytes;
    std::size_t size = wide ? 4 : 2;
    std::uint64_t address = 0x1000;
    const bool theirs = cs_disasm_iter(handle, &code, &size, &address, insn);
    if (ours && theirs) {
        if (insn->size != (wide ? 4 : 2)) {
            if (++stats.length_mismatch <= 10)
                ADD_FAILURE() << std::hex << word << ": capstone length " << std::dec << insn->size;
        }
    }
    if (ours == theirs) {
        ++stats.agreed;
        return;
    }
    for (const Reason& r : kReasons)
        if (r.we_decode == ours && r.applies(word, wide)) {
            ++stats.used[r.name];
            return;
        }
    if (++stats.unexplained <= 40) {
        char text[256];
        ThumbItState it;
        thumb_decode_halfwords(0x1000, hw1, hw2, text, sizeof text, it);
        char hex[16];
        std::snprintf(hex, sizeof hex, wide ? "%04X %04X" : "%04X", hw1, hw2);
        ADD_FAILURE() << hex << ": ours \"" << text << "\", capstone "
                      << (theirs ? std::string(insn->mnemonic) + " " + insn->op_str : "invalid");
    }
}

TEST(ThumbCapstoneDiff, EveryValidityDifferenceHasAReason) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_ARM, CS_MODE_THUMB, &handle), CS_ERR_OK);
    cs_insn* insn = cs_malloc(handle);
    Stats stats;
    // Every 16-bit halfword.
    for (std::uint32_t hw = 0; hw < 0x10000; ++hw)
        if (!thumb_is_wide(std::uint16_t(hw))) compare(handle, insn, hw, false, stats);
    // Random 32-bit encodings (first halfwords of the 32-bit space only).
    std::uint32_t x = 0x2545F491;
    constexpr int kWords = 600000;
    for (int i = 0; i < kWords; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::uint32_t word = x | 0xE0000000u;
        if (!thumb_is_wide(std::uint16_t(word >> 16))) continue;
        compare(handle, insn, word, true, stats);
    }
    cs_free(insn, 1);
    cs_close(&handle);
    EXPECT_EQ(stats.unexplained, 0);
    EXPECT_EQ(stats.length_mismatch, 0);
    for (const auto& [name, count] : stats.used) std::printf("  %-40s %d\n", name.c_str(), count);
    std::printf("  agreed on %d encodings\n", stats.agreed);
}

#else

TEST(ThumbCapstoneDiff, EveryValidityDifferenceHasAReason) { GTEST_SKIP() << "capstone is not installed"; }

#endif

}  // namespace
}  // namespace binspy::disasm
