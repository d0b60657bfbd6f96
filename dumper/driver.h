// The dumper's run: command line, option table, the list of files, opening
// and mapping each file, trying the file kinds in order under the per-file
// guard, messages and exit codes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dumper/system.h"
#include "dumper/view.h"

namespace binspy {

// One file to dump. Cabinet members are entries without a path whose view
// points into memory the cabinet dump owns.
struct FileEntry {
    std::string path;  // as built from the argument; empty for in-memory members
    std::int64_t write_time = 0;
    std::uint64_t size = 0;
    sys::Mapping mapping;  // present while the file is open
    ByteView view;         // the file's bytes while it is open
};

// The whole program: returns the exit code (0, or 1 after any error).
int run_dumper(int argc, char** argv);

// Takes the main thread's identity and installs the interrupt handler.
void dump_init();
// Options and file patterns, in order; may end the run (usage, fatal messages).
void parse_arguments(const std::vector<std::string>& args);

// Keywords of the option table, in the order they are tried.
enum class Keyword {
    none, ALL, ARCHIVEMEMBERS, COMMENTS, DEBUG, DIRECTIVES, DISASM, EXPORTS, GUID, HEADERS,
    HELP, QUESTION, IMPORTS, LINENUMBERS, LINKERMEMBER, PDATA, RAWDATA, RELOCATIONS, RESOURCES,
    SECTION, SECURITY, SYMBOLS, WCELOAD, LOADCONFIG, TLS, CLRHEADER, DEPENDENTS,
};
// Matches the option text after the switch character; *rest becomes the text
// after the keyword (for SECTION, the name after the colon).
Keyword match_option(const std::string& text, std::string* rest);

void add_file_pattern(const std::string& argument);
std::vector<FileEntry>& file_list();

std::uint32_t open_entry(FileEntry& e);
std::uint32_t close_entry(FileEntry& e);

// Runs the file-kind tests in order under the per-file guard: a read outside
// the file or another failure while dumping reports "Internal error (main)."
// and returns; an unclaimed file reports "Unrecognized file format.".
void dump_entry(FileEntry& e);
// The file-kind tests in order, without the guard; true when one claimed the
// file (cabinet members go through this inside their container's guard).
bool try_file_kinds(FileEntry& e);

[[noreturn]] void exit_dumper(int code);
[[noreturn]] void usage();

// For tests and fuzz targets: instead of ending the process, exit_dumper calls
// the hook (which must not return, for example it throws). nullptr restores
// the process exit.
using ExitHook = void (*)(int code);
void set_exit_hook(ExitHook hook);
// Forgets options, files, errors and the summary (tests run many "runs").
void reset_run_state();

}  // namespace binspy
