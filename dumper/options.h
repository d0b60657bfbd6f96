// The option settings of one run; set while the arguments are parsed and
// read-only afterwards.
#pragma once
#include <string>
#include <vector>

namespace binspy {

struct DumpOptions {
    bool archive_members = false;
    bool linker_member_1 = false, linker_member_2 = false;
    bool directives = false;
    bool disasm = false, no_code_bytes = false, no_source = false;
    bool exports = false;
    bool imports = false;
    bool debug_directory = false, codeview = false, codeview_all = false;
    bool headers = false;
    bool line_numbers = false;
    bool relocations = false;
    bool resource_headers = false, resource_data = false;
    bool symbols = false, symbol_aux = false;
    bool comments = false;
    bool guids = false;
    bool wceload = false;
    bool pdata = false;
    bool security = false;
    bool load_config = false;  // LOADCONFIG
    bool tls = false;          // TLS
    bool clr_header = false;   // CLRHEADER
    bool dependents = false;   // DEPENDENTS
    int raw_data_unit = 0;                    // 0 (none), 1, 2 or 4 bytes per item
    std::vector<std::string> section_filter;  // newest name first; empty = every section
};

// The options of the current run.
DumpOptions& options();

}  // namespace binspy
