// Differential of the A64 decoder against capstone (ARM64 mode): over many
// 32-bit words, which decode as an instruction and which as undefined, and
// the mnemonic of those both decode. Capstone 4 follows Armv8.0 and early
// 8.1 with its own alias choices; every word on which the two differ must
// fall under one of the reasons listed here, any other is a fault of the
// table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "dumper/disasm/arm64.h"
#include "dumper/disasm/arm64_tables.h"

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

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }
bool is_one_of(const std::string& s, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

// The text of a decoded word split into mnemonic and operands.
struct Text {
    std::string mnemonic, operands;
};
Text split(const std::string& t) {
    const std::size_t blank = t.find(' ');
    if (blank == std::string::npos) return {t, ""};
    std::size_t op = blank;
    while (op < t.size() && t[op] == ' ') ++op;
    return {t.substr(0, blank), t.substr(op)};
}

// Mnemonics of the extensions after Armv8.0 that capstone 4 does not know:
// the LSE atomics, RDM, RCpc, pointer authentication, complex numbers, the
// 8.2 crypto and FHM, flag manipulation, frint32/64, memory tagging, and
// the 8.2 bfc alias and udf.
bool later_mnemonic(const std::string& m) {
    static const char* const prefixes[] = {"cas", "ldadd", "ldclr", "ldeor", "ldset", "ldsmax", "ldsmin", "ldumax",
                                           "ldumin", "swp", "stadd", "stclr", "steor", "stset", "stsmax", "stsmin",
                                           "stumax", "stumin", "ldapr", "ldapur", "stlur", "pac", "aut", "xpac",
                                           "braa", "brab", "blraa", "blrab", "retaa", "retab", "eretaa", "eretab",
                                           "ldraa", "ldrab", "fcmla", "fcadd", "sqrdmlah", "sqrdmlsh", "sdot", "udot",
                                           "sha512", "rax1", "eor3", "bcax", "xar", "sm3", "sm4", "fmlal", "fmlsl",
                                           "rmif", "setf", "cfinv", "frint32", "frint64", "fjcvtzs", "irg", "gmi",
                                           "subp", "cmpp", "addg", "subg", "stg", "stzg", "st2g", "stz2g", "ldg",
                                           "stgp", "ldgm", "stgm", "stzgm", "udf", "bfc", "ldlar", "stllr"};
    for (const char* p : prefixes)
        if (starts(m, p)) return true;
    return false;
}

// Half-precision operands (8.2): h registers or .4h/.8h/.2h arrangements of a
// floating-point instruction.
bool half_precision(const Text& t) {
    const bool fp = t.mnemonic[0] == 'f' || starts(t.mnemonic, "scvtf") || starts(t.mnemonic, "ucvtf");
    return fp && (t.operands.find(".4h") != std::string::npos || t.operands.find(".8h") != std::string::npos ||
                  t.operands.find(".2h") != std::string::npos || t.operands.find(".h[") != std::string::npos ||
                  t.operands[0] == 'h' || t.operands.find(", h") != std::string::npos);
}

// Loads and stores whose registers overlap where the manual calls the result
// unpredictable: capstone refuses them, the listing shows them.
bool unpredictable_overlap(std::uint32_t w) {
    const std::uint32_t rt = field(w, 0, 4), rn = field(w, 5, 9), rt2 = field(w, 10, 14);
    // Single register with write-back (post- and pre-index), and the
    // unprivileged forms, which capstone refuses alike.
    if ((w & 0x3B200000) == 0x38000000 && field(w, 10, 11) != 0 && rt == rn && rn != 31) return true;
    // Pairs: a load of one register twice, or write-back into a transferred one.
    if ((w & 0x3A000000) == 0x28000000) {
        const bool load = bit(w, 22), writeback = bit(w, 23);
        if (load && rt == rt2) return true;
        if (writeback && rn != 31 && (rt == rn || rt2 == rn)) return true;
    }
    // Exclusive pairs loading one register twice.
    if ((w & 0x3FA00000) == 0x08200000 && bit(w, 22) && rt == rt2) return true;
    return false;
}

struct Reason {
    const char* name;
    const char* why;
    bool applies(std::uint32_t word, bool ours, const Text& mine, const std::string& theirs) const {
        return test(word, ours, mine, theirs);
    }
    bool (*test)(std::uint32_t word, bool ours, const Text& mine, const std::string& theirs);
};

const Reason kReasons[] = {
    {"later extension", "instructions of Armv8.1 to 8.5 that capstone 4 does not know",
     [](std::uint32_t, bool ours, const Text& t, const std::string&) { return ours && later_mnemonic(t.mnemonic); }},
    {"half precision", "the 8.2 half-precision forms of floating-point instructions",
     [](std::uint32_t, bool ours, const Text& t, const std::string&) { return ours && half_precision(t); }},
    {"unpredictable overlap", "loads and stores whose registers overlap with write-back or as a loaded pair are "
                              "constrained unpredictable; the listing shows them as encoded",
     [](std::uint32_t w, bool ours, const Text&, const std::string&) { return ours && unpredictable_overlap(w); }},
    {"ignored element bits", "dup, smov, umov and ins ignore the imm5 and imm4 bits beyond the element; capstone "
                             "refuses words where they are set",
     [](std::uint32_t w, bool ours, const Text& t, const std::string&) {
         return ours && (w & 0x9FE08400) == 0x0E000400 &&
                is_one_of(t.mnemonic, {"dup", "mov", "smov", "umov"});
     }},
    {"system space with op0 0", "words of the system space with op0 0 that are no hint, barrier or PSTATE access "
                                "are unallocated; capstone prints them as system register moves",
     [](std::uint32_t w, bool ours, const Text&, const std::string& theirs) {
         return !ours && (w & 0xFFD80000) == 0xD5000000 && (starts(theirs, "msr") || starts(theirs, "mrs") ||
                                                            starts(theirs, "sys"));
     }},
    {"mov aliases", "the manual prefers mov for movz, movn, a bitmask orr, umov of s and d elements and ins; "
                    "capstone 4 prints the base instruction",
     [](std::uint32_t, bool ours, const Text& t, const std::string& theirs) {
         return ours && t.mnemonic == "mov" &&
                is_one_of(theirs, {"movz", "movn", "orr", "ins", "umov"});
     }},
    {"extend-long aliases", "sshll and ushll by 0 print as sxtl and uxtl, the manual's preferred form",
     [](std::uint32_t, bool ours, const Text& t, const std::string& theirs) {
         return ours && is_one_of(t.mnemonic, {"sxtl", "sxtl2", "uxtl", "uxtl2"}) &&
                is_one_of(theirs, {"sshll", "sshll2", "ushll", "ushll2"});
     }},
    {"condition al and nv", "cinc, cinv and cneg (and cset, csetm) need a condition below 1110; capstone uses "
                            "them for al and nv too",
     [](std::uint32_t w, bool ours, const Text& t, const std::string& theirs) {
         return ours && field(w, 13, 15) == 7 && is_one_of(t.mnemonic, {"csinc", "csinv", "csneg"}) &&
                is_one_of(theirs, {"cinc", "cinv", "cneg", "cset", "csetm"});
     }},
};

TEST(Arm64CapstoneDiff, EveryDifferenceHasAReason) {
    csh handle;
    ASSERT_EQ(cs_open(CS_ARCH_ARM64, CS_MODE_ARM, &handle), CS_ERR_OK);
    cs_insn* insn = cs_malloc(handle);
    std::map<std::string, int> used;
    int unexplained = 0, agreed = 0;
    std::uint32_t x = 0x2545F491;
    constexpr int kWords = 1000000;
    for (int i = 0; i < kWords; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const std::uint32_t word = x;
        char text[256];
        arm64_decode_one(0x1000, word, text, sizeof text);
        const bool ours = arm64_row_of(word) != arm64::kRowUndefined;
        const std::uint8_t bytes[4] = {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                                       std::uint8_t(word >> 24)};
        const std::uint8_t* code = bytes;
        std::size_t size = 4;
        std::uint64_t address = 0x1000;
        const bool valid = cs_disasm_iter(handle, &code, &size, &address, insn);
        const std::string theirs = valid ? insn->mnemonic : "";
        const Text mine = split(text);
        if (ours == valid && (!ours || mine.mnemonic == theirs)) {
            ++agreed;
            continue;
        }
        const Reason* reason = nullptr;
        for (const Reason& r : kReasons)
            if (r.applies(word, ours, mine, theirs)) {
                reason = &r;
                break;
            }
        if (reason) {
            ++used[reason->name];
            continue;
        }
        if (++unexplained <= 20)
            ADD_FAILURE() << std::hex << word << std::dec << ": ours \"" << text << "\", capstone "
                          << (valid ? theirs + " " + insn->op_str : "invalid");
    }
    cs_free(insn, 1);
    cs_close(&handle);
    EXPECT_EQ(unexplained, 0);
    for (const auto& [name, count] : used) std::printf("  %-40s %d\n", name.c_str(), count);
    std::printf("  agreed on %d of %d words\n", agreed, kWords);
}

#else

TEST(Arm64CapstoneDiff, EveryDifferenceHasAReason) { GTEST_SKIP() << "capstone is not installed"; }

#endif

}  // namespace
}  // namespace binspy::disasm
