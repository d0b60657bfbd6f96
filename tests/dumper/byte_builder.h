// The tests' little-endian byte builder, and the capture of what a block of
// dumping code prints.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dumper/output.h"
#include "dumper/view.h"

namespace binspy::testing {

struct Bytes {
    std::vector<std::uint8_t> b;

    Bytes& u8(std::uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& raw(std::string_view s) {
        for (char c : s) u8(static_cast<std::uint8_t>(c));
        return *this;
    }
    // s cut or padded with zeros to n bytes, as fixed-width name fields are.
    Bytes& text(std::string_view s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
        return *this;
    }
    // A COFF symbol record with a short name and no auxiliary records.
    Bytes& symbol(std::string_view name8, std::uint32_t value, std::int16_t section) {
        return text(name8, 8).u32(value).u16(std::uint16_t(section)).u16(0).u8(2).u8(0);
    }
    Bytes& w(std::u16string_view s) {  // UTF-16 without terminator
        for (char16_t c : s) u16(c);
        return *this;
    }
    Bytes& wz(std::u16string_view s) { return w(s).u16(0); }  // UTF-16 with terminator
    Bytes& pad4() {
        while (b.size() % 4) u8(0);
        return *this;
    }
    Bytes& append(const Bytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    std::size_t size() const { return b.size(); }
    ByteView view() const { return {b.data(), b.size()}; }
};

// Runs f and returns what it printed through the dumper's writer.
template <class F> std::string captured_output(F&& f) {
    std::string text;
    out().capture(&text);
    f();
    out().flush();
    out().to_fd(1);
    return text;
}

}  // namespace binspy::testing
