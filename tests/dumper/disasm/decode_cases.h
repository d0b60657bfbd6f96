// The case tables of the x86 and x64 decoder tests: each case is the bytes as
// hexadecimal text, the address, the text expected and the length expected.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dumper/disasm/targets.h"
#include "dumper/view.h"

namespace binspy::disasm::decode_cases {

inline std::vector<std::uint8_t> hex_bytes(const char* hex) {
    std::vector<std::uint8_t> out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') { ++p; continue; }
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// The mnemonic column: the mnemonic (with its prefix words) and one blank,
// padded to column characters, then the operands.
inline std::string mnemonic_column(std::size_t column, const std::string& mnemonic, const std::string& operands) {
    std::string t = mnemonic + " ";
    if (t.size() < column) t.resize(column, ' ');
    return t + operands;
}

struct Case {
    const char* bytes;
    std::uint64_t pc;
    std::string text;
    std::size_t length;
};

// One decoder entry point: x86_decode_one (32-bit addresses) or x64_decode_one.
template <class Pc>
using Decoder = std::size_t (*)(Pc, const ByteView&, std::uint64_t, char*, std::size_t, const TargetContext*);

template <class Pc>
void check(Decoder<Pc> decode, const std::vector<Case>& cases, const TargetContext* targets = nullptr) {
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> b = hex_bytes(c.bytes);
        char text[1024];
        std::memset(text, 'X', sizeof text);
        const std::size_t n = decode(static_cast<Pc>(c.pc), ByteView(b.data(), b.size()), 0, text, sizeof text, targets);
        EXPECT_EQ(std::string(text), c.text) << "bytes " << c.bytes;
        EXPECT_EQ(n, c.length) << "bytes " << c.bytes;
    }
}

}  // namespace binspy::disasm::decode_cases
