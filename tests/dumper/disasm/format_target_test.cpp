// Relocated operand fields print as symbol names with the stored addend.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dumper/context.h"
#include "dumper/disasm/targets.h"
#include "dumper/disasm/x86.h"

namespace binspy::disasm {
namespace {

// A minimal object image in memory: code at 0, then relocations, symbols and
// the string table.
struct MiniObject {
    std::vector<std::uint8_t> bytes;
    DumpContext ctx;
    std::size_t code_size = 0;

    struct Reloc {
        std::uint32_t offset, symbol;
        std::uint16_t type;
    };

    MiniObject(std::vector<std::uint8_t> code, std::vector<Reloc> relocs, std::vector<std::string> names,
               std::uint32_t extra_symbol_slots = 0) {
        code_size = code.size();
        bytes = std::move(code);
        const std::uint64_t relocs_at = bytes.size();
        for (const Reloc& r : relocs) {
            put32(r.offset);
            put32(r.symbol);
            put16(r.type);
        }
        const std::uint64_t symbols_at = bytes.size();
        std::string strings(4, '\0');
        for (const std::string& n : names) {
            std::uint8_t rec[18] = {};
            if (n.size() <= 8) {
                std::memcpy(rec, n.data(), n.size());
            } else {
                const std::uint32_t off = std::uint32_t(strings.size());
                std::memcpy(rec + 4, &off, 4);
                strings += n;
                strings += '\0';
            }
            rec[12] = 0;  // undefined section
            rec[16] = 2;  // external
            bytes.insert(bytes.end(), rec, rec + 18);
        }
        const std::uint64_t strings_at = bytes.size();
        const std::uint32_t len = std::uint32_t(strings.size());
        std::memcpy(strings.data(), &len, 4);
        bytes.insert(bytes.end(), strings.begin(), strings.end());

        ctx.file = ByteView(bytes.data(), bytes.size());
        ctx.machine = 0x14C;
        ctx.relocs_offset = relocs_at;
        ctx.reloc_count = std::uint32_t(relocs.size());
        ctx.symbols_offset = symbols_at;
        ctx.symbol_count = std::uint32_t(names.size()) + extra_symbol_slots;
        ctx.strings_offset = strings_at;
        ctx.has_strings = true;
    }
    void put32(std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i))); }
    void put16(std::uint16_t v) { for (int i = 0; i < 2; ++i) bytes.push_back(std::uint8_t(v >> (8 * i))); }

    std::string decode(std::uint32_t pc = 0) const {
        RelocIndex index(ctx);
        ByteView code(bytes.data(), code_size);
        TargetContext targets{&index, code, pc};
        char text[1024];
        x86_decode_one(pc, code, 0, text, sizeof text, &targets);
        return text;
    }
};

TEST(FormatTarget, RelocatedFieldsPrintSymbolNamesWithAddends) {
    struct Case {
        std::vector<std::uint8_t> code;
        std::uint32_t reloc_offset;
        std::uint16_t type;
        const char* want;
    } cases[] = {
        // REL32 call with the usual -4 addend.
        {{0xE8, 0xFC, 0xFF, 0xFF, 0xFF}, 1, 20, "call      _target-4"},
        // DIR32 with nothing stored: the name alone.
        {{0xA1, 0, 0, 0, 0}, 1, 6, "mov       eax,dword ptr [_target]"},
        {{0xB8, 0x10, 0, 0, 0}, 1, 6, "mov       eax,_target+10"},
        {{0x8B, 0x80, 4, 0, 0, 0}, 2, 6, "mov       eax,dword ptr [eax+_target+4]"},
        {{0xFF, 0x15, 0, 0, 0, 0}, 2, 7, "call      dword ptr [_target]"},
        // A type without an addend (SECREL) prints the name alone.
        {{0xB8, 0x10, 0, 0, 0}, 1, 11, "mov       eax,_target"},
        // A relocation at another field leaves this one as a number.
        {{0xB8, 0x10, 0, 0, 0}, 0, 6, "mov       eax,00000010"},
    };
    for (const Case& c : cases) {
        MiniObject obj(c.code, {{c.reloc_offset, 1, c.type}}, {".text", "_target"});
        EXPECT_EQ(obj.decode(), c.want);
    }
}

TEST(FormatTarget, FirstRecordAtAnAddressWins) {
    MiniObject obj({0xE8, 0, 0, 0, 0}, {{1, 1, 20}, {1, 0, 20}}, {"_first_", "_second"});
    EXPECT_EQ(obj.decode(), "call      _second");
}

TEST(FormatTarget, LongNamesFromTheStringTableAreCutTo127) {
    const std::string long_name(200, 'n');
    MiniObject obj({0xE8, 0, 0, 0, 0}, {{1, 0, 20}}, {long_name});
    EXPECT_EQ(obj.decode(), "call      " + std::string(127, 'n'));
}

TEST(FormatTarget, RecordsNamingMissingSymbolsLeaveTheValue) {
    MiniObject beyond_table({0xE8, 0, 0, 0, 0}, {{1, 7, 20}}, {"_a"});
    EXPECT_EQ(beyond_table.decode(), "call      00000005");
    // Counted in the header but not present in the file.
    MiniObject beyond_file({0xE8, 0, 0, 0, 0}, {{1, 5, 20}}, {"_a"}, 100);
    EXPECT_EQ(beyond_file.decode(), "call      00000005");
    // Such a record is still the first at its address: a later one there does not name the field.
    MiniObject then_valid({0xE8, 0, 0, 0, 0}, {{1, 7, 20}, {1, 0, 20}}, {"_a"});
    EXPECT_EQ(then_valid.decode(), "call      00000005");
}

TEST(FormatTarget, WidthFollowsTheMask) {
    struct Case {
        std::uint64_t value, mask;
        const char* want;
    } cases[] = {
        {0x5, 0xFF, "05"}, {0x1234, 0xFFFF, "1234"}, {0x12345, 0xFFFF, "2345"},
        {0x1, 0xFFFFFFFF, "00000001"}, {0xFFFFFFFF, 0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const Case& c : cases) {
        char buf[32];
        TextOut out(buf, sizeof buf);
        format_target(out, nullptr, 0, c.value, c.mask);
        EXPECT_EQ(std::string(out.view()), c.want);
    }
}

}  // namespace
}  // namespace binspy::disasm
