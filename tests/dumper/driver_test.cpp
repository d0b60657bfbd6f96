// The command line: option table, switch characters, fatal arguments, the file
// list built from patterns, and the message lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dumper/driver.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {
namespace {

struct Exited {
    int code;
};
[[noreturn]] void throw_exit(int code) { throw Exited{code}; }

// Runs parse_arguments on a fresh run state; returns the exit code of an
// ended run, or -1 when parsing went through. The text printed goes to *text.
int parse(const std::vector<std::string>& args, std::string* text) {
    reset_run_state();
    set_exit_hook(throw_exit);
    text->clear();
    out().capture(text);
    int code = -1;
    try {
        parse_arguments(args);
    } catch (const Exited& e) {
        code = e.code;
    }
    out().flush();
    out().to_fd(1);
    set_exit_hook(nullptr);
    return code;
}

struct OptionCase {
    std::vector<std::string> args;
    std::function<bool(const DumpOptions&)> holds;
    const char* text;  // exact output of the parse
    int exit_code;     // -1: the run goes on
};

TEST(Options, TableOfCommandLines) {
    const std::string usage_head = "Korvin Binary File Dumper, Version 4.50.4\n";
    const OptionCase cases[] = {
        {{"/HEADERS"}, [](auto& o) { return o.headers && !o.comments; }, "", -1},
        {{"/headers"}, [](auto& o) { return o.headers; }, "", -1},
        {{"/HeadersXYZ"}, [](auto& o) { return o.headers; }, "", -1},
        {{"-headers"}, [](auto& o) { return o.headers; }, "", -1},
        {{"-RAWDATA:longs"}, [](auto& o) { return o.raw_data_unit == 4; }, "", -1},
        {{"/RAWDATA"}, [](auto& o) { return o.raw_data_unit == 1; }, "", -1},
        {{"/RAWDATA:SHORTS"}, [](auto& o) { return o.raw_data_unit == 2; }, "", -1},
        {{"/ALL", "/RAWDATA:NONE"}, [](auto& o) { return o.raw_data_unit == 0 && o.headers; }, "", -1},
        {{"/RAWDATA:WORDS"}, nullptr,
         "BINSPY: fatal error: Invalid /RAWDATA argument; use NONE, BYTES, SHORTS or LONGS.\n", 1},
        {{"/ALL"},
         [](auto& o) {
             return o.archive_members && o.linker_member_1 && o.linker_member_2 && o.directives &&
                    o.disasm && o.exports && o.imports && o.debug_directory && o.codeview_all &&
                    o.headers && o.line_numbers && o.pdata && o.relocations && o.resource_headers &&
                    o.resource_data && o.symbols && o.symbol_aux && o.comments && o.wceload &&
                    o.codeview && o.raw_data_unit == 1 && !o.guids && !o.no_code_bytes &&
                    !o.no_source && !o.security && o.load_config && o.tls && o.clr_header && o.dependents;
         },
         "", -1},
        {{"/GUID", "/ALL"}, [](auto& o) { return !o.guids; }, "", -1},
        {{"/ALL", "/DEBUG:CV"}, [](auto& o) { return o.codeview && !o.codeview_all; }, "", -1},
        {{"/DEBUG:cvall"}, [](auto& o) { return o.debug_directory && o.codeview && o.codeview_all; }, "", -1},
        {{"/DEBUG"}, [](auto& o) { return o.debug_directory && !o.codeview; }, "", -1},
        {{"/DEBUG:CVX"}, nullptr, "BINSPY: fatal error: Invalid /DEBUG argument; use CV or CVALL.\n", 1},
        {{"/DISASM:XYZ"}, [](auto& o) { return o.disasm && !o.no_code_bytes && !o.no_source; }, "", -1},
        {{"/DISASM:nocodebytes"}, [](auto& o) { return o.disasm && o.no_code_bytes; }, "", -1},
        {{"/DISASM:NOSOURCE"}, [](auto& o) { return o.disasm && o.no_source; }, "", -1},
        {{"/LINKERMEMBER"}, [](auto& o) { return o.linker_member_1 && o.linker_member_2; }, "", -1},
        {{"/LINKERMEMBER:2"}, [](auto& o) { return !o.linker_member_1 && o.linker_member_2; }, "", -1},
        {{"/LINKERMEMBER:3"}, nullptr,
         "BINSPY: fatal error: Invalid /LINKERMEMBER argument; use 1 or 2.\n", 1},
        {{"/RESOURCES"}, [](auto& o) { return o.resource_data && !o.resource_headers; }, "", -1},
        {{"/RESOURCES:headers"}, [](auto& o) { return !o.resource_data && o.resource_headers; }, "", -1},
        {{"/RESOURCES:ALL"}, [](auto& o) { return o.resource_data && o.resource_headers; }, "", -1},
        {{"/RESOURCES:X"}, nullptr,
         "BINSPY: fatal error: Invalid /RESOURCES argument; use HEADERS, DATA or ALL.\n", 1},
        {{"/SYMBOLS"}, [](auto& o) { return o.symbols && o.symbol_aux; }, "", -1},
        {{"/SYMBOLS:NOAUX"}, [](auto& o) { return o.symbols && !o.symbol_aux; }, "", -1},
        {{"/SYMBOLS:AUX"}, nullptr, "BINSPY: fatal error: Invalid /SYMBOLS argument; use NOAUX.\n", 1},
        {{"/SECTION"}, nullptr, "BINSPY: fatal error: No argument specified with option /SECTION.\n", 1},
        {{"/section:"}, nullptr, "BINSPY: fatal error: No argument specified with option /SECTION.\n", 1},
        {{"/SECTION:.text", "/SECTION:.TEXT", "/SECTION:.data"},
         [](auto& o) { return o.section_filter == std::vector<std::string>{".data", ".text"}; }, "", -1},
        {{"/SECURITY", "/WCELOAD", "/PDATA", "/COMMENTS", "/GUID"},
         [](auto& o) { return o.security && o.wceload && o.pdata && o.comments && o.guids; }, "", -1},
        {{"/FOO", "/HEADERS"}, [](auto& o) { return o.headers; },
         "BINSPY: warning: Unrecognized option 'FOO'; ignored.\n", -1},
        {{"-"}, nullptr, "BINSPY: warning: Unrecognized option ''; ignored.\n", -1},
        {{"/loadconfig", "-TLS", "/DependentsX"},
         [](auto& o) { return o.load_config && o.tls && o.dependents && !o.headers; }, "", -1},
        {{"/TLS"}, [](auto& o) { return o.tls && !o.load_config && !o.dependents && !o.clr_header; }, "", -1},
        {{"/CLRHEADERS"}, [](auto& o) { return o.clr_header && !o.headers; }, "", -1},
        // ALLX is ALL: the first keyword that the text begins with wins.
        {{"/ALLX"}, [](auto& o) { return o.headers; }, "", -1},
    };
    for (const OptionCase& c : cases) {
        std::string text;
        int code = parse(c.args, &text);
        std::string where = c.args.front() + (c.args.size() > 1 ? " ..." : "");
        EXPECT_EQ(code, c.exit_code) << where;
        EXPECT_EQ(text, c.text) << where;
        if (c.holds) {
            EXPECT_TRUE(c.holds(options())) << where;
        }
    }
}

TEST(Options, HelpAndNoArgumentsPrintUsageAndEndWithOne) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"/?"}, {"/HELP"}, {"-help"}, {"/HEADERS", "/?", "/FOO"}}) {
        std::string text;
        EXPECT_EQ(parse(args, &text), 1);
        EXPECT_EQ(text.rfind("Korvin Binary File Dumper, Version 4.50.4\nSyntax:\nBINSPY [options] ", 0), 0u);
        EXPECT_NE(text.find("Options:\n/ALL\n/ARCHIVEMEMBERS\n"), std::string::npos);
        EXPECT_EQ(text.find("GUID"), std::string::npos) << "GUID is not listed";
        EXPECT_EQ(text.substr(text.size() - 31), "/SYMBOLS[:NOAUX]\n/TLS\n/WCELOAD\n");
        for (const char* later : {"\n/CLRHEADER\n", "\n/DEPENDENTS\n", "\n/LOADCONFIG\n", "\n/TLS\n"})
            EXPECT_NE(text.find(later), std::string::npos) << later;
        EXPECT_EQ(text.find("Unrecognized"), std::string::npos) << "parsing stops at the help option";
    }
}

TEST(Options, MatchOptionTriesKeywordsInTableOrder) {
    std::string rest;
    EXPECT_EQ(match_option("SECURITY", &rest), Keyword::SECURITY);
    EXPECT_EQ(match_option("DISASM:NOSOURCE", &rest), Keyword::DISASM);
    EXPECT_EQ(rest, ":NOSOURCE");
    EXPECT_EQ(match_option("relocationsX", &rest), Keyword::RELOCATIONS);
    EXPECT_EQ(rest, "X");
    EXPECT_EQ(match_option("?", &rest), Keyword::QUESTION);
    EXPECT_EQ(match_option("HEADER", &rest), Keyword::none);
    EXPECT_EQ(match_option("SECTION:.rdata$zz", &rest), Keyword::SECTION);
    EXPECT_EQ(rest, ".rdata$zz");
}

// A scratch folder with a few files; the test runs inside it.
class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() /
               ("binspy_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "sub");
        for (const char* name : {"b.obj", "a.obj", "c.exe", "sub/x.obj", "sub/y.obj", "-dash.obj"})
            std::ofstream(dir_ / name) << "MZ";
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        reset_run_state();
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto& e : file_list()) p.push_back(e.path);
        return p;
    }
    std::filesystem::path old_, dir_;
};

TEST_F(FileListTest, PatternsExpandInNameOrderAndFilesAreListedOnce) {
    std::string text;
    EXPECT_EQ(parse({"*.obj", "c.exe", "a.obj", "sub/*", "sub\\?.obj"}, &text), -1);
    EXPECT_EQ(paths(), (std::vector<std::string>{"-dash.obj", "a.obj", "b.obj", "c.exe", "sub/x.obj",
                                                 "sub/y.obj", "sub\\x.obj", "sub\\y.obj"}));
    EXPECT_EQ(file_list()[1].size, 2u);
}

TEST_F(FileListTest, NoMatchIsFatalWithTheArgument) {
    std::string text;
    EXPECT_EQ(parse({"a.obj", "*.lib"}, &text), 1);
    EXPECT_EQ(text, "BINSPY: fatal error: File not found: '*.lib'.\n");
    EXPECT_EQ(parse({"nofolder/a.obj"}, &text), 1);
    EXPECT_EQ(text, "BINSPY: fatal error: File not found: 'nofolder/a.obj'.\n");
}

TEST_F(FileListTest, SlashArgumentsAreFilesWhenTheyArePaths) {
    std::string text;
    const std::string abs = (dir_ / "a.obj").string();
    const std::string pattern = (dir_ / "sub" / "*.obj").string();
    EXPECT_EQ(parse({abs, pattern, "/HEADERS"}, &text), -1);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(options().headers);
    EXPECT_EQ(paths(), (std::vector<std::string>{abs, (dir_ / "sub/x.obj").string(),
                                                 (dir_ / "sub/y.obj").string()}));
    // A second slash makes a file name even when nothing is there.
    EXPECT_EQ(parse({"/no/such/file.obj"}, &text), 1);
    EXPECT_EQ(text, "BINSPY: fatal error: File not found: '/no/such/file.obj'.\n");
}

TEST_F(FileListTest, DoubleDashEndsTheOptions) {
    std::string text;
    EXPECT_EQ(parse({"-headers", "--", "-dash.obj"}, &text), -1);
    EXPECT_TRUE(options().headers);
    EXPECT_EQ(paths(), std::vector<std::string>{"-dash.obj"});
}

TEST_F(FileListTest, OpenFailuresCarryWindowsErrorNumbers) {
    std::ofstream("empty.bin").close();
    const struct {
        const char* path;
        std::uint32_t error;
    } cases[] = {
        {"a.obj", 0},
        {"gone.obj", 2},       // file not found
        {"nodir/a.obj", 3},    // path not found
        {"a.obj/x", 3},        // a file used as a folder
        {"sub", 5},            // a folder is no file to read
        {"empty.bin", 1006},   // an empty file cannot be mapped
    };
    for (const auto& c : cases) {
        FileEntry e;
        e.path = c.path;
        EXPECT_EQ(open_entry(e), c.error) << c.path;
        if (c.error == 0) {
            EXPECT_EQ(e.view.size(), 2u);
        }
        EXPECT_EQ(close_entry(e), 0u) << c.path;
        EXPECT_EQ(e.mapping.fd, -1);
    }
}

TEST_F(FileListTest, AFileThatShrinksWhileMappedEndsItsDumpAsAReadOutside) {
    // An image header whose PE signature lies in the second page; the file
    // loses that page after mapping, as when a build rewrites it meanwhile.
    std::string bytes(0x2000, '\0');
    bytes[0] = 'M', bytes[1] = 'Z';
    bytes[0x3C] = 0x00, bytes[0x3D] = 0x18;  // PE header at 0x1800
    bytes.replace(0x1800, 4, std::string("PE\0\0", 4));
    std::ofstream("shrinks.exe", std::ios::binary) << bytes;
    FileEntry e;
    e.path = "shrinks.exe";
    ASSERT_EQ(open_entry(e), 0u);
    std::filesystem::resize_file("shrinks.exe", 0x1000);
    reset_error_count();
    std::string text;
    out().capture(&text);
    dump_entry(e);  // without the guard the read of the lost page ends the process (SIGBUS)
    out().flush();
    out().to_fd(1);
    EXPECT_NE(text.find("Internal error (main)."), std::string::npos) << text;
    EXPECT_GE(error_count(), 1u);
    EXPECT_EQ(close_entry(e), 0u);

    FileEntry again;  // a fresh mapping of the same (now whole) file is sound
    again.path = "shrinks.exe";
    ASSERT_EQ(open_entry(again), 0u);
    text.clear();
    out().capture(&text);
    dump_entry(again);
    out().flush();
    out().to_fd(1);
    EXPECT_EQ(text.find("Internal error (main)."), std::string::npos) << text;
    EXPECT_EQ(close_entry(again), 0u);
}

TEST(Messages, PrefixSeverityTextAndCount) {
    reset_run_state();
    std::string text;
    out().capture(&text);
    EXPECT_EQ(report_message(0), 0u);
    EXPECT_EQ(report_message(kSeverityError), 0u) << "low 16 bits zero: nothing happens";
    EXPECT_EQ(report_message(table_warning(kMsgUnknownOption), "X"), kSeverityWarning);
    EXPECT_EQ(error_count(), 0u);
    EXPECT_EQ(report_message(table_error(kMsgInternalError), "main"), kSeverityError);
    EXPECT_EQ(report_message(kFromTable | 99), 0u);
    EXPECT_EQ(report_message(kSeverityError | 2), kSeverityError);
    EXPECT_EQ(report_message(kSeverityWarning | 0x7ABC), kSeverityWarning);
    out().flush();
    EXPECT_EQ(error_count(), 2u);
    EXPECT_EQ(text,
              "BINSPY: warning: Unrecognized option 'X'; ignored.\n"
              "BINSPY: error: Internal error (main).\n"
              "BINSPY: * message not found *\n"
              "BINSPY: error: No such file or directory\n"
              "BINSPY: warning: Severe system error 31420\n");
    out().to_fd(1);
    reset_run_state();
}

TEST(Messages, OutputThatCannotBeWrittenEndsTheRunWithOne) {
    const int full = ::open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full";
    reset_run_state();
    set_exit_hook(throw_exit);
    auto exit_code = [] {
        try {
            exit_dumper(0);
        } catch (const Exited& e) {
            return e.code;
        }
        return -1;
    };
    out().to_fd(full);
    out().print("\nDump of %s\n", "x.obj");
    EXPECT_EQ(exit_code(), 1) << "the disk is full";
    out().to_fd(1);
    EXPECT_EQ(exit_code(), 0) << "a new sink starts without the failure";
    set_exit_hook(nullptr);
    ::close(full);
}

TEST(Messages, FatalCodesEndTheRunWithOne) {
    reset_run_state();
    set_exit_hook(throw_exit);
    std::string text;
    out().capture(&text);
    int code = -1;
    try {
        report_message(system_fatal(14));
    } catch (const Exited& e) {
        code = e.code;
    }
    set_exit_hook(nullptr);
    out().flush();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text, "BINSPY: fatal error: Cannot allocate memory\n");
    out().to_fd(1);
}

}  // namespace
}  // namespace binspy
