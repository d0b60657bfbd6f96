// Helpers for the resource tests: a little-endian byte builder and a runner
// that captures what a renderer prints.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/view.h"

namespace binspy::test {

struct Bytes {
    std::vector<std::uint8_t> b;

    Bytes& u8(std::uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& wz(std::u16string_view s) {  // UTF-16 with terminator
        for (char16_t c : s) u16(c);
        return u16(0);
    }
    Bytes& w(std::u16string_view s) {  // UTF-16 without terminator
        for (char16_t c : s) u16(c);
        return *this;
    }
    Bytes& raw(std::string_view s) {
        for (char c : s) u8(static_cast<std::uint8_t>(c));
        return *this;
    }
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

// Runs f with the resource options given and returns what it printed.
template <class F>
std::string printed(F f, bool headers = false, bool data = true) {
    DumpOptions saved = options();
    options().resource_headers = headers;
    options().resource_data = data;
    std::string text;
    out().capture(&text);
    f();
    out().flush();
    out().to_fd(1);
    options() = saved;
    return text;
}

}  // namespace binspy::test
