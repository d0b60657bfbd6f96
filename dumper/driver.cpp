#include "dumper/driver.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "dumper/debug/codeview.h"
#include "dumper/filekinds.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/rawdata.h"

namespace binspy {

namespace {

std::vector<FileEntry> g_files;
std::unordered_map<std::string, std::size_t> g_file_index;  // path -> position in g_files
ExitHook g_exit_hook = nullptr;

struct KeywordRow {
    const char* text;
    Keyword keyword;
};
constexpr KeywordRow kKeywords[] = {
    {"ALL", Keyword::ALL},
    {"ARCHIVEMEMBERS", Keyword::ARCHIVEMEMBERS},
    {"COMMENTS", Keyword::COMMENTS},
    {"DEBUG", Keyword::DEBUG},
    {"DIRECTIVES", Keyword::DIRECTIVES},
    {"DISASM", Keyword::DISASM},
    {"EXPORTS", Keyword::EXPORTS},
    {"GUID", Keyword::GUID},
    {"HEADERS", Keyword::HEADERS},
    {"HELP", Keyword::HELP},
    {"?", Keyword::QUESTION},
    {"IMPORTS", Keyword::IMPORTS},
    {"LINENUMBERS", Keyword::LINENUMBERS},
    {"LINKERMEMBER", Keyword::LINKERMEMBER},
    {"PDATA", Keyword::PDATA},
    {"RAWDATA", Keyword::RAWDATA},
    {"RELOCATIONS", Keyword::RELOCATIONS},
    {"RESOURCES", Keyword::RESOURCES},
    {"SECTION", Keyword::SECTION},
    {"SECURITY", Keyword::SECURITY},
    {"SYMBOLS", Keyword::SYMBOLS},
    {"WCELOAD", Keyword::WCELOAD},
    // Later additions come last, so that no option text that matched an
    // older keyword matches one of them first.
    {"LOADCONFIG", Keyword::LOADCONFIG},
    {"TLS", Keyword::TLS},
    {"CLRHEADER", Keyword::CLRHEADER},
    {"DEPENDENTS", Keyword::DEPENDENTS},
};

constexpr const char* kUsageOptions[] = {
    "/ALL\n",          "/ARCHIVEMEMBERS\n",
    "/CLRHEADER\n",    "/COMMENTS\n",
    "/DEBUG[:{CV|CVALL}]\n", "/DEPENDENTS\n",
    "/DIRECTIVES\n",   "/DISASM[:{NOCODEBYTES|NOSOURCE}]\n",
    "/EXPORTS\n",      "/HEADERS\n",
    "/IMPORTS\n",      "/LINENUMBERS\n",
    "/LINKERMEMBER[:{1|2}]\n", "/LOADCONFIG\n",
    "/PDATA\n",
    "/RAWDATA[:{NONE|BYTES|SHORTS|LONGS}]\n", "/RELOCATIONS\n",
    "/RESOURCES[:{HEADERS|DATA|ALL}]\n", "/SECTION:name\n",
    "/SYMBOLS[:NOAUX]\n", "/TLS\n",
    "/WCELOAD\n",
};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text_nocase(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

bool starts_with_nocase(const std::string& text, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (ascii_upper(text[i]) != ascii_upper(prefix[i])) return false;
    return true;
}

void add_section_filter(const std::string& name) {
    auto& filter = options().section_filter;
    for (const auto& known : filter)
        if (same_text_nocase(known, name.c_str())) return;
    filter.insert(filter.begin(), name);
}

void apply_option(const std::string& text) {
    std::string arg;
    Keyword k = match_option(text, &arg);
    DumpOptions& o = options();
    auto is = [&](const char* form) { return same_text_nocase(arg, form); };
    switch (k) {
    case Keyword::none:
        report_message(table_warning(kMsgUnknownOption), text.c_str());
        break;
    case Keyword::ALL:
        o.archive_members = o.linker_member_1 = o.linker_member_2 = o.directives = true;
        // Everything: CodeView included, in its full form as /DEBUG:CVALL gives it
        // (the full form alone, without the switch that turns CodeView on, would
        // print only the hint to use /DEBUG:CV).
        o.disasm = o.exports = o.imports = o.debug_directory = o.codeview = o.codeview_all = true;
        o.headers = o.line_numbers = o.pdata = o.relocations = true;
        o.resource_headers = o.resource_data = o.symbols = o.symbol_aux = true;
        o.comments = o.wceload = true;
        o.load_config = o.tls = o.clr_header = o.dependents = true;
        o.raw_data_unit = 1;
        o.guids = false;
        break;
    case Keyword::ARCHIVEMEMBERS: o.archive_members = true; break;
    case Keyword::COMMENTS: o.comments = true; break;
    case Keyword::DEBUG:
        if (arg.empty()) {
            o.debug_directory = true;
        } else if (is(":CV")) {
            o.debug_directory = o.codeview = true;
            o.codeview_all = false;
        } else if (is(":CVALL")) {
            o.debug_directory = o.codeview = o.codeview_all = true;
        } else {
            report_message(table_fatal(kMsgBadDebugArg));
        }
        break;
    case Keyword::DIRECTIVES: o.directives = true; break;
    case Keyword::DISASM:
        o.disasm = true;
        if (is(":NOCODEBYTES")) o.no_code_bytes = true;
        else if (is(":NOSOURCE")) o.no_source = true;
        break;
    case Keyword::EXPORTS: o.exports = true; break;
    case Keyword::GUID: o.guids = true; break;
    case Keyword::HEADERS: o.headers = true; break;
    case Keyword::HELP:
    case Keyword::QUESTION: usage();
    case Keyword::IMPORTS: o.imports = true; break;
    case Keyword::LINENUMBERS: o.line_numbers = true; break;
    case Keyword::LINKERMEMBER:
        if (arg.empty()) o.linker_member_1 = o.linker_member_2 = true;
        else if (arg == ":1") o.linker_member_1 = true;
        else if (arg == ":2") o.linker_member_2 = true;
        else report_message(table_fatal(kMsgBadLinkerMemberArg));
        break;
    case Keyword::PDATA: o.pdata = true; break;
    case Keyword::RAWDATA:
        if (arg.empty() || is(":BYTES")) o.raw_data_unit = 1;
        else if (is(":NONE")) o.raw_data_unit = 0;
        else if (is(":SHORTS")) o.raw_data_unit = 2;
        else if (is(":LONGS")) o.raw_data_unit = 4;
        else report_message(table_fatal(kMsgBadRawDataArg));
        break;
    case Keyword::RELOCATIONS: o.relocations = true; break;
    case Keyword::RESOURCES:
        if (arg.empty() || is(":DATA")) o.resource_data = true;
        else if (is(":HEADERS")) o.resource_headers = true;
        else if (is(":ALL")) o.resource_headers = o.resource_data = true;
        else report_message(table_fatal(kMsgBadResourcesArg));
        break;
    case Keyword::SECTION: add_section_filter(arg); break;
    case Keyword::SECURITY: o.security = true; break;
    case Keyword::SYMBOLS:
        if (arg.empty()) o.symbols = o.symbol_aux = true;
        else if (is(":NOAUX")) o.symbols = true;
        else report_message(table_fatal(kMsgBadSymbolsArg));
        break;
    case Keyword::WCELOAD: o.wceload = true; break;
    case Keyword::LOADCONFIG: o.load_config = true; break;
    case Keyword::TLS: o.tls = true; break;
    case Keyword::CLRHEADER: o.clr_header = true; break;
    case Keyword::DEPENDENTS: o.dependents = true; break;
    }
}

// On POSIX an absolute path begins with the switch character '/': such an
// argument is a file name when it names something that exists or has a
// second '/' (no option text contains one).
bool slash_argument_is_path(const std::string& arg) {
    return arg.find('/', 1) != std::string::npos || sys::path_exists(arg);
}

}  // namespace

std::vector<FileEntry>& file_list() { return g_files; }

void set_exit_hook(ExitHook hook) { g_exit_hook = hook; }

void reset_run_state() {
    for (auto& e : g_files) close_entry(e);
    g_files.clear();
    g_file_index.clear();
    options() = DumpOptions{};
    reset_error_count();
    summary_reset();
    codeview_begin_file();
}

Keyword match_option(const std::string& text, std::string* rest) {
    for (const KeywordRow& row : kKeywords) {
        if (!starts_with_nocase(text, row.text)) continue;
        std::string after = text.substr(std::strlen(row.text));
        if (row.keyword == Keyword::SECTION) {
            if (after.size() < 2 || after[0] != ':')
                report_message(table_fatal(kMsgNoArgument), "SECTION");
            after.erase(0, 1);
        }
        if (rest) *rest = std::move(after);
        return row.keyword;
    }
    if (rest) rest->clear();
    return Keyword::none;
}

void add_file_pattern(const std::string& argument) {
    // The folder part ends at the last '/' or '\' (so patterns written with
    // Windows separators still work); wildcards act within the last part.
    std::size_t cut = argument.find_last_of("/\\");
    std::string dir_part = cut == std::string::npos ? std::string() : argument.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? argument : argument.substr(cut + 1);
    std::string folder = dir_part;
    for (char& c : folder)
        if (c == '\\') c = '/';

    std::vector<sys::DirEntry> found;
    sys::list_matches(folder, pattern, found);
    if (found.empty()) report_message(table_fatal(kMsgFileNotFound), argument.c_str());

    for (const auto& d : found) {
        std::string path = dir_part + d.name;
        auto [it, added] = g_file_index.emplace(path, g_files.size());
        if (added) {
            g_files.emplace_back();
            g_files.back().path = path;
        }
        FileEntry& e = g_files[it->second];
        e.write_time = d.write_time;
        e.size = d.size;
    }
}

void parse_arguments(const std::vector<std::string>& args) {
    if (args.empty()) usage();
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (!options_ended && arg == "--") {
            options_ended = true;
            continue;
        }
        bool is_option = !options_ended && !arg.empty() &&
                         (arg[0] == '-' || (arg[0] == '/' && !slash_argument_is_path(arg)));
        if (is_option) apply_option(arg.substr(1));
        else add_file_pattern(arg);
    }
}

std::uint32_t open_entry(FileEntry& e) {
    std::string path = e.path;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::uint32_t err = sys::map_file(path, e.mapping);
    if (err != 0) return err;
    e.size = e.mapping.size;
    e.view = ByteView(e.mapping.data, e.mapping.size, true);
    return 0;
}

std::uint32_t close_entry(FileEntry& e) {
    e.view = ByteView();
    return sys::unmap_file(e.mapping);
}

bool try_file_kinds(FileEntry& e) {
    using Test = int (*)(FileEntry&);
    static constexpr Test kTests[] = {try_image, try_res,  try_archive, try_object,
                                      try_dbg,   try_pdb,  try_cabinet, try_wceload};
    for (Test test : kTests)
        if (test(e)) return true;
    return false;
}

void dump_entry(FileEntry& e) {
    try {
        if (!try_file_kinds(e)) report_message(table_error(kMsgUnrecognizedFormat));
    } catch (const std::bad_alloc&) {
        report_message(system_fatal(sys::kErrOutOfMemory));
    } catch (const std::exception&) {
        // ReadOutside above all: a damaged file led a dump outside its bytes.
        report_message(table_error(kMsgInternalError), "main");
        return;
    }
    // The file shrank while it was dumped: what was read past its new end
    // was zeros, not the file, so the dump ends as a read outside it would.
    if (sys::mapping_shrank(e.mapping)) report_message(table_error(kMsgInternalError), "main");
}

void exit_dumper(int code) {
    for (auto& e : g_files) close_entry(e);
    out().flush();
    // Output that never reached its file is no successful dump.
    if (out().write_failed()) code = 1;
    if (g_exit_hook) g_exit_hook(code);
    std::_Exit(code);
}

void usage() {
    Output& o = out();
    o.print("Korvin Binary File Dumper, Version 4.50.4\n");
    o.print("Syntax:\n%s [options] filename{.EXE|.DLL|.LIB|.OBJ|.RES|.DBG|.PDB|.CAB}\n\n", "BINSPY");
    o.print("Options:\n");
    for (const char* line : kUsageOptions) o.write(line);
    exit_dumper(1);
}

void dump_init() {
    if (!sys::install_interrupt_handler()) report_message(table_fatal(kMsgInternalError), "dump_init");
}

int run_dumper(int argc, char** argv) {
    try {
        dump_init();
        parse_arguments(std::vector<std::string>(argv + 1, argv + argc));
        for (FileEntry& e : g_files) {
            std::uint32_t err = open_entry(e);
            if (err == sys::kErrFileNotFound || err == sys::kErrPathNotFound)
                report_message(table_fatal(kMsgFileNotFound), e.path.c_str());
            else if (err != 0)
                report_message(system_fatal(err));
            out().print("\nDump of %s\n", e.path.c_str());
            codeview_begin_file();
            dump_entry(e);
            err = close_entry(e);
            if (err != 0) report_message(system_fatal(err));
        }
        if (error_count() != 0) exit_dumper(1);
        summary_print();
    } catch (const std::bad_alloc&) {
        report_message(system_fatal(sys::kErrOutOfMemory));
    }
    exit_dumper(0);
}

}  // namespace binspy
