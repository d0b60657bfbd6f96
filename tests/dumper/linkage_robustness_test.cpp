// Damaged copies of the export, import, symbol, relocation and archive
// fixtures: every dump must end, either normally or through the per-file
// guard, without reading outside the bytes (run under -DXR_SANITIZE=ON to
// have every stray read reported).
#include <random>

#include "dumper/driver.h"
#include "dumper/messages.h"
#include "tests/dumper/linkage_fixture.h"

namespace binspy {
namespace {

class LinkageRobustness : public testing::DumpTest {
protected:
    // Every dump option is turned on so each damaged file passes through every listing.
    void SetUp() override {
        DumpTest::SetUp();
        DumpOptions& o = options();
        o.exports = o.imports = o.symbols = o.symbol_aux = o.relocations = o.line_numbers = true;
        o.directives = o.archive_members = o.linker_member_1 = o.linker_member_2 = o.headers = true;
    }
    void TearDown() override {
        // The run state is reset before the base class restores the options.
        reset_run_state();
        DumpTest::TearDown();
    }
};

TEST_F(LinkageRobustness, MutatedFixturesEndInsideTheirBytes) {
    const char* fixtures[] = {
        "exports/expdll.dll",        "imports/handmade32.dll", "imports/imp_x86.exe",
        "imports/imp_x64.exe",       "symbols/handmade_i386.obj", "symbols/symbols64.obj",
        "relocations/i386_relocs.obj", "relocations/arm.obj",  "archive/handmade.lib",
        "archive/shortimp.lib",      "archive/static.lib",     "archive/mingw_msimg32.a",
        "imports/short_import_data.obj",
    };
    // A fixed seed makes every run damage the same bytes, so a failing round can be repeated.
    std::mt19937 random(20261213);
    for (const char* name : fixtures) {
        const std::vector<std::uint8_t> original = testing::load_fixture(name);
        // A non-empty file is required because random() % bytes.size() below would divide by zero.
        ASSERT_FALSE(original.empty()) << name;
        for (int round = 0; round < 150; ++round) {
            std::vector<std::uint8_t> bytes = original;
            // One round in three cuts the file to a random shorter length, which may be zero. The
            // other rounds overwrite one to eight random bytes, half the time with one of the
            // boundary values.
            if (round % 3 == 0) {
                bytes.resize(random() % bytes.size());
            } else {
                static constexpr std::uint8_t kValues[] = {0x00, 0xFF, 0x7F, 0x80, 0x01};
                for (unsigned n = 1 + random() % 8; n > 0; --n) {
                    std::uint8_t v = (random() & 1) ? kValues[random() % 5] : std::uint8_t(random());
                    bytes[random() % bytes.size()] = v;
                }
            }
            FileEntry e;
            e.path = name;
            e.size = bytes.size();
            e.view = ByteView(bytes.data(), bytes.size());
            // The test passes as long as dump_entry returns without an exception escaping.
            dump_entry(e);
            // Discards the captured text so it does not build up across rounds.
            output();
        }
    }
}

}  // namespace
}  // namespace binspy
