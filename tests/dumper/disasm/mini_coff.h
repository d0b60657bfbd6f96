// Builds small COFF layouts in memory for the listing's unit tests: code,
// relocations, line numbers, a symbol table with auxiliary records, a string
// table, and optionally an export directory.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dumper/context.h"

namespace binspy::testing {

struct MiniSymbol {
    std::string name;
    std::uint32_t value = 0;
    std::int16_t section = 1;
    std::uint16_t type = 0;
    std::uint8_t storage_class = 2;
    std::vector<std::vector<std::uint8_t>> aux;  // each up to 18 bytes
};

struct MiniExport {
    std::string name;
    std::uint32_t rva;
};

class MiniCoff {
public:
    std::vector<std::uint8_t> code;
    std::vector<std::uint32_t> reloc_fields;  // (offset, symbol, type) triples
    std::vector<std::pair<std::uint32_t, std::uint16_t>> lines;
    std::vector<MiniSymbol> symbols;
    std::vector<MiniExport> exports;  // laid out as an export directory (image_base must be set)
    std::uint64_t image_base = 0;
    std::uint16_t machine = 0x14C;

    void reloc(std::uint32_t offset, std::uint32_t symbol, std::uint16_t type) {
        reloc_fields.insert(reloc_fields.end(), {offset, symbol, type});
    }

    // Lays everything out and returns the context; the bytes live in this object.
    DumpContext build() {
        bytes_ = code;
        DumpContext ctx;
        ctx.machine = machine;
        ctx.image_base = image_base;
        ctx.relocs_offset = bytes_.size();
        ctx.reloc_count = std::uint32_t(reloc_fields.size() / 3);
        for (std::size_t i = 0; i < reloc_fields.size(); i += 3) {
            put32(reloc_fields[i]);
            put32(reloc_fields[i + 1]);
            put16(std::uint16_t(reloc_fields[i + 2]));
        }
        ctx.linenums_offset = bytes_.size();
        ctx.linenum_count = std::uint32_t(lines.size());
        for (auto [field, line] : lines) {
            put32(field);
            put16(line);
        }
        ctx.symbols_offset = bytes_.size();
        std::string strings(4, '\0');
        std::uint32_t records = 0;
        for (const MiniSymbol& s : symbols) {
            std::uint8_t rec[18] = {};
            if (s.name.size() <= 8) {
                std::memcpy(rec, s.name.data(), s.name.size());
            } else {
                const std::uint32_t off = std::uint32_t(strings.size());
                std::memcpy(rec + 4, &off, 4);
                strings += s.name;
                strings += '\0';
            }
            std::memcpy(rec + 8, &s.value, 4);
            std::memcpy(rec + 12, &s.section, 2);
            std::memcpy(rec + 14, &s.type, 2);
            rec[16] = s.storage_class;
            rec[17] = std::uint8_t(s.aux.size());
            bytes_.insert(bytes_.end(), rec, rec + 18);
            for (const auto& a : s.aux) {
                std::uint8_t arec[18] = {};
                std::memcpy(arec, a.data(), std::min<std::size_t>(a.size(), 18));
                bytes_.insert(bytes_.end(), arec, arec + 18);
            }
            records += 1 + std::uint32_t(s.aux.size());
        }
        ctx.symbol_count = records;
        ctx.strings_offset = bytes_.size();
        ctx.has_strings = true;
        const std::uint32_t len = std::uint32_t(strings.size());
        std::memcpy(strings.data(), &len, 4);
        bytes_.insert(bytes_.end(), strings.begin(), strings.end());

        if (!exports.empty()) {
            // Directory, then the address table, the name table, the ordinal
            // table and the names; RVAs equal file offsets (bias 0).
            const std::uint32_t dir = std::uint32_t(bytes_.size());
            bytes_.resize(bytes_.size() + 40);
            const std::uint32_t n = std::uint32_t(exports.size());
            const std::uint32_t functions = std::uint32_t(bytes_.size());
            for (const auto& e : exports) put32(e.rva);
            const std::uint32_t names = std::uint32_t(bytes_.size());
            bytes_.resize(bytes_.size() + 4 * n);
            const std::uint32_t ordinals = std::uint32_t(bytes_.size());
            for (std::uint32_t i = 0; i < n; ++i) put16(std::uint16_t(i));
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t at = std::uint32_t(bytes_.size());
                std::memcpy(&bytes_[names + 4 * i], &at, 4);
                bytes_.insert(bytes_.end(), exports[i].name.begin(), exports[i].name.end());
                bytes_.push_back(0);
            }
            auto set32 = [&](std::uint32_t off, std::uint32_t v) { std::memcpy(&bytes_[off], &v, 4); };
            set32(dir + 20, n);
            set32(dir + 24, n);
            set32(dir + 28, functions);
            set32(dir + 32, names);
            set32(dir + 36, ordinals);
            ctx.has_export_directory = true;
            ctx.export_directory_offset = dir;
            ctx.export_bias = 0;
        }
        ctx.file = ByteView(bytes_.data(), bytes_.size());
        return ctx;
    }

private:
    void put32(std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i))); }
    void put16(std::uint16_t v) { for (int i = 0; i < 2; ++i) bytes_.push_back(std::uint8_t(v >> (8 * i))); }
    std::vector<std::uint8_t> bytes_;
};

inline std::vector<std::uint8_t> u32_bytes(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
// Auxiliary record of a function symbol (TagIndex = its .bf record) and of a .bf symbol (its line).
inline std::vector<std::uint8_t> function_aux(std::uint32_t bf_index) { return u32_bytes(bf_index); }
inline std::vector<std::uint8_t> bf_aux(std::uint16_t line) {
    return {0, 0, 0, 0, std::uint8_t(line), std::uint8_t(line >> 8)};
}
inline std::vector<std::uint8_t> text_aux(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace binspy::testing
