#include "dumper/disasm/targets.h"

#include <algorithm>

namespace binspy::disasm {

RelocIndex::RelocIndex(const DumpContext& ctx) {
    items_.reserve(ctx.reloc_count);
    for (std::uint32_t i = 0; i < ctx.reloc_count; ++i) {
        if (!ctx.file.has(ctx.relocs_offset + std::uint64_t(i) * kRelocationSize, kRelocationSize)) break;
        const Relocation r = ctx.relocation(i);
        // A record naming a symbol outside the table has no name to show; its
        // field prints as a plain value rather than aborting the listing. It
        // is kept all the same: being first at its address, it still hides
        // the records after it there.
        bool named = r.symbol_index < ctx.symbol_count &&
                     ctx.file.has(ctx.symbols_offset + std::uint64_t(r.symbol_index) * kSymbolSize, kSymbolSize);
        std::string name;
        if (named) {
            try {
                name = symbol_name(ctx, ctx.symbol(r.symbol_index), 127);
            } catch (const ReadOutside&) {
                named = false;
            }
        }
        items_.push_back(Item{std::uint64_t(r.offset) + ctx.image_base, i, std::uint32_t(names_.size()),
                              std::uint32_t(name.size()), r.type, named});
        names_ += name;
    }
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return a.address < b.address; });
    // Keep the first record (in table order) of every address.
    items_.erase(std::unique(items_.begin(), items_.end(),
                             [](const Item& a, const Item& b) { return a.address == b.address; }),
                 items_.end());
}

bool RelocIndex::find(std::uint64_t address, Hit& hit) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), address,
                               [](const Item& item, std::uint64_t a) { return item.address < a; });
    if (it == items_.end() || it->address != address || !it->named) return false;
    hit.name = std::string_view(names_).substr(it->name_offset, it->name_length);
    hit.type = it->type;
    return true;
}

namespace {

// The little-endian value of size bytes stored at the field (bytes the code
// lacks read as 0).
std::uint64_t stored_value(const TargetContext& targets, std::uint64_t field_address, int size) {
    if (field_address < targets.code_address) return 0;
    const std::uint64_t at = field_address - targets.code_address;
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= std::uint64_t(targets.code.u8_or_zero(at + i)) << (8 * i);
    return v;
}

}  // namespace

void format_target_64(TextOut& out, const TargetContext* targets, std::uint64_t field_address, std::uint64_t value,
                      std::uint64_t mask) {
    RelocIndex::Hit hit;
    if (targets && targets->relocs && targets->relocs->find(field_address, hit)) {
        out.str(hit.name);
        std::int64_t addend = 0;
        if (hit.type == kRelAmd64Addr32 || hit.type == kRelAmd64Addr32Nb || hit.type == kRelAmd64Rel32)
            addend = static_cast<std::int32_t>(stored_value(*targets, field_address, 4));
        else if (hit.type == kRelAmd64Addr64)
            addend = static_cast<std::int64_t>(stored_value(*targets, field_address, 8));
        if (addend != 0) out.signed_hex(addend);
        return;
    }
    const int width = mask == 0xFF ? 2 : mask == 0xFFFF ? 4 : (mask >> 32) ? 16 : 8;
    out.hex(value & mask, width);
}

void format_target(TextOut& out, const TargetContext* targets, std::uint64_t field_address,
                   std::uint64_t value, std::uint64_t mask) {
    RelocIndex::Hit hit;
    if (targets && targets->relocs && targets->relocs->find(field_address, hit)) {
        out.str(hit.name);
        if (hit.type == kRelI386Dir32 || hit.type == kRelI386Dir32Nb || hit.type == kRelI386Rel32) {
            std::uint32_t stored = 0;
            if (field_address >= targets->code_address) {
                const std::uint64_t at = field_address - targets->code_address;
                for (int i = 0; i < 4; ++i) stored |= std::uint32_t(targets->code.u8_or_zero(at + i)) << (8 * i);
            }
            if (stored != 0) out.signed_hex(static_cast<std::int32_t>(stored));
        }
        return;
    }
    const int width = mask == 0xFF ? 2 : mask == 0xFFFF ? 4 : (mask >> 32) ? 16 : 8;
    out.hex(value & mask, width);
}

}  // namespace binspy::disasm
