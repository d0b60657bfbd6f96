// Helpers shared by the CodeView printers (not part of their interface).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dumper/debug/codeview_tables.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/view.h"

namespace binspy::cv {

// The argument types of the printers' conversions: %hX, %lX, %X and %llX.
using H = unsigned short;
using L = unsigned long;
using U = unsigned;
using ULL = unsigned long long;

inline bool brief() { return !options().codeview_all; }
inline bool full() { return options().codeview_all; }

// A length-prefixed name: its length byte and its characters (which must lie
// inside the view).
struct LpName {
    std::uint8_t length = 0;
    std::string_view text;
    int width() const { return static_cast<int>(text.size()); }
    const char* data() const { return text.data(); }
};
inline LpName lp_name(const ByteView& v, std::uint64_t off) {
    LpName n;
    n.length = v.u8(off);
    auto b = v.bytes(off + 1, n.length);
    n.text = {reinterpret_cast<const char*>(b.data()), b.size()};
    return n;
}
// A zero-terminated name as a printable string (it must end inside the view).
inline std::string sz_name(const ByteView& v, std::uint64_t off) { return std::string(v.cstr(off)); }

// A numeric leaf (sizes, offsets, enumerator and constant values): a 16-bit
// value below 0x8000 is the value itself; 0x8000 and up name a wider value
// that follows. Its value and the bytes it takes.
struct Numeric {
    std::uint32_t value;
    std::uint32_t size;
};
inline Numeric numeric_leaf(const ByteView& r, std::uint64_t off) {
    const std::uint16_t leaf = r.u16(off);
    if (leaf < 0x8000) return {leaf, 2};
    switch (leaf) {
    case 0x8000: return {r.u8(off + 2), 3};
    case 0x8001:
    case 0x8002: return {r.u16(off + 2), 4};
    case 0x8003:
    case 0x8004: return {r.u32(off + 2), 6};
    default: return {0xFFFFFFFFu, 2};  // the value's own bytes are not skipped
    }
}

inline void print_flag_lines(std::uint32_t value, std::span<const FlagLine> table) {
    for (const FlagLine& f : table)
        if (value & f.bit) out().write(f.line);
}

// The reader's first-block flag: set before each file and by a split size,
// cleared by every $$SYMBOLS or $$TYPES block of a known version.
bool& first_block_flag();

// Keeps a damaged table's output proportional to its bytes: each printed
// entry spends one unit of a budget as large as the table.
class Budget {
public:
    explicit Budget(std::uint64_t units) : left_(units) {}
    bool spend(std::uint64_t n = 1) {
        if (n > left_) return false;
        left_ -= n;
        return true;
    }

private:
    std::uint64_t left_;
};

inline std::uint64_t align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }

// Whether the record at offset at of b lies inside b: at least least bytes,
// and its 16-bit length field plus the two bytes of that field.
inline bool record_inside(const ByteView& b, std::uint64_t at, std::uint64_t least) {
    return b.has(at, least) && b.has(at, 2 + std::uint64_t(b.u16(at)));
}

// The data size of the version-4 subsection whose 8-byte header (type,
// length) stands at offset at of area: a length of 0 runs to the area's end.
inline std::uint64_t subsection_size(const ByteView& area, std::uint64_t at) {
    const std::uint32_t length = area.u32(at + 4);
    return length == 0 ? area.size() - at - 8 : length;
}

}  // namespace binspy::cv
