#include "dumper/linenumbers.h"

#include <string>

#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

void dump_line_numbers(const DumpContext& ctx, std::int16_t section_number) {
    if (!options().line_numbers || ctx.linenum_count == 0) return;
    const ByteView& f = ctx.file;
    out().print("\n\tLinenumbers for section #%hd\n", section_number);
    out().print("\n\toffset    line   function\n");
    for (std::uint32_t i = 0; i < ctx.linenum_count; ++i) {
        std::uint64_t at = ctx.linenums_offset + std::uint64_t(i) * kLineNumberSize;
        std::uint32_t address_or_symbol = f.u32(at);
        std::uint16_t line = f.u16(at + 4);
        if (line != 0) {
            out().print("\t%08lX  %5hX\n", (unsigned long)address_or_symbol, line);
        } else {
            std::string name = symbol_name(ctx, ctx.symbol(address_or_symbol), 1023);
            out().print("\t%8lX  %5hX  %s\n", (unsigned long)address_or_symbol, line, name.c_str());
        }
    }
    out().put('\n');
}

}  // namespace binspy
