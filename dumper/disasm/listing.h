// The disassembly listing of a code section: label lines from COFF symbols or
// exported names, source lines interleaved as the COFF line numbers pass by,
// and one line per instruction with its address, code bytes and text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dumper/context.h"
#include "dumper/disasm/targets.h"

namespace binspy {

// The decoder interface every instruction set plugs into the listing with:
// decode the instruction at code[pos] (address pc), write its text, return
// its length (at least 1).
using DecodeOne = std::size_t (*)(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text,
                                  std::size_t text_size, const disasm::TargetContext* targets);

// How one machine's instructions are listed.
struct IsaListing {
    std::uint16_t machine;
    int address_digits;       // 8 or 16; 0: 16 in PE32+ images, 8 elsewhere
    int code_bytes_width;     // the code-bytes column
    int fixed_step;           // 0: the decoder's length; else the instruction size
    bool word_msb_first;      // code bytes of a fixed-size word, most significant first
    DecodeOne decode;         // nullptr: no decoder for this machine yet
    // Thumb code: halfwords as code bytes ("%04X" each, one blank between)
    // and the IT block carried from one instruction to the next.
    bool thumb = false;
};

// The listing of the machine, or nullptr when the machine has no decoder.
const IsaListing* isa_listing(std::uint16_t machine);
inline bool disasm_supported(std::uint16_t machine) { return isa_listing(machine) != nullptr; }

// Lists the code section whose data lies at file offset data (size bytes),
// starting at address, with 1-based section_number. ctx must hold the
// section's relocations and line numbers.
void list_code_section(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address,
                       std::uint16_t section_number);
// The same with the listing of a given instruction set (isa.decode must be set).
void list_code_section(const DumpContext& ctx, const IsaListing& isa, std::uint64_t data, std::uint32_t size,
                       std::uint64_t address, std::uint16_t section_number);

// A symbol that can label an address of its section: storage class
// external, static or label, or a function type.
struct LabelSymbol {
    std::uint64_t address;  // value + image base
    std::uint32_t index;    // symbol-table index
    bool function;
    bool named;  // the name does not begin with "."
};

// The label symbols of a whole symbol table by section number, in table order.
struct ListingSymbols {
    std::unordered_map<std::int16_t, std::vector<LabelSymbol>> by_section;
};

// The label candidates of one section, indexed by address once: qualifying
// COFF symbols in table order, then exported names.
class LabelIndex {
public:
    LabelIndex(const DumpContext& ctx, std::uint16_t section_number);

    using Symbol = LabelSymbol;
    struct Export {
        std::uint64_t address;
        std::uint64_t name_offset;  // file offset of the name
    };
    // The qualifying symbols at address, in table order (count 0: none), and
    // the first exported name there. Addresses must be asked in ascending
    // order: the lookups walk cursors forward.
    const Symbol* symbols_at(std::uint64_t address, std::size_t& count);
    const Export* export_at(std::uint64_t address);

private:
    std::vector<Symbol> symbols_;
    std::vector<Export> exports_;
    std::size_t symbol_cursor_ = 0;
    std::size_t export_cursor_ = 0;
};

// Fills label (label_size bytes, at most 1023 characters of name) with the
// name of the symbol or export at address; false when there is none. Calls
// sync_source_to_function for every function symbol at the address.
bool find_label(const DumpContext& ctx, LabelIndex& labels, std::uint64_t address, char* label,
                std::size_t label_size);

// Source lines for the listing (one source file at a time, program-wide).
void open_source_file(const DumpContext& ctx);
void close_source_file();
void sync_source_to_function(const DumpContext& ctx, std::uint32_t symbol_index);
void sync_source_to_address(const DumpContext& ctx, std::uint64_t address);

}  // namespace binspy
