#include "dumper/relocations.h"

#include <algorithm>
#include <string>

#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

struct TypeName {
    std::uint16_t type;
    const char* name;
};

constexpr TypeName kI386Types[] = {
    {0, "I386_ABSOLUTE"}, {1, "I386_DIR16"},  {2, "I386_REL16"},   {6, "I386_DIR32"}, {7, "I386_DIR32NB"},
    {9, "I386_SEG12"},    {10, "I386_SECTION"}, {11, "I386_SECREL"}, {20, "I386_REL32"},
};
constexpr TypeName kArmTypes[] = {
    {0, "ARM_ABSOLUTE"}, {1, "ARM_ADDR32"},   {2, "ARM_ADDR32NB"},
    {3, "ARM_BRANCH24"}, {14, "ARM_SECTION"}, {15, "ARM_SECREL"},
};
// The 32-bit ARM table of Thumb-2 (ARMNT) objects: the full published set.
constexpr TypeName kArmNtTypes[] = {
    {0, "ARM_ABSOLUTE"},       {1, "ARM_ADDR32"},       {2, "ARM_ADDR32NB"},       {3, "ARM_BRANCH24"},
    {4, "ARM_BRANCH11"},       {10, "ARM_REL32"},       {14, "ARM_SECTION"},       {15, "ARM_SECREL"},
    {16, "ARM_MOV32"},         {17, "THUMB_MOV32"}, {18, "THUMB_BRANCH20"}, {20, "THUMB_BRANCH24"},
    {21, "THUMB_BLX23"},   {22, "ARM_PAIR"},
};
constexpr TypeName kArm64Types[] = {
    {0, "ARM64_ABSOLUTE"},        {1, "ARM64_ADDR32"},         {2, "ARM64_ADDR32NB"},
    {3, "ARM64_BRANCH26"},        {4, "ARM64_PAGEBASE_REL21"}, {5, "ARM64_REL21"},
    {6, "ARM64_PAGEOFFSET_12A"},  {7, "ARM64_PAGEOFFSET_12L"}, {8, "ARM64_SECREL"},
    {9, "ARM64_SECREL_LOW12A"},   {10, "ARM64_SECREL_HIGH12A"}, {11, "ARM64_SECREL_LOW12L"},
    {12, "ARM64_TOKEN"},          {13, "ARM64_SECTION"},       {14, "ARM64_ADDR64"},
    {15, "ARM64_BRANCH19"},       {16, "ARM64_BRANCH14"},      {17, "ARM64_REL32"},
};
constexpr TypeName kAmd64Types[] = {
    {0, "AMD64_ABSOLUTE"}, {1, "AMD64_ADDR64"},   {2, "AMD64_ADDR32"},  {3, "AMD64_ADDR32NB"},
    {4, "AMD64_REL32"},    {5, "AMD64_REL32_1"},  {6, "AMD64_REL32_2"}, {7, "AMD64_REL32_3"},
    {8, "AMD64_REL32_4"},  {9, "AMD64_REL32_5"},  {10, "AMD64_SECTION"}, {11, "AMD64_SECREL"},
    {12, "AMD64_SECREL7"}, {13, "AMD64_TOKEN"},   {14, "AMD64_SREL32"}, {15, "AMD64_PAIR"},
    {16, "AMD64_SSPAN32"},
};

template <std::size_t N> const char* find_type(const TypeName (&table)[N], std::uint16_t type) {
    for (const auto& t : table)
        if (t.type == type) return t.name;
    return "???";
}

constexpr const char* kBaseTypes[] = {"ABSOLUTE", "HIGH", "LOW", "HIGHLOW", "HIGHADJ"};

}  // namespace

const char* relocation_type_name(std::uint16_t machine, std::uint16_t type) {
    switch (machine) {
    case 0x014C: return find_type(kI386Types, type);
    case 0x01C0: return find_type(kArmTypes, type);
    case 0x01C4: return find_type(kArmNtTypes, type);
    case 0x8664: return find_type(kAmd64Types, type);
    case 0xAA64:
    case 0xA641:
    case 0xA64E: return find_type(kArm64Types, type);
    default: return "???";
    }
}

const char* base_relocation_type_name(unsigned type) {
    return type < std::size(kBaseTypes) ? kBaseTypes[type] : "???";
}

const char* base_relocation_type_name(std::uint16_t machine, unsigned type) {
    // The ARM machines have the published names of their own base relocations
    // beyond the five common ones; the other machines keep those five.
    const bool armnt = machine == 0x01C4;
    const bool arm64 = machine == 0xAA64 || machine == 0xA641 || machine == 0xA64E;
    if (armnt && type == 5) return "ARM_MOV32";
    if (armnt && type == 7) return "THUMB_MOV32";
    if ((armnt || arm64) && type == 10) return "DIR64";
    return base_relocation_type_name(type);
}

void dump_coff_relocations(const DumpContext& ctx, std::int16_t section_number) {
    if (!options().relocations || ctx.reloc_count == 0) return;
    out().print("\n\tRelocations for section #%hd\n", section_number);
    out().print("\n\toffset    type              symbol\n");
    for (std::uint32_t i = 0; i < ctx.reloc_count; ++i) {
        Relocation r = ctx.relocation(i);
        std::string name = symbol_name(ctx, ctx.symbol(r.symbol_index), 1023);
        out().print("\t%08lX  %-16s  %s\n", (unsigned long)r.offset, relocation_type_name(ctx.machine, r.type),
                    name.c_str());
    }
    out().put('\n');
}

void dump_base_relocations(DumpContext& ctx, std::uint64_t first, std::uint64_t limit) {
    if (!options().relocations || ctx.base_relocs_done || !ctx.is_image) return;
    const ByteView& f = ctx.file;
    limit = std::min<std::uint64_t>(limit, f.size());
    out().print("\nBASE RELOCATIONS\n");
    std::uint64_t block = first;
    // Each block advances by its own size, at least 1, so the walk ends within
    // limit - first steps even when no block of size 0 closes the list.
    while (block < limit && limit - block >= 8) {
        std::uint32_t page = f.u32(block), size = f.u32(block + 4);
        if (size == 0) break;
        out().print("%8lX virtual address, %8lX size of block\n", (unsigned long)page, (unsigned long)size);
        // One entry for every two bytes the block has left beyond its 8-byte header.
        std::uint64_t e = block + 8;
        for (std::uint64_t left = size; left > 8 && e + 2 <= limit; left -= 2, e += 2) {
            std::uint16_t entry = f.u16(e);
            out().print("%8X %s\n", entry & 0xFFFu, base_relocation_type_name(ctx.machine, entry >> 12));
        }
        block += size;
    }
    ctx.base_relocs_done = true;
}

}  // namespace binspy
