// Operand values that may be relocated: format_target prints either the name
// of the symbol a relocation puts into the field, or the value as hexadecimal.
// The relocations of the section being listed are indexed once per section.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dumper/context.h"
#include "dumper/disasm/text_out.h"
#include "dumper/view.h"

namespace binspy::disasm {

// Relocations of one section by field address (VirtualAddress + image base);
// where several records share an address the first in table order is kept.
class RelocIndex {
public:
    RelocIndex() = default;
    // Reads ctx.relocs_offset / ctx.reloc_count and the symbol names once.
    explicit RelocIndex(const DumpContext& ctx);

    struct Hit {
        std::string_view name;
        std::uint16_t type;
    };
    // The relocation whose field starts at address, if any.
    bool find(std::uint64_t address, Hit& hit) const;
    bool empty() const { return items_.empty(); }

private:
    struct Item {
        std::uint64_t address;
        std::uint32_t order;  // position in the relocation table
        std::uint32_t name_offset;
        std::uint32_t name_length;
        std::uint16_t type;
        bool named;  // false: the record names no symbol of the table
    };
    std::vector<Item> items_;
    std::string names_;
};

// What the decoders need to print targets: the section's relocations and its
// code bytes (to read the addend stored in a relocated field).
struct TargetContext {
    const RelocIndex* relocs = nullptr;
    ByteView code;                   // the bytes the decoder reads
    std::uint64_t code_address = 0;  // address of code[0]
    int address_digits = 8;          // hex digits of a printed target address
};

// i386 relocation types whose field holds an addend that the listing shows.
inline constexpr std::uint16_t kRelI386Dir32 = 6, kRelI386Dir32Nb = 7, kRelI386Rel32 = 20;

// Appends the relocated symbol's name (with "+%X"/"-%X" of the stored addend
// for DIR32, DIR32NB and REL32) when a relocation applies to the field at
// field_address; otherwise value & mask as "%0*X" with 2, 4 or 8 digits.
void format_target(TextOut& out, const TargetContext* targets, std::uint64_t field_address,
                   std::uint64_t value, std::uint64_t mask);

// AMD64 relocation types whose field holds an addend that the listing shows.
inline constexpr std::uint16_t kRelAmd64Addr64 = 1, kRelAmd64Addr32 = 2, kRelAmd64Addr32Nb = 3,
                               kRelAmd64Rel32 = 4;

// The 64-bit twin for x64 code: the addend of ADDR32, ADDR32NB and REL32 is
// the stored 32-bit value, that of ADDR64 the stored 64-bit value; without a
// relocation value & mask prints with 2, 4, 8 or 16 digits (16 for any mask
// with a nonzero upper half).
void format_target_64(TextOut& out, const TargetContext* targets, std::uint64_t field_address,
                      std::uint64_t value, std::uint64_t mask);

}  // namespace binspy::disasm
