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

}  // namespace binspy::cv
