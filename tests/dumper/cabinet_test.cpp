// Cabinets: the date and attribute texts of entry lines, the decoder's
// notifications over a cabinet set, entries decoded byte for byte as
// cabextract writes them, and the size bound of a damaged entry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dumper/cabinet.h"
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "platform/cabinet/cabinet.h"
#include "tests/dumper/byte_builder.h"

namespace binspy {
namespace {

namespace cab = xr::cabinet;

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CabinetText, DatesAndAttributes) {
    const auto date = [](int y, int m, int d) { return std::uint16_t((y - 1980) << 9 | m << 5 | d); };
    const auto time = [](int h, int mi, int s) { return std::uint16_t(h << 11 | mi << 5 | s / 2); };
    struct Case {
        std::uint16_t date, time;
        const char* text;
    } cases[] = {
        {date(2021, 3, 4), time(5, 6, 8), "2021-03-04 05.06"},
        {date(1980, 1, 1), time(0, 0, 0), "1980-01-01 00.00"},
        {date(2107, 12, 31), time(23, 59, 58), "2107-12-31 23.59"},
        {date(2000, 2, 29), time(12, 0, 0), "2000-02-29 12.00"},
        {date(2001, 2, 29), time(12, 0, 0), ""},  // no such day
        {date(2001, 0, 1), time(12, 0, 0), ""},
        {date(2001, 13, 1), time(12, 0, 0), ""},
        {date(2001, 1, 0), time(12, 0, 0), ""},
        {date(2001, 1, 1), time(24, 0, 0), ""},
        {date(2001, 1, 1), time(1, 60, 0), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cabinet_date_text(c.date, c.time), c.text) << c.text;
    EXPECT_EQ(cabinet_attribute_text(0), "----");
    EXPECT_EQ(cabinet_attribute_text(0x27), "rhsa");
    EXPECT_EQ(cabinet_attribute_text(0x21 | 0x40 | 0x80), "r--a") << "execute and UTF-8 name bits print nothing";
}

// Records every notification as one line.
struct Recorder : cab::Handler {
    std::vector<std::string> events;
    std::map<std::string, std::vector<std::uint8_t>> entries;
    std::map<std::string, std::vector<std::uint8_t>> files;

    bool open(const std::string& path, std::span<const std::uint8_t>& bytes) override {
        events.push_back("open " + path);
        auto& f = files[path];
        f = read_file(path);
        if (f.empty()) return false;
        bytes = f;
        return true;
    }
    void new_cabinet(std::span<const std::uint8_t>, std::span<const std::uint8_t> reserve) override {
        events.push_back("cabinet reserve " + std::to_string(reserve.size()));
    }
    void new_folder(std::size_t reserve) override { events.push_back("folder reserve " + std::to_string(reserve)); }
    void partial_file(const std::string& name, const std::string& cabinet, const std::string& disk) override {
        events.push_back("partial " + name + " " + cabinet + " " + disk);
    }
    bool copy_file(const cab::Entry& e) override {
        events.push_back("copy " + e.name + " " + std::to_string(e.size));
        return true;
    }
    void close_file(const cab::Entry& e, std::span<const std::uint8_t> data) override {
        events.push_back("close " + e.name + " " + std::to_string(data.size()));
        entries[e.name].assign(data.begin(), data.end());
    }
    void next_cabinet(const std::string& name, const std::string& disk) override {
        events.push_back("next " + name + " " + disk);
    }
    void copy_failed(const cab::Entry& e) override { events.push_back("failed " + e.name); }
};

TEST(CabinetDecoder, SetsAreFollowedIntoTheNextCabinet) {
    struct Case {
        const char* name;
        bool ok;
        std::vector<std::string> events;
    } cases[] = {
        {"set1.cab", true,
         {"open cabinet/set1.cab", "cabinet reserve 0", "copy alpha.txt 100", "folder reserve 0",
          "close alpha.txt 100", "copy image.exe 3093", "next set2.cab Disk 2", "open cabinet/set2.cab",
          "cabinet reserve 0", "close image.exe 3093"}},
        {"set2.cab", true,
         {"open cabinet/set2.cab", "cabinet reserve 0", "partial image.exe set1.cab Disk 1", "copy gamma.txt 50",
          "folder reserve 0", "close gamma.txt 50"}},
        {"lonely.cab", true,
         {"open cabinet/lonely.cab", "cabinet reserve 0", "copy alpha.txt 100", "folder reserve 0",
          "close alpha.txt 100", "copy image.exe 3093", "next gone.cab Disk 2", "open cabinet/gone.cab",
          "failed image.exe"}},
        {"lzx.cab", true,
         {"open cabinet/lzx.cab", "cabinet reserve 6", "copy readme.txt 300", "folder reserve 4",
          "close readme.txt 300", "copy image.exe 3093", "folder reserve 4", "close image.exe 3093"}},
        // A claim of nearly 4 GB over 8 bytes of data fails without taking the memory.
        {"huge.cab", true,
         {"open cabinet/huge.cab", "cabinet reserve 0", "copy huge.bin 4294967280", "folder reserve 0",
          "failed huge.bin", "copy small.txt 8", "close small.txt 8"}},
        {"badtable.cab", false, {"open cabinet/badtable.cab"}},
    };
    for (const Case& c : cases) {
        cab::Decoder d;
        ASSERT_TRUE(d.ok());
        Recorder r;
        EXPECT_EQ(d.copy(c.name, "cabinet/", r), c.ok) << c.name;
        EXPECT_EQ(r.events, c.events) << c.name;
    }
    cab::Decoder d;
    Recorder r;
    ASSERT_TRUE(d.copy("set1.cab", "cabinet/", r));
    EXPECT_EQ(r.entries["image.exe"], read_file("coff/hand32.exe")) << "continued across the cabinets";
}

TEST(CabinetDecoder, HandlerExceptionsPassThrough) {
    struct Throws : Recorder {
        void close_file(const cab::Entry&, std::span<const std::uint8_t>) override { throw std::runtime_error("x"); }
    };
    cab::Decoder d;
    Throws t;
    EXPECT_THROW(d.copy("set1.cab", "cabinet/", t), std::runtime_error);
    // The decoder is usable again afterwards.
    Recorder r;
    EXPECT_TRUE(d.copy("set1.cab", "cabinet/", r));
    EXPECT_EQ(r.entries.size(), 2u);
}

// Every entry decoded in memory against the files cabextract writes (a
// black box): stored, MSZIP, LZX, signed, and a set continued across cabinets.
TEST(CabinetDecoder, EntriesMatchCabextractByteForByte) {
    if (std::system("cabextract --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cabextract";
    namespace fs = std::filesystem;
    int compared = 0;
    for (const char* name : {"stored.cab", "mszip.cab", "lzx.cab", "signed.cab", "wce.cab", "set1.cab"}) {
        const fs::path dir = fs::path(::testing::TempDir()) / (std::string("cab_") + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string cmd =
            "cabextract -q -d '" + dir.string() + "' 'cabinet/" + name + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
        cab::Decoder d;
        Recorder r;
        ASSERT_TRUE(d.copy(name, "cabinet/", r)) << name;
        ASSERT_FALSE(r.entries.empty());
        for (const auto& [entry, bytes] : r.entries) {
            EXPECT_EQ(bytes, read_file((dir / entry).string())) << name << " " << entry;
            ++compared;
        }
        fs::remove_all(dir);
    }
    EXPECT_EQ(compared, 15);
}

TEST(CabinetDecoder, TheCabinetTest) {
    const auto good = read_file("cabinet/set1.cab");
    cab::Facts f;
    ASSERT_TRUE(cab::test_cabinet(good, f));
    EXPECT_EQ(f.size, good.size());
    EXPECT_EQ(f.folders, 1);
    EXPECT_EQ(f.files, 2);
    EXPECT_EQ(f.set_id, 0x1234);
    EXPECT_EQ(f.number_in_set, 0);
    EXPECT_FALSE(f.has_reserve);
    EXPECT_FALSE(f.has_previous);
    EXPECT_TRUE(f.has_next);
    EXPECT_FALSE(cab::test_cabinet(read_file("cabinet/version12.cab"), f)) << "format 1.2";
    EXPECT_FALSE(cab::test_cabinet(std::span(good).first(35), f)) << "header cut short";
}

TEST(Wceload, ClaimsFromOneHundredBytes) {
    reset_run_state();
    auto setup = read_file("cabinet/setup.000");
    ASSERT_GE(setup.size(), 100u);
    FileEntry e;
    e.view = ByteView(setup.data(), 99);
    std::string text;
    out().capture(&text);
    EXPECT_EQ(try_wceload(e), 0) << "99 bytes";
    e.view = ByteView(setup.data(), 100);
    EXPECT_EQ(try_wceload(e), 1);
    setup[4] = 1;  // "MSCE" must be followed by a zero byte
    e.view = ByteView(setup.data(), setup.size());
    EXPECT_EQ(try_wceload(e), 0);
    out().to_fd(1);
    EXPECT_EQ(text.rfind("\nWCELOAD CAB HEADER\n", 0), 0u) << "no File type line without a path";
    reset_run_state();
}

}  // namespace
}  // namespace binspy
