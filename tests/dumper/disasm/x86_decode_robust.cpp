// Robustness run of the x86 and x64 decoders: random byte buffers (fixed seed) decode
// without reading or writing outside their buffers (checked by the
// sanitizers this program is built with), with a length of at least 1 that
// stays within the prefix run plus the longest instruction body.
//
// usage: x86_decode_robust [buffers]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dumper/context.h"
#include "dumper/disasm/targets.h"
#include "dumper/disasm/x64.h"
#include "dumper/disasm/x86.h"
#include "tests/dumper/disasm/x86_prefixes.h"

namespace {

struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    unsigned below(unsigned n) { return unsigned(next() % n); }
};

bool is_prefix(std::uint8_t b) { return binspy::testing::is_x86_prefix(b); }

// Bytes that steer into the interesting paths more often than chance would.
constexpr std::uint8_t kInteresting[] = {0x0F, 0x66, 0xF2, 0xF3, 0x9B, 0x67, 0xD8, 0xD9, 0xDB, 0xDD, 0xDF,
                                         0x80, 0x81, 0x83, 0xC7, 0xF6, 0xF7, 0xFF, 0x01, 0xAE, 0x71, 0x73,
                                         0x04, 0x05, 0x44, 0x84, 0xC4, 0xE8, 0x9A, 0xA1,
                                         // VEX, the three-byte maps and REX (x64)
                                         0xC5, 0xC4, 0xE2, 0xE3, 0x38, 0x3A, 0x48, 0x4D, 0x7D, 0xFD};
// Body of the longest instruction after the prefixes: REX (x64), 0F op,
// ModRM, SIB, disp32, imm32.
constexpr std::size_t kLongestBody = 1 + 2 + 1 + 1 + 4 + 4;

// A tiny object image whose relocations cover the first bytes of every
// buffer, so that operands also take the symbol-name path.
struct RelocFixture {
    std::vector<std::uint8_t> bytes;
    binspy::DumpContext ctx;
    RelocFixture() {
        const std::uint16_t types[] = {20, 6, 7, 11};
        for (std::uint32_t off = 1; off < 12; ++off) {
            const std::uint32_t sym = off % 2;
            const std::uint16_t type = types[off % 4];
            for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(off >> (8 * i)));
            for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(sym >> (8 * i)));
            bytes.push_back(std::uint8_t(type));
            bytes.push_back(std::uint8_t(type >> 8));
        }
        const std::size_t symbols = bytes.size();
        const char* names[] = {"_short", ""};
        for (int s = 0; s < 2; ++s) {
            std::uint8_t rec[18] = {};
            if (s == 0) std::memcpy(rec, names[0], 6);
            else rec[4] = 4;  // string-table offset 4
            rec[16] = 2;
            bytes.insert(bytes.end(), rec, rec + 18);
        }
        const std::size_t strings = bytes.size();
        const char text[] = "\x1A\0\0\0a_name_from_the_table";
        bytes.insert(bytes.end(), text, text + sizeof text);
        ctx.file = binspy::ByteView(bytes.data(), bytes.size());
        ctx.relocs_offset = 0;
        ctx.reloc_count = 11;
        ctx.symbols_offset = symbols;
        ctx.symbol_count = 2;
        ctx.strings_offset = strings;
        ctx.has_strings = true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const unsigned long count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000ul;
    Rng rng;
    RelocFixture fixture;
    const binspy::disasm::RelocIndex relocs(fixture.ctx);
    unsigned long decoded = 0;
    for (unsigned long n = 0; n < count; ++n) {
        const std::size_t size = rng.below(40);
        // Exactly sized heap buffers: any access past them is reported.
        std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[size ? size : 1]);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = rng.below(3) == 0 ? kInteresting[rng.below(sizeof kInteresting)] : std::uint8_t(rng.next());
        const binspy::ByteView view(data.get(), size);
        const std::size_t text_size = rng.below(4) == 0 ? 1 + rng.below(40) : 1024;
        std::unique_ptr<char[]> text(new char[text_size]);
        const std::uint32_t pc = std::uint32_t(rng.next());
        const binspy::disasm::TargetContext targets{&relocs, view, pc};

        for (std::size_t pos = 0; pos < (size ? size : 1); pos += 1 + rng.below(6)) {
            // Both decoders, 32-bit and 64-bit code, take turns; in 64-bit
            // code a REX byte that a legacy prefix follows joins the run.
            const bool x64 = rng.below(2) != 0;
            const std::size_t length =
                x64 ? binspy::disasm::x64_decode_one(pc + pos, view, pos, text.get(), text_size,
                                                     rng.below(2) ? &targets : nullptr)
                    : binspy::disasm::x86_decode_one(pc + std::uint32_t(pos), view, pos, text.get(), text_size,
                                                     rng.below(2) ? &targets : nullptr);
            std::size_t prefixes = 0;
            while (pos + prefixes < size &&
                   (is_prefix(data[pos + prefixes]) || (x64 && (data[pos + prefixes] & 0xF0) == 0x40)))
                ++prefixes;
            const bool terminated = std::memchr(text.get(), 0, text_size) != nullptr;
            if (length < 1 || length > prefixes + kLongestBody || !terminated) {
                std::printf("bad result at buffer %lu offset %zu: length %zu, prefixes %zu, text %s; bytes:", n, pos,
                            length, prefixes, terminated ? "terminated" : "NOT terminated");
                for (std::size_t i = 0; i < size; ++i) std::printf(" %02X", data[i]);
                std::printf("\n");
                return 1;
            }
            ++decoded;
        }
    }
    std::printf("%lu buffers, %lu instructions decoded\n", count, decoded);
    return 0;
}
