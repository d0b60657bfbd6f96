// The code sections of compiled fixtures (COFF objects and PE images) for
// the differential tests: each section's bytes and the address its listing
// gives its first byte.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace binspy::disasm::compiled_code {

struct CodeSection {
    std::vector<std::uint8_t> bytes;
    std::uint64_t address;
};
struct CodeFile {
    unsigned machine = 0;
    std::vector<CodeSection> sections;
};

inline std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= at + i < b.size() ? std::uint32_t(b[at + i]) << (8 * i) : 0;
    return v;
}

// Reads the file and its code sections (characteristics with the code
// flag); an empty result when it cannot be read.
inline CodeFile read_code(const std::string& path) {
    CodeFile f;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t header = 0;
    std::uint64_t base = 0;
    const bool image = b.size() > 0x40 && b[0] == 'M' && b[1] == 'Z';
    if (image) header = le(b, 0x3C, 4) + 4;
    f.machine = le(b, header, 2);
    const unsigned sections = le(b, header + 2, 2), optional = le(b, header + 16, 2);
    if (image) {
        const std::size_t opt = header + 20;
        base = le(b, opt, 2) == 0x20B ? (std::uint64_t(le(b, opt + 28, 4)) << 32 | le(b, opt + 24, 4))
                                      : le(b, opt + 28, 4);
    }
    for (unsigned s = 0; s < sections; ++s) {
        const std::size_t at = header + 20 + optional + 40 * s;
        const std::uint32_t rva = le(b, at + 12, 4), size = le(b, at + 16, 4), offset = le(b, at + 20, 4);
        if (!(le(b, at + 36, 4) & 0x20) || size == 0 || std::size_t(offset) + size > b.size()) continue;
        f.sections.push_back({std::vector<std::uint8_t>(b.begin() + offset, b.begin() + offset + size),
                              image ? base + rva : 0});
    }
    return f;
}

}  // namespace binspy::disasm::compiled_code
