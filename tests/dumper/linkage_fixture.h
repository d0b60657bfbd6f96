// Shared by the tests of the export, import, symbol, relocation, line-number,
// directive and archive dumps: fixture files, a dump context filled from a
// file's headers the way the COFF walk fills it, and captured output.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dumper/context.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy::testing {

inline std::vector<std::uint8_t> load_fixture(const std::string& rel) {
    std::ifstream in(rel, std::ios::binary);  // tests run in tests/fixtures
    EXPECT_TRUE(in) << rel;
    return {std::istreambuf_iterator<char>(in), {}};
}

// Context of an object file or an image: the file header at offset h.
inline DumpContext context_at(const ByteView& f, std::uint64_t h) {
    DumpContext ctx;
    ctx.file = f;
    ctx.machine = f.u16(h);
    ctx.section_count = f.u16(h + 2);
    ctx.symbols_offset = f.u32(h + 8);
    ctx.symbol_count = f.u32(h + 12);
    std::uint16_t opt_size = f.u16(h + 16);
    ctx.sections_offset = h + 20 + opt_size;
    ctx.strings_offset = ctx.symbols_offset + std::uint64_t(ctx.symbol_count) * kSymbolSize;
    ctx.has_strings = ctx.symbols_offset != 0;
    std::uint64_t base = 0;
    if (opt_size == 224) base = f.u32(h + 20 + 28);
    if (opt_size == 240) base = f.u64(h + 20 + 24);
    ctx.image_base = std::uint32_t(base);
    ctx.is_image = base != 0;
    return ctx;
}

inline DumpContext object_context(const ByteView& f) { return context_at(f, 0); }
inline DumpContext image_context(const ByteView& f) { return context_at(f, f.u32(0x3C) + 4); }

// Selects the section as the COFF walk does before its relocation and
// line-number dumps.
inline SectionHeader select_section(DumpContext& ctx, std::uint32_t index0) {
    SectionHeader s = ctx.section(index0);
    ctx.relocs_offset = s.relocs_offset;
    ctx.reloc_count = s.reloc_count;
    ctx.linenums_offset = s.linenums_offset;
    ctx.linenum_count = s.linenum_count;
    return s;
}

// Fresh options for every test, and the dumper's output captured into text.
class DumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        options() = DumpOptions{};
        out().capture(&captured_);
    }
    void TearDown() override {
        out().capture(nullptr);
        options() = DumpOptions{};
    }
    std::string output() {
        out().flush();
        std::string s;
        s.swap(captured_);
        return s;
    }

private:
    std::string captured_;
};

}  // namespace binspy::testing
