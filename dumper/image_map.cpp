#include "dumper/image_map.h"

#include <algorithm>
#include <cstring>

namespace binspy {

namespace {

constexpr std::uint8_t kClassExternal = 2, kClassStatic = 3, kClassLabel = 6;

}  // namespace

Place place_of_rva(const DumpContext& ctx, std::uint32_t rva) {
    const ByteView& f = ctx.file;
    for (std::uint32_t i = 0; i < ctx.section_count; ++i) {
        if (!f.has(ctx.sections_offset + std::uint64_t(i) * kSectionHeaderSize, kSectionHeaderSize)) break;
        const SectionHeader s = ctx.section(i);
        // A section without a virtual size spans its file data.
        const std::uint64_t extent = s.virtual_size != 0 ? s.virtual_size : s.raw_size;
        if (rva < s.virtual_address || rva - s.virtual_address >= extent) continue;
        const std::uint64_t into = rva - s.virtual_address;
        if (into >= s.raw_size) continue;  // zero-filled in memory: no bytes in the file
        const std::uint64_t offset = std::uint64_t(s.raw_offset) + into;
        if (offset >= f.size()) continue;
        std::uint64_t room = std::min<std::uint64_t>(s.raw_size, extent) - into;
        room = std::min(room, f.size() - offset);
        return {true, offset, room};
    }
    return {};
}

Place place_of_address(const DumpContext& ctx, std::uint64_t address) {
    const std::uint64_t base = ctx.pe32plus ? ctx.image_base : static_cast<std::uint32_t>(ctx.image_base);
    if (address < base || address - base > 0xFFFFFFFFu) return {};
    return place_of_rva(ctx, static_cast<std::uint32_t>(address - base));
}

Directory data_directory(const DumpContext& ctx, std::uint32_t index) {
    if (index >= ctx.directory_count) return {};
    const std::uint64_t at = ctx.directories_offset + 8 * std::uint64_t(index);
    return {ctx.file.u32(at), ctx.file.u32(at + 4)};
}

bool bounded_name(const ByteView& f, std::uint64_t at, std::uint64_t room, std::string_view* name) {
    if (!f.has(at, 0)) return false;
    const std::uint64_t n = std::min(room, f.size() - at);
    const auto bytes = f.bytes(at, n);
    const void* end = std::memchr(bytes.data(), 0, bytes.size());
    if (!end) return false;
    *name = {reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes.data())};
    return true;
}

ImageLabels::ImageLabels(const DumpContext& ctx) : ctx_(ctx) {
    const ByteView& f = ctx.file;
    for (std::uint64_t i = 0; i < ctx.symbol_count;) {
        const std::uint64_t at = ctx.symbols_offset + i * kSymbolSize;
        if (!f.has(at, kSymbolSize)) break;
        const SymbolRecord s = ctx.symbol(static_cast<std::uint32_t>(i));
        const bool function = (s.type & 0x30) == 0x20;
        const bool kind = s.storage_class == kClassExternal || s.storage_class == kClassStatic ||
                          s.storage_class == kClassLabel || function;
        if (kind && s.section >= 1) {
            std::uint64_t name_at = at;
            std::uint32_t limit = 8;
            if (f.u32(at) == 0) {
                name_at = ctx.has_strings ? ctx.strings_offset + f.u32(at + 4) : f.size();
                limit = 1023;
            }
            if (f.has(name_at, 1) && f.u8(name_at) != '.' && f.u8(name_at) != 0)
                labels_.push_back({symbol_address(ctx, s.section, s.value), name_at, limit});
        }
        i += 1 + std::uint64_t(s.aux_count);
    }
    if (ctx.has_export_directory && f.has(ctx.export_directory_offset, 40)) {
        const std::uint64_t dir = ctx.export_directory_offset;
        const std::int64_t bias = ctx.export_bias;
        const std::uint32_t name_count = f.u32(dir + 24);
        const std::int64_t functions = std::int64_t(f.u32(dir + 28)) + bias;
        const std::int64_t names = std::int64_t(f.u32(dir + 32)) + bias;
        const std::int64_t ordinals = std::int64_t(f.u32(dir + 36)) + bias;
        // Every name costs the file at least its 6 bytes of tables.
        const std::uint64_t most = std::min<std::uint64_t>(name_count, f.size() / 6);
        if (functions >= 0 && names >= 0 && ordinals >= 0) {
            for (std::uint64_t i = 0; i < most; ++i) {
                if (!f.has(std::uint64_t(ordinals) + 2 * i, 2) || !f.has(std::uint64_t(names) + 4 * i, 4)) break;
                const std::uint16_t ordinal = f.u16(std::uint64_t(ordinals) + 2 * i);
                const std::uint64_t function_at = std::uint64_t(functions) + 4 * std::uint64_t(ordinal);
                if (!f.has(function_at, 4)) continue;
                const std::int64_t name_at = std::int64_t(f.u32(std::uint64_t(names) + 4 * i)) + bias;
                if (name_at < 0 || !f.has(std::uint64_t(name_at), 1)) continue;
                labels_.push_back({image_address(ctx, f.u32(function_at)), std::uint64_t(name_at), 1023});
            }
        }
    }
    // Symbols came first, so within one address a symbol names it.
    std::stable_sort(labels_.begin(), labels_.end(),
                     [](const Label& a, const Label& b) { return a.address < b.address; });
}

std::string_view ImageLabels::at(std::uint64_t address) const {
    auto it = std::lower_bound(labels_.begin(), labels_.end(), address,
                               [](const Label& l, std::uint64_t a) { return l.address < a; });
    if (it == labels_.end() || it->address != address) return {};
    const ByteView& f = ctx_.file;
    const std::uint64_t n = std::min<std::uint64_t>(it->name_limit, f.size() - it->name_offset);
    const auto bytes = f.bytes(it->name_offset, n);
    const void* end = std::memchr(bytes.data(), 0, bytes.size());
    const std::size_t length =
        end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes.data()) : bytes.size();
    return {reinterpret_cast<const char*>(bytes.data()), length};
}

}  // namespace binspy
