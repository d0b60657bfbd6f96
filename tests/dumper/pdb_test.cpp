// Reading program-database streams: in place when a stream's blocks follow
// each other, copied otherwise; cut (with one damage line) at a block outside
// the file, at the end of the table's block numbers, or where the streams
// would need more blocks than the file holds.
#include <gtest/gtest.h>

#include "dumper/debug/pdb.h"
#include "dumper/messages.h"
#include "tests/dumper/byte_builder.h"

namespace binspy {
namespace {

using testing::Bytes;
using testing::captured_output;

constexpr std::uint32_t kBlock = 16;

// A file of n blocks; block k holds the byte 0x10 + k throughout.
Bytes blocks(unsigned n) {
    Bytes f;
    for (unsigned k = 0; k < n; ++k)
        for (unsigned i = 0; i < kBlock; ++i) f.u8(static_cast<std::uint8_t>(0x10 + k));
    return f;
}

bool inside(const ByteView& part, const Bytes& file) {
    const std::uint8_t* p = part.bytes(0, 0).data();
    return p >= file.b.data() && p < file.b.data() + file.b.size();
}

TEST(PdbStreams, ContiguousBlocksAreReadInPlaceOthersAreCopiedInOrder) {
    const Bytes file = blocks(8);
    Bytes numbers;
    numbers.u32(2).u32(3).u32(4);  // stream 0: three blocks in a row
    numbers.u32(6).u32(1);         // stream 1: two blocks out of order
    MsfStreams s(file.view(), kBlock, numbers.view(), 4);
    EXPECT_EQ(s.add(40), 2u);
    EXPECT_EQ(s.add(20), 6u);
    std::vector<std::uint8_t> buffer;
    const ByteView a = s.read(0, buffer);
    ASSERT_EQ(a.size(), 40u);
    EXPECT_TRUE(inside(a, file));
    EXPECT_EQ(a.u8(0), 0x12);
    EXPECT_EQ(a.u8(39), 0x14);
    const ByteView b = s.read(1, buffer);
    ASSERT_EQ(b.size(), 20u);
    EXPECT_FALSE(inside(b, file));
    EXPECT_EQ(b.u8(15), 0x16);
    EXPECT_EQ(b.u8(16), 0x11);
    EXPECT_EQ(b.u8(19), 0x11);
    EXPECT_TRUE(s.read(2, buffer).empty());  // beyond the count
}

TEST(PdbStreams, DamageCutsTheStreamWithOneLine) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> numbers;  // 16-bit ones when width is 2
        unsigned width;
        std::vector<std::uint32_t> sizes;
        std::uint32_t stream;
        std::uint64_t readable;
        std::uint32_t first_block;
        const char* report;
    };
    const Case cases[] = {
        {"block outside the file", {2, 0x7FFF, 3}, 4, {48}, 0, 16, 2,
         "BINSPY: error: program database: stream 0: block 0x7FFF lies outside the file\n"},
        {"16-bit block numbers", {3, 0xFFFE}, 2, {32}, 0, 16, 3,
         "BINSPY: error: program database: stream 0: block 0xFFFE lies outside the file\n"},
        {"table ends inside the block numbers", {2, 3}, 4, {16, 40}, 1, 16, 3,
         "BINSPY: error: program database: the table of contents ends inside the block numbers of stream 1\n"},
        {"deleted stream", {2}, 4, {0xFFFFFFFF, 16}, 0, 0, 0xFFFFFFFF,
         "BINSPY: error: program database: stream 0 is deleted (size FFFFFFFF)\n"},
        // Eight blocks in the file: the same block named 9 times is no
        // stream of 9 blocks.
        {"more blocks than the file holds", {2, 2, 2, 2, 2, 2, 2, 2, 2}, 4, {9 * 16}, 0, 8 * 16, 2,
         "BINSPY: error: program database: stream 0 claims more blocks than the file holds\n"},
    };
    const Bytes file = blocks(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes numbers;
        for (std::uint32_t n : c.numbers) c.width == 2 ? numbers.u16(static_cast<std::uint16_t>(n)) : numbers.u32(n);
        MsfStreams s(file.view(), kBlock, numbers.view(), c.width);
        std::vector<std::uint8_t> buffer;
        std::uint32_t first = 0;
        std::uint64_t got = 0;
        reset_error_count();
        const std::string text = captured_output([&] {
            for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                const std::uint32_t f = s.add(c.sizes[i]);
                if (i == c.stream) first = f;
            }
            got = s.read(c.stream, buffer).size();
        });
        EXPECT_EQ(text, c.report);
        EXPECT_EQ(error_count(), 1u);
        EXPECT_EQ(got, c.readable);
        EXPECT_EQ(first, c.width == 2 && c.first_block == 0xFFFFFFFF ? 0xFFFFu : c.first_block);
    }
    reset_error_count();
}

}  // namespace
}  // namespace binspy
