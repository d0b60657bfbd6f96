#include "dumper/function_tables_arm.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "dumper/messages.h"
#include "dumper/output.h"

namespace binspy {

namespace {

// ---------------------------------------------------------------- shared

// The header of an unpacked record, both machines.
struct XdataHeader {
    std::uint32_t function_length = 0;  // in bytes
    unsigned version = 0;
    bool x = false, e = false, f = false;
    unsigned epilog_count = 0;  // scopes, or with E the single epilogue's start index
    unsigned code_words = 0;
    bool extended = false;
    std::uint32_t header_bytes = 4;
};

// One decoded unwind code: its bytes and its text.
struct CodeText {
    unsigned length = 1;
    const char* name = "";
    std::string operands;
    const char* opsize = nullptr;  // ARMNT: "16", "32" or "-"
    bool ends = false;             // an end code of a sequence
};

std::string format(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

const char* yes_no(bool v) { return v ? "yes" : "no"; }

void print_header_lines(const XdataHeader& h, bool armnt) {
    Output& o = out();
    o.print("%8lX function length (bytes)\n", (unsigned long)h.function_length);
    o.print("%8X version\n", h.version);
    o.print("%8X X (exception data: %s)\n", unsigned(h.x), yes_no(h.x));
    o.print("%8X E (single epilogue in the header: %s)\n", unsigned(h.e), yes_no(h.e));
    if (armnt) o.print("%8X F (fragment without prologue: %s)\n", unsigned(h.f), yes_no(h.f));
    if (h.e) o.print("%8X epilogue start index\n", h.epilog_count);
    else o.print("%8X epilogue count%s\n", h.epilog_count, h.extended ? " (extended)" : "");
    o.print("%8X code words%s\n", h.code_words, h.extended ? " (extended)" : "");
}

// Prints the codes of [codes, codes + n) one per line: index, bytes, name
// and operands. Codes after the last sequence's end that no epilogue starts
// at are the word's padding.
template <typename Decode>
void print_code_bytes(const ByteView& f, std::uint64_t codes, unsigned n, unsigned last_start, std::uint32_t shown,
                      Decode decode) {
    Output& o = out();
    o.print("\tunwind codes:\n");
    bool ended = false;
    for (unsigned i = 0; i < n;) {
        if (ended && i > last_start) {
            std::string bytes;
            for (unsigned k = i; k < n; ++k) bytes += format(k == i ? "%02X" : " %02X", f.u8(codes + k));
            o.print("\t%3u: %-12s (padding)\n", i, bytes.c_str());
            return;
        }
        const CodeText c = decode(f, codes + i, n - i);
        if (c.length > n - i) {
            report_damage("Unwind information at %08X: the unwind code at byte %u takes %u bytes, more than the %u "
                          "left of its code words.",
                          shown, i, c.length, n - i);
            return;
        }
        std::string bytes;
        for (unsigned k = 0; k < c.length; ++k) bytes += format(k == 0 ? "%02X" : " %02X", f.u8(codes + i + k));
        if (c.opsize) o.print("\t%3u: %-12s %-2s  %s\n", i, bytes.c_str(), c.opsize, c.operands.c_str());
        else if (c.operands.empty()) o.print("\t%3u: %-12s %s\n", i, bytes.c_str(), c.name);
        else o.print("\t%3u: %-12s %-14s %s\n", i, bytes.c_str(), c.name, c.operands.c_str());
        ended = c.ends;
        i += c.length;
    }
}

void print_handler(const ByteView& f, std::uint64_t data, std::uint32_t size, std::uint32_t at, std::uint32_t shown,
                   const HandlerName& handler_name) {
    Output& o = out();
    if (std::uint64_t(at) + 4 > size) {
        report_damage("Unwind information at %08X: its exception handler runs past the end of its section.", shown);
        return;
    }
    o.print("%8lX exception handler (%s)\n", (unsigned long)f.u32(data + at), handler_name(at).c_str());
    if (std::uint64_t(at) + 8 <= size)
        o.print("%8lX exception handler data (language-specific; assuming 4 bytes for now)\n",
                (unsigned long)f.u32(data + at + 4));
}

// ---------------------------------------------------------------- ARM64

std::string xreg(unsigned n) {
    if (n == 30) return "lr";
    return format("x%u", n);
}

std::string arm64_range(const char* prefix, unsigned first, unsigned count) {
    if (count == 0) return "none";
    if (count == 1) return std::string(prefix) + std::to_string(first);
    return std::string(prefix) + std::to_string(first) + "-" + prefix + std::to_string(first + count - 1);
}

enum class A64 : std::uint8_t {
    AllocS, R19R20X, FpLr, FpLrX, AllocM, RegP, RegPX, Reg, RegX, LrPair, FRegP, FRegPX, FReg, FRegX, AllocZ,
    AllocL, SetFp, AddFp, Nop, End, EndC, SaveNext, AnyReg, Custom, Pac, Reserved
};

struct A64Row {
    std::uint8_t mask, value;
    std::uint8_t length;
    const char* name;
    A64 kind;
};

// By first byte, first match; the length of a code follows from its first
// byte alone.
constexpr A64Row kArm64Codes[] = {
    {0xE0, 0x00, 1, "alloc_s", A64::AllocS},
    {0xE0, 0x20, 1, "save_r19r20_x", A64::R19R20X},
    {0xC0, 0x40, 1, "save_fplr", A64::FpLr},
    {0xC0, 0x80, 1, "save_fplr_x", A64::FpLrX},
    {0xF8, 0xC0, 2, "alloc_m", A64::AllocM},
    {0xFC, 0xC8, 2, "save_regp", A64::RegP},
    {0xFC, 0xCC, 2, "save_regp_x", A64::RegPX},
    {0xFC, 0xD0, 2, "save_reg", A64::Reg},
    {0xFE, 0xD4, 2, "save_reg_x", A64::RegX},
    {0xFE, 0xD6, 2, "save_lrpair", A64::LrPair},
    {0xFE, 0xD8, 2, "save_fregp", A64::FRegP},
    {0xFE, 0xDA, 2, "save_fregp_x", A64::FRegPX},
    {0xFE, 0xDC, 2, "save_freg", A64::FReg},
    {0xFF, 0xDE, 2, "save_freg_x", A64::FRegX},
    {0xFF, 0xDF, 2, "alloc_z", A64::AllocZ},
    {0xFF, 0xE0, 4, "alloc_l", A64::AllocL},
    {0xFF, 0xE1, 1, "set_fp", A64::SetFp},
    {0xFF, 0xE2, 2, "add_fp", A64::AddFp},
    {0xFF, 0xE3, 1, "nop", A64::Nop},
    {0xFF, 0xE4, 1, "end", A64::End},
    {0xFF, 0xE5, 1, "end_c", A64::EndC},
    {0xFF, 0xE6, 1, "save_next", A64::SaveNext},
    {0xFF, 0xE7, 3, "save_any_reg", A64::AnyReg},
    {0xFF, 0xE8, 1, "MSFT_OP_TRAP_FRAME", A64::Custom},
    {0xFF, 0xE9, 1, "MSFT_OP_MACHINE_FRAME", A64::Custom},
    {0xFF, 0xEA, 1, "MSFT_OP_CONTEXT", A64::Custom},
    {0xFF, 0xEB, 1, "MSFT_OP_EC_CONTEXT", A64::Custom},
    {0xFF, 0xEC, 1, "MSFT_OP_CLEAR_UNWOUND_TO_CALL", A64::Custom},
    {0xFF, 0xF8, 2, "reserved", A64::Reserved},
    {0xFF, 0xF9, 3, "reserved", A64::Reserved},
    {0xFF, 0xFA, 4, "reserved", A64::Reserved},
    {0xFF, 0xFB, 5, "reserved", A64::Reserved},
    {0xFF, 0xFC, 1, "pac_sign_lr", A64::Pac},
    {0x00, 0x00, 1, "reserved", A64::Reserved},
};

CodeText decode_arm64(const ByteView& f, std::uint64_t at, unsigned left) {
    const std::uint8_t b0 = f.u8(at);
    const A64Row* row = kArm64Codes;
    while ((b0 & row->mask) != row->value) ++row;
    CodeText c;
    c.length = row->length;
    c.name = row->name;
    if (c.length > left) return c;
    std::uint32_t v = b0;
    for (unsigned k = 1; k < c.length; ++k) v = v << 8 | f.u8(at + k);
    // v holds the code's bytes, most significant first, as the format stores them.
    const unsigned z6 = v & 0x3F, x4 = (v >> 6) & 0xF, x3 = (v >> 6) & 0x7;
    switch (row->kind) {
        case A64::AllocS: c.operands = format("sub sp, sp, #%u", (v & 0x1F) * 16); break;
        case A64::R19R20X: c.operands = format("stp x19, x20, [sp, #-%u]!", (v & 0x1F) * 8); break;
        case A64::FpLr: c.operands = format("stp x29, lr, [sp, #%u]", z6 * 8); break;
        case A64::FpLrX: c.operands = format("stp x29, lr, [sp, #-%u]!", (z6 + 1) * 8); break;
        case A64::AllocM: c.operands = format("sub sp, sp, #%u", (v & 0x7FF) * 16); break;
        case A64::RegP:
            c.operands = "stp " + xreg(19 + x4) + ", " + xreg(20 + x4) + format(", [sp, #%u]", z6 * 8);
            break;
        case A64::RegPX:
            c.operands = "stp " + xreg(19 + x4) + ", " + xreg(20 + x4) + format(", [sp, #-%u]!", (z6 + 1) * 8);
            break;
        case A64::Reg: c.operands = "str " + xreg(19 + x4) + format(", [sp, #%u]", z6 * 8); break;
        case A64::RegX:
            c.operands = "str " + xreg(19 + ((v >> 5) & 0xF)) + format(", [sp, #-%u]!", ((v & 0x1F) + 1) * 8);
            break;
        case A64::LrPair: c.operands = "stp " + xreg(19 + 2 * x3) + format(", lr, [sp, #%u]", z6 * 8); break;
        case A64::FRegP: c.operands = format("stp d%u, d%u, [sp, #%u]", 8 + x3, 9 + x3, z6 * 8); break;
        case A64::FRegPX: c.operands = format("stp d%u, d%u, [sp, #-%u]!", 8 + x3, 9 + x3, (z6 + 1) * 8); break;
        case A64::FReg: c.operands = format("str d%u, [sp, #%u]", 8 + x3, z6 * 8); break;
        case A64::FRegX: c.operands = format("str d%u, [sp, #-%u]!", 8 + ((v >> 5) & 0x7), ((v & 0x1F) + 1) * 8); break;
        case A64::AllocZ: c.operands = format("addvl sp, sp, #-%u", v & 0xFF); break;
        case A64::AllocL: c.operands = format("sub sp, sp, #%u", (v & 0xFFFFFF) * 16); break;
        case A64::SetFp: c.operands = "mov x29, sp"; break;
        case A64::AddFp: c.operands = format("add x29, sp, #%u", (v & 0xFF) * 8); break;
        case A64::Nop: c.operands = "nop"; break;
        case A64::End:
        case A64::EndC: c.ends = true; break;
        case A64::SaveNext: c.operands = "(the next register pair)"; break;
        case A64::AnyReg: {
            const unsigned b1 = (v >> 8) & 0xFF, b2 = v & 0xFF;
            const bool pair = b1 & 0x40, pre = b1 & 0x20;
            const unsigned r = b1 & 0x1F, kind = b2 >> 6, off = b2 & 0x3F;
            if ((b1 & 0x80) || kind == 3) {
                c.operands = "(reserved form)";
                break;
            }
            const char letter = "xdq"[kind];
            const unsigned bytes = off * (pre || pair || kind == 2 ? 16 : 8);
            std::string regs = pair ? format("%c%u, %c%u", letter, r, letter, r + 1) : format("%c%u", letter, r);
            c.operands = std::string(pair ? "stp " : "str ") + regs +
                         (pre ? format(", [sp, #-%u]!", bytes) : format(", [sp, #%u]", bytes));
            break;
        }
        case A64::Custom: c.operands = "(custom stack)"; break;
        case A64::Pac: c.operands = "pacibsp"; break;
        case A64::Reserved: c.operands = ""; break;
    }
    return c;
}

// The prologue a packed ARM64 word describes, in execution order.
std::vector<std::string> arm64_packed_prologue(unsigned reg_f, unsigned reg_i, bool h, unsigned cr,
                                               unsigned frame_size) {
    std::vector<std::string> lines;
    unsigned int_size = reg_i * 8 + (cr == 1 ? 8 : 0);
    const unsigned fp_size = reg_f ? (reg_f + 1) * 8 : 0;
    const unsigned save_size = (int_size + fp_size + (h ? 64 : 0) + 15) & ~15u;
    const unsigned local_size = frame_size > save_size ? frame_size - save_size : 0;
    bool first = true;  // the first store allocates the whole save area
    auto at = [&](unsigned offset) {
        std::string s = first ? format("[sp, #-%u]!", save_size) : format("[sp, #%u]", offset);
        first = false;
        return s;
    };
    if (cr == 2) lines.push_back("pacibsp");
    unsigned k = 0;
    for (; k + 1 < reg_i; k += 2) lines.push_back(format("stp x%u, x%u, ", 19 + k, 20 + k) + at(k * 8));
    if (k < reg_i) {
        if (cr == 1) lines.push_back(format("stp x%u, lr, ", 19 + k) + at(k * 8));
        else lines.push_back(format("str x%u, ", 19 + k) + at(k * 8));
    } else if (cr == 1) {
        lines.push_back("str lr, " + at(int_size - 8));
    }
    if (reg_f) {
        const unsigned count = reg_f + 1;
        unsigned j = 0;
        for (; j + 1 < count; j += 2) lines.push_back(format("stp d%u, d%u, ", 8 + j, 9 + j) + at(int_size + j * 8));
        if (j < count) lines.push_back(format("str d%u, ", 8 + j) + at(int_size + j * 8));
    }
    if (h)
        for (unsigned j = 0; j < 8; j += 2)
            lines.push_back(format("stp x%u, x%u, ", j, j + 1) + at(int_size + fp_size + j * 8));
    const bool chained = cr == 2 || cr == 3;
    if (chained && local_size <= 512) {
        lines.push_back(format("stp x29, lr, [sp, #-%u]!", local_size));
        lines.push_back("mov x29, sp");
    } else if (chained) {
        if (local_size <= 4080) {
            lines.push_back(format("sub sp, sp, #%u", local_size));
        } else {
            lines.push_back("sub sp, sp, #4080");
            lines.push_back(format("sub sp, sp, #%u", local_size - 4080));
        }
        lines.push_back("stp x29, lr, [sp, #0]");
        lines.push_back("mov x29, sp");  // add x29, sp, #0: set_fp's instruction
    } else if (local_size > 4080) {
        lines.push_back("sub sp, sp, #4080");
        lines.push_back(format("sub sp, sp, #%u", local_size - 4080));
    } else if (local_size != 0) {
        lines.push_back(format("sub sp, sp, #%u", local_size));
    }
    return lines;
}

constexpr const char* kArm64Flags[4] = {"unwind record", "packed", "packed, a fragment without prologue", "reserved"};
constexpr const char* kArm64Cr[4] = {"unchained", "unchained, lr saved", "chained, return address signed",
                                     "chained"};

// ---------------------------------------------------------------- ARMNT

std::string reg_list(unsigned mask) {
    // r0-r15 as Thumb code names them; runs of three or more as a range.
    static constexpr const char* kNames[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                               "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
    std::string s = "{";
    for (unsigned r = 0; r < 16;) {
        if (!(mask & (1u << r))) {
            ++r;
            continue;
        }
        unsigned end = r;
        while (end + 1 < 13 && (mask & (1u << (end + 1)))) ++end;
        if (s.size() > 1) s += ", ";
        s += kNames[r];
        if (end > r) s += std::string(end == r + 1 ? ", " : "-") + kNames[end];
        r = end + 1;
    }
    return s + "}";
}

std::string d_range(unsigned first, unsigned last) {
    return first == last ? format("{d%u}", first) : format("{d%u-d%u}", first, last);
}

enum class Tn : std::uint8_t { AddSp7, Pop13, MovSp, Pop4, Pop8, Vpop8, AddwSp, Pop0to7, Ms, LdrLr, Avail, VpopS,
                               VpopS16, AddSp16, AddSp24, Nop, EndNop, End };

struct TnRow {
    std::uint8_t mask, value;
    std::uint8_t length;
    const char* opsize;
    Tn kind;
};

constexpr TnRow kArmntCodes[] = {
    {0x80, 0x00, 1, "16", Tn::AddSp7}, {0xC0, 0x80, 2, "32", Tn::Pop13}, {0xF0, 0xC0, 1, "16", Tn::MovSp},
    {0xF8, 0xD0, 1, "16", Tn::Pop4},   {0xF8, 0xD8, 1, "32", Tn::Pop8},  {0xF8, 0xE0, 1, "32", Tn::Vpop8},
    {0xFC, 0xE8, 2, "32", Tn::AddwSp}, {0xFE, 0xEC, 2, "16", Tn::Pop0to7}, {0xFF, 0xEE, 2, "16", Tn::Ms},
    {0xFF, 0xEF, 2, "32", Tn::LdrLr},  {0xFF, 0xF5, 2, "32", Tn::VpopS}, {0xFF, 0xF6, 2, "32", Tn::VpopS16},
    {0xFF, 0xF7, 3, "16", Tn::AddSp16}, {0xFF, 0xF8, 4, "16", Tn::AddSp24}, {0xFF, 0xF9, 3, "32", Tn::AddSp16},
    {0xFF, 0xFA, 4, "32", Tn::AddSp24}, {0xFF, 0xFB, 1, "16", Tn::Nop},    {0xFF, 0xFC, 1, "32", Tn::Nop},
    {0xFF, 0xFD, 1, "16", Tn::EndNop}, {0xFF, 0xFE, 1, "32", Tn::EndNop}, {0xFF, 0xFF, 1, "-", Tn::End},
    {0x00, 0x00, 1, "-", Tn::Avail},
};

CodeText decode_armnt(const ByteView& f, std::uint64_t at, unsigned left) {
    const std::uint8_t b0 = f.u8(at);
    const TnRow* row = kArmntCodes;
    while ((b0 & row->mask) != row->value) ++row;
    CodeText c;
    c.length = row->length;
    c.opsize = row->opsize;
    c.name = "";
    if (c.length > left) return c;
    std::uint32_t v = b0;
    for (unsigned k = 1; k < c.length; ++k) v = v << 8 | f.u8(at + k);
    switch (row->kind) {
        case Tn::AddSp7: c.operands = format("add sp, sp, #%u", (v & 0x7F) * 4); break;
        case Tn::Pop13: c.operands = "pop " + reg_list((v & 0x1FFF) | ((v & 0x2000) ? 1u << 14 : 0)); break;
        case Tn::MovSp: c.operands = format("mov sp, r%u", v & 0xF); break;
        case Tn::Pop4:
        case Tn::Pop8: {
            const unsigned last = (v & 3) + (row->kind == Tn::Pop4 ? 4 : 8);
            unsigned mask = 0;
            for (unsigned r = 4; r <= last; ++r) mask |= 1u << r;
            if (v & 4) mask |= 1u << 14;
            c.operands = "pop " + reg_list(mask);
            break;
        }
        case Tn::Vpop8: c.operands = "vpop " + d_range(8, (v & 7) + 8); break;
        case Tn::AddwSp: c.operands = format("addw sp, sp, #%u", (v & 0x3FF) * 4); break;
        case Tn::Pop0to7: c.operands = "pop " + reg_list((v & 0xFF) | ((v & 0x100) ? 1u << 14 : 0)); break;
        case Tn::Ms:
            c.operands = (v & 0xFF) < 0x10 ? format("(platform-specific %u)", v & 0xF) : "(available)";
            break;
        case Tn::LdrLr:
            c.operands = (v & 0xFF) < 0x10 ? format("ldr lr, [sp], #%u", (v & 0xF) * 4) : "(available)";
            break;
        case Tn::VpopS: c.operands = "vpop " + d_range((v >> 4) & 0xF, v & 0xF); break;
        case Tn::VpopS16: c.operands = "vpop " + d_range(((v >> 4) & 0xF) + 16, (v & 0xF) + 16); break;
        case Tn::AddSp16: c.operands = format("add sp, sp, #%u", (v & 0xFFFF) * 4); break;
        case Tn::AddSp24: c.operands = format("add sp, sp, #%u", (v & 0xFFFFFF) * 4); break;
        case Tn::Nop: c.operands = "nop"; break;
        case Tn::EndNop:
            c.operands = "end, a nop in the epilogue";
            c.ends = true;
            break;
        case Tn::End:
            c.operands = "end";
            c.ends = true;
            break;
        case Tn::Avail: c.operands = "(available)"; break;
    }
    return c;
}

constexpr const char* kArmntRet[4] = {"pop {pc}", "16-bit branch", "32-bit branch", "no epilogue"};

// ---------------------------------------------------------------- records

// Reads the header at p; false (after the damage line) when it does not fit.
bool read_header(const ByteView& f, std::uint64_t data, std::uint32_t size, std::uint32_t p, std::uint32_t shown,
                 bool armnt, XdataHeader& h) {
    if (size - p < 4) {
        report_damage("Unwind information at %08X: its header runs past the end of its section.", shown);
        return false;
    }
    const std::uint32_t w = f.u32(data + p);
    h.function_length = (w & 0x3FFFF) * (armnt ? 2 : 4);
    h.version = (w >> 18) & 3;
    h.x = (w >> 20) & 1;
    h.e = (w >> 21) & 1;
    if (armnt) {
        h.f = (w >> 22) & 1;
        h.epilog_count = (w >> 23) & 0x1F;
        h.code_words = w >> 28;
    } else {
        h.epilog_count = (w >> 22) & 0x1F;
        h.code_words = w >> 27;
    }
    if (h.epilog_count == 0 && h.code_words == 0) {
        if (size - p < 8) {
            report_damage("Unwind information at %08X: its extension word runs past the end of its section.", shown);
            return false;
        }
        const std::uint32_t x = f.u32(data + p + 4);
        h.epilog_count = x & 0xFFFF;
        h.code_words = (x >> 16) & 0xFF;
        h.extended = true;
        h.header_bytes = 8;
    }
    return true;
}

void print_xdata(const ByteView& f, std::uint64_t data, std::uint32_t size, std::uint32_t p, std::uint32_t shown,
                 const HandlerName& handler_name, bool armnt) {
    Output& o = out();
    XdataHeader h;
    if (!read_header(f, data, size, p, shown, armnt, h)) return;
    print_header_lines(h, armnt);

    std::uint64_t at = std::uint64_t(p) + h.header_bytes;
    const unsigned scopes = h.e ? 0 : h.epilog_count;
    unsigned last_start = 0;
    if (h.e) last_start = h.epilog_count;
    if (scopes != 0) {
        if (at + 4 * std::uint64_t(scopes) > size) {
            report_damage("Unwind information at %08X: its %u epilogue scopes run past the end of its section.", shown,
                          scopes);
            return;
        }
        o.print("\tepilogue scopes:\n");
        for (unsigned k = 0; k < scopes; ++k) {
            const std::uint32_t s = f.u32(data + at + 4 * std::uint64_t(k));
            if (armnt) {
                const unsigned index = s >> 24;
                o.print("\t%8lX start offset (bytes), start index %u, condition %X\n",
                        (unsigned long)((s & 0x3FFFF) * 2), index, (s >> 20) & 0xF);
                last_start = std::max(last_start, index);
            } else {
                const unsigned index = s >> 22;
                o.print("\t%8lX start offset (bytes), start index %u\n", (unsigned long)((s & 0x3FFFF) * 4), index);
                last_start = std::max(last_start, index);
            }
        }
        at += 4 * std::uint64_t(scopes);
    }
    const std::uint64_t code_bytes = 4 * std::uint64_t(h.code_words);
    if (at + code_bytes > size) {
        report_damage("Unwind information at %08X: its %u code words run past the end of its section.", shown,
                      h.code_words);
        return;
    }
    if (armnt) print_code_bytes(f, data + at, static_cast<unsigned>(code_bytes), last_start, shown, decode_armnt);
    else print_code_bytes(f, data + at, static_cast<unsigned>(code_bytes), last_start, shown, decode_arm64);
    at += code_bytes;
    if (h.x) print_handler(f, data, size, static_cast<std::uint32_t>(at), shown, handler_name);
}

}  // namespace

void print_arm64_packed(std::uint32_t word) {
    Output& o = out();
    const unsigned flag = word & 3, reg_f = (word >> 13) & 7, reg_i = (word >> 16) & 0xF, h = (word >> 20) & 1,
                   cr = (word >> 21) & 3;
    const unsigned length = ((word >> 2) & 0x7FF) * 4, frame = (word >> 23) * 16;
    o.print("\t%8X flag (%s)\n", flag, kArm64Flags[flag]);
    if (flag == 3) return;
    o.print("\t%8X function length (bytes)\n", length);
    o.print("\t%8X RegF (%s)\n", reg_f, reg_f ? arm64_range("d", 8, reg_f + 1).c_str() : "none");
    o.print("\t%8X RegI (%s)\n", reg_i, arm64_range("x", 19, reg_i).c_str());
    o.print("\t%8X H (homes x0-x7: %s)\n", h, yes_no(h));
    o.print("\t%8X CR (%s)\n", cr, kArm64Cr[cr]);
    o.print("\t%8X frame size (bytes)\n", frame);
    o.print(flag == 2 ? "\tprologue (of the function this fragment belongs to):\n" : "\tprologue:\n");
    for (const std::string& line : arm64_packed_prologue(reg_f, reg_i, h, cr, frame))
        o.print("\t\t%s\n", line.c_str());
}

void print_armnt_packed(std::uint32_t word) {
    Output& o = out();
    const unsigned flag = word & 3, ret = (word >> 13) & 3, h = (word >> 15) & 1, reg = (word >> 16) & 7,
                   r = (word >> 19) & 1, l = (word >> 20) & 1, c = (word >> 21) & 1, adjust = word >> 22;
    o.print("\t%8X flag (%s)\n", flag, kArm64Flags[flag]);
    if (flag == 3) return;
    o.print("\t%8X function length (bytes)\n", ((word >> 2) & 0x7FF) * 2);
    o.print("\t%8X Ret (%s)\n", ret, kArmntRet[ret]);
    o.print("\t%8X H (homes r0-r3: %s)\n", h, yes_no(h));
    const bool none = r == 1 && reg == 7;
    std::string saved = none ? "none" : r ? format("d8-d%u", 8 + reg) : format("r4-r%u", 4 + reg);
    o.print("\t%8X Reg (%s)\n", reg, saved.c_str());
    o.print("\t%8X R (%s)\n", r, r ? "floating-point registers" : "integer registers");
    o.print("\t%8X L (lr saved: %s)\n", l, yes_no(l));
    o.print("\t%8X C (frame chain in r11: %s)\n", c, yes_no(c));
    const bool folded = adjust >= 0x3F4;
    const unsigned words = (adjust & 3) + 1;
    const bool pf = folded && (adjust & 4), ef = folded && (adjust & 8);
    if (folded)
        o.print("\t%8X stack adjust (%u bytes; in the prologue's push: %s, in the epilogue's pop: %s)\n", adjust,
                words * 4, yes_no(pf), yes_no(ef));
    else o.print("\t%8X stack adjust (%u bytes)\n", adjust, adjust * 4);

    // The prologue, after the canonical forms: push of the homed arguments,
    // push of the saved registers (with r11 and lr, and the folded words),
    // the frame chain, the floating-point push and the stack allocation.
    o.print(flag == 2 ? "\tprologue (of the function this fragment belongs to):\n" : "\tprologue:\n");
    if (h) o.print("\t\tpush {r0-r3}\n");
    unsigned mask = 0;
    if (pf)
        for (unsigned k = (~adjust) & 3; k < 4; ++k) mask |= 1u << k;
    if (r == 0)
        for (unsigned k = 4; k <= 4 + reg; ++k) mask |= 1u << k;
    if (c) mask |= 1u << 11;
    if (l) mask |= 1u << 14;
    if (mask) o.print("\t\tpush %s\n", reg_list(mask).c_str());
    if (c) {
        if (!l && r == 1 && !pf) {
            o.print("\t\tmov r11, sp\n");
        } else {
            unsigned below = 0;  // registers stored below r11
            for (unsigned k = 0; k < 11; ++k)
                if (mask & (1u << k)) ++below;
            o.print("\t\tadd r11, sp, #%u\n", below * 4);
        }
    }
    if (r == 1 && reg != 7) o.print("\t\tvpush %s\n", d_range(8, 8 + reg).c_str());
    if (adjust != 0 && !pf) o.print("\t\tsub sp, sp, #%u\n", folded ? words * 4 : adjust * 4);
}

void print_arm64_xdata(const ByteView& file, std::uint64_t data, std::uint32_t size, std::uint32_t p,
                       std::uint32_t shown, const HandlerName& handler_name) {
    print_xdata(file, data, size, p, shown, handler_name, false);
}

void print_armnt_xdata(const ByteView& file, std::uint64_t data, std::uint32_t size, std::uint32_t p,
                       std::uint32_t shown, const HandlerName& handler_name) {
    print_xdata(file, data, size, p, shown, handler_name, true);
}

}  // namespace binspy
