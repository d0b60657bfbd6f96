#include "dumper/directives.h"

#include <string_view>

#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

void dump_directives(const DumpContext& ctx, const SectionHeader& section) {
    if (!options().directives) return;
    std::string_view text = ctx.file.fixed_text(section.raw_offset, section.raw_size);
    out().print("\n\tLinker directives:\n");
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(start, end - start);
        out().print("\t%.*s\n", int(word.size()), word.data());
        pos = end;
    }
}

}  // namespace binspy
