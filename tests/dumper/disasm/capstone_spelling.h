// The shared half of the x86 and x64 differentials against capstone: the
// sweep of prefixes x opcodes x ModRM forms x reg fields x fillers they both
// generate, and one spelling for both sides' text (blanks
// and "<size> ptr " dropped, every number as "#" and its value in
// hexadecimal, displacements as "+" and the value modulo 2^32, a leading "+"
// in brackets and on an immediate folded in).
#pragma once
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace binspy::disasm::capstone_spelling {

inline std::string hex(const std::vector<std::uint8_t>& b, std::size_t n) {
    std::string s;
    char t[4];
    for (std::size_t i = 0; i < n && i < b.size(); ++i) {
        std::snprintf(t, sizeof t, "%02X ", b[i]);
        s += t;
    }
    return s;
}

// A ModRM form: mod and rm, then the SIB byte and displacement.
struct Form {
    std::uint8_t mod, rm;
    std::vector<std::uint8_t> tail;
};

// Prefixes, REX and escape bytes before the opcode; two_byte: an escaped table.
struct Variant {
    const char* name;
    std::vector<std::uint8_t> lead;
    bool two_byte;
};

// Immediates and whatever follows the instruction: small positive values,
// and negative ones for the text tests.
inline const std::vector<std::uint8_t> kPositiveFiller = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                                          0x77, 0x12, 0x34, 0x56, 0x78, 0x12};
inline const std::vector<std::uint8_t> kNegativeFiller = {0x80, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF,
                                                          0xFF, 0x9F, 0x34, 0x56, 0x78, 0x12};

// Calls visit(variant, opcode, form, reg, bytes) for every variant x opcode x
// form x reg x filler; the visitor skips what it does not compare.
template <class Visit>
void for_each_encoding(const std::vector<Variant>& variants, const std::vector<Form>& forms,
                       const std::vector<std::vector<std::uint8_t>>& fillers, Visit&& visit) {
    std::vector<std::uint8_t> b;
    for (const Variant& v : variants)
        for (int op = 0; op < 256; ++op)
            for (const Form& f : forms)
                for (unsigned reg = 0; reg < 8; ++reg)
                    for (const auto& filler : fillers) {
                        b = v.lead;
                        b.push_back(std::uint8_t(op));
                        b.push_back(std::uint8_t(f.mod << 6 | reg << 3 | f.rm));
                        b.insert(b.end(), f.tail.begin(), f.tail.end());
                        b.insert(b.end(), filler.begin(), filler.end());
                        visit(v, op, f, reg, b);
                    }
}

// True the first time the decoded bytes (the first `length` of b) are seen:
// many forms and fillers decode to one instruction.
inline bool first_time(std::set<std::vector<std::uint8_t>>& seen, const std::vector<std::uint8_t>& b,
                       std::size_t length) {
    return seen.insert(std::vector<std::uint8_t>(b.begin(), b.begin() + length)).second;
}

struct Spelled {
    std::string mnemonic;
    std::vector<std::string> operands;
};

// Two spelled operands agree character by character, except that numbers
// ("#" and hex digits) agree when same_number says so.
template <class SameNumber>
bool same_operand(const std::string& a, const std::string& b, SameNumber same_number) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == '#' && b[j] == '#') {
            std::size_t ie = i + 1, je = j + 1;
            while (ie < a.size() && std::isxdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isxdigit(static_cast<unsigned char>(b[je]))) ++je;
            if (!same_number(std::stoull(a.substr(i + 1, ie - i - 1), nullptr, 16),
                             std::stoull(b.substr(j + 1, je - j - 1), nullptr, 16)))
                return false;
            i = ie;
            j = je;
        } else if (a[i++] != b[j++]) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

template <class SameNumber>
bool same_text(const Spelled& mine, const Spelled& theirs, SameNumber same_number) {
    if (mine.mnemonic != theirs.mnemonic || mine.operands.size() != theirs.operands.size()) return false;
    for (std::size_t i = 0; i < mine.operands.size(); ++i)
        if (!same_operand(mine.operands[i], theirs.operands[i], same_number)) return false;
    return true;
}

inline bool is_hex_upper(char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'); }
inline bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '(' || c == ')';
}

// mask: the bits of a number that count (32-bit code compares 32 of them).
inline std::string number_token(std::uint64_t v, std::uint64_t mask) {
    char t[24];
    std::snprintf(t, sizeof t, "#%llX", static_cast<unsigned long long>(v & mask));
    return t;
}

// Numbers of this decoder: runs of upper-case hexadecimal digits standing
// alone (register names are lower case: mm0, st(1), cr3 keep their digits).
inline std::string numbers_ours(const std::string& s, std::uint64_t mask) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (is_hex_upper(s[i]) && (i == 0 || !is_word_char(s[i - 1]))) {
            std::size_t j = i;
            while (j < s.size() && is_hex_upper(s[j])) ++j;
            if (j == s.size() || !is_word_char(s[j])) {
                out += number_token(std::stoull(s.substr(i, j - i), nullptr, 16), mask);
                i = j;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Numbers of capstone: "0x" hexadecimal, or decimal standing alone.
inline std::string numbers_capstone(const std::string& s, std::uint64_t mask) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (std::isdigit(static_cast<unsigned char>(s[i])) && (i == 0 || !is_word_char(s[i - 1]))) {
            std::size_t j = i;
            std::uint64_t v;
            if (s.compare(i, 2, "0x") == 0) {
                j = i + 2;
                while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
                v = std::stoull(s.substr(i + 2, j - i - 2), nullptr, 16);
            } else {
                while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
                v = std::stoull(s.substr(i, j - i));
            }
            if (j == s.size() || !is_word_char(s[j])) {
                out += number_token(v, mask);
                i = j;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// "+#v" and "-#v" become "+#" of the value modulo 2^32 (displacements and
// sign-extended bytes are 32-bit quantities on both sides); a "+" right after
// "[" or at the start of the operand goes.
inline std::string fold_signs(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if ((s[i] == '+' || s[i] == '-') && i + 1 < s.size() && s[i + 1] == '#') {
            std::size_t j = i + 2;
            while (j < s.size() && std::isxdigit(static_cast<unsigned char>(s[j]))) ++j;
            std::uint64_t v = std::stoull(s.substr(i + 2, j - i - 2), nullptr, 16);
            if (s[i] == '-') v = 0 - v;
            if (!out.empty() && out.back() != '[') out += '+';
            out += number_token(v, 0xFFFFFFFFu);
            i = j;
            continue;
        }
        if (s[i] == '+' && (out.empty() || out.back() == '[')) {
            ++i;
            continue;
        }
        out += s[i++];
    }
    return out;
}

// One operand of either side in the common spelling.
inline std::string spell_operand(std::string op, bool ours, std::uint64_t mask) {
    const std::size_t ptr = op.find(" ptr ");
    if (ptr != std::string::npos) op.erase(0, ptr + 5);
    else if (op.rfind("ptr ", 0) == 0) op.erase(0, 4);  // capstone's memory operand of no size
    std::string compact;
    for (char c : op)
        if (c != ' ') compact += c;
    std::string spelled = fold_signs(ours ? numbers_ours(compact, mask) : numbers_capstone(compact, mask));
    // A displacement of zero after a register: capstone leaves it out.
    for (std::size_t at; (at = spelled.find("+#0]")) != std::string::npos;) spelled.erase(at, 3);
    return spelled;
}

inline std::vector<std::string> split_operands(const std::string& s) {
    std::vector<std::string> out;
    if (s.find_first_not_of(' ') == std::string::npos) return out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next = s.find(',', at);
        out.push_back(s.substr(at, next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return out;
}

// This decoder's text: the mnemonic up to the first blank, then the
// operands; lower_case folds them to capstone's case.
inline Spelled spell_ours(const std::string& text, std::uint64_t mask, bool lower_case) {
    Spelled r;
    const std::size_t end = text.find(' ');
    r.mnemonic = text.substr(0, end);
    const std::size_t ops = end == std::string::npos ? end : text.find_first_not_of(' ', end);
    if (ops != std::string::npos)
        for (const std::string& op : split_operands(text.substr(ops))) {
            std::string k = spell_operand(op, true, mask);
            if (lower_case)
                for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.operands.push_back(k);
        }
    return r;
}

// The SSE4.1 blends name their implicit mask register here (as the
// processor manuals write them); capstone leaves it out.
inline Spelled without_implicit_mask(Spelled s) {
    if ((s.mnemonic == "pblendvb" || s.mnemonic == "blendvps" || s.mnemonic == "blendvpd") && !s.operands.empty() &&
        s.operands.back() == "xmm0")
        s.operands.pop_back();
    return s;
}

// capstone names the predicate of a compare with an immediate in the
// mnemonic (vcmpltps); here it stays the immediate (vcmpps ...,1).
inline Spelled with_compare_immediate(Spelled s) {
    static const char* const kPredicates[32] = {
        "eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord", "eq_uq", "nge", "ngt", "false", "neq_oq", "ge",
        "gt", "true", "eq_os", "lt_oq", "le_oq", "unord_s", "neq_us", "nlt_uq", "nle_uq", "ord_s", "eq_us",
        "nge_uq", "ngt_uq", "false_os", "neq_os", "ge_oq", "gt_oq", "true_us"};
    const std::string& m = s.mnemonic;
    const std::size_t cmp = m.rfind("cmp", 0) == 0 ? 0 : m.rfind("vcmp", 0) == 0 ? 1 : std::string::npos;
    if (cmp == std::string::npos || m.size() < cmp + 6) return s;
    const std::string suffix = m.substr(m.size() - 2);
    if (suffix != "ps" && suffix != "pd" && suffix != "ss" && suffix != "sd") return s;
    const std::string predicate = m.substr(cmp + 3, m.size() - cmp - 5);
    for (int i = 0; i < 32; ++i)
        if (predicate == kPredicates[i]) {
            s.mnemonic = m.substr(0, cmp + 3) + suffix;
            s.operands.push_back(number_token(unsigned(i), ~std::uint64_t(0)));
            break;
        }
    return s;
}

// Instructions of compiled code that capstone 4 reads otherwise, by design
// of this decoder; the reason, or null.
//  - opmask instructions and AVX-512 rows capstone 4 does not know (BW and
//    VL forms, kmovq): capstone has no instruction at all;
//  - EVEX.b in register form with L'L = 3 ({rz-sae}): capstone reads
//    {ru-sae} and one byte more;
//  - EVEX.W in 32-bit code (vmovdqu64, vextracti64x4): capstone reads W as 0
//    there; processors and GNU objdump do not.
inline const char* beyond_capstone(const std::uint8_t* b, std::size_t n, bool capstone_decoded, bool code32,
                                   const std::string& ours) {
    const bool evex = n >= 6 && b[0] == 0x62;
    if (!capstone_decoded && (evex || ours[0] == 'k')) return "AVX-512 row capstone 4 does not know";
    if (evex && (b[3] & 0x70) == 0x70 && (b[5] >> 6) == 3) return "{rz-sae}: capstone reads {ru-sae}";
    if (evex && code32 && (b[2] & 0x80)) return "EVEX.W in 32-bit code: capstone reads it as 0";
    return nullptr;
}

}  // namespace binspy::disasm::capstone_spelling
