#include "dumper/dependents.h"

#include "dumper/coff.h"
#include "dumper/image_map.h"
#include "dumper/messages.h"
#include "dumper/output.h"

namespace binspy {

namespace {

using ULL = unsigned long long;

constexpr const char* kHeadings[Dependents::kKinds] = {
    "Imported DLLs", "Delay-loaded DLLs", "Bound DLLs", "DLLs of import headers", "Default libraries",
};

constexpr std::uint32_t kImportDirectory = 1, kBoundDirectory = 11, kDelayDirectory = 13;
constexpr std::uint32_t kImportDescriptorSize = 20, kDelayDescriptorSize = 32, kBoundDescriptorSize = 8;

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool starts_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (fold(text[i]) != fold(prefix[i])) return false;
    return true;
}

// The name at rva, ending within its section's data; reports and returns
// false when it does not.
bool name_at_rva(const DumpContext& ctx, std::uint32_t rva, const char* what, std::uint64_t where,
                 std::string_view* name) {
    const Place p = place_of_rva(ctx, rva);
    if (p.found && bounded_name(ctx.file, p.offset, p.room, name)) return true;
    report_damage("%s at file offset 0x%llX: the DLL name at address 0x%X does not end within a section's data",
                  what, ULL(where), rva);
    return false;
}

void collect_imports(const DumpContext& ctx, Dependents& into) {
    const Directory dir = data_directory(ctx, kImportDirectory);
    if (dir.rva == 0) return;
    const Place p = place_of_rva(ctx, dir.rva);
    if (!p.found) {
        report_damage("Import directory at address 0x%X: it lies in no section's data", dir.rva);
        return;
    }
    const ByteView& f = ctx.file;
    for (std::uint64_t k = 0;; k += kImportDescriptorSize) {
        if (k + kImportDescriptorSize > p.room) {
            report_damage("Import directory at file offset 0x%llX: no terminating descriptor within its section",
                          ULL(p.offset));
            return;
        }
        const std::uint32_t name = f.u32(p.offset + k + 12);
        if (name == 0) return;
        std::string_view dll;
        if (!name_at_rva(ctx, name, "Import directory", p.offset, &dll)) return;
        into.add(Dependents::kImports, dll);
    }
}

void collect_delay_imports(const DumpContext& ctx, Dependents& into) {
    const Directory dir = data_directory(ctx, kDelayDirectory);
    if (dir.rva == 0) return;
    const Place p = place_of_rva(ctx, dir.rva);
    if (!p.found) {
        report_damage("Delay-load directory at address 0x%X: it lies in no section's data", dir.rva);
        return;
    }
    const ByteView& f = ctx.file;
    for (std::uint64_t k = 0;; k += kDelayDescriptorSize) {
        if (k + kDelayDescriptorSize > p.room) {
            report_damage("Delay-load directory at file offset 0x%llX: no terminating descriptor within its section",
                          ULL(p.offset));
            return;
        }
        const std::uint32_t attributes = f.u32(p.offset + k), name = f.u32(p.offset + k + 4);
        if (name == 0) return;
        // Older linkers stored addresses, current ones set bit 0 and store RVAs.
        const std::uint32_t rva = (attributes & 1) ? name : name - static_cast<std::uint32_t>(ctx.image_base);
        std::string_view dll;
        if (!name_at_rva(ctx, rva, "Delay-load directory", p.offset, &dll)) return;
        into.add(Dependents::kDelayImports, dll);
    }
}

// The bound-import directory holds a file offset (as the bound-import dump
// reads it); its names count from the directory's start.
void collect_bound_imports(const DumpContext& ctx, Dependents& into) {
    const Directory dir = data_directory(ctx, kBoundDirectory);
    if (dir.rva == 0) return;
    const ByteView& f = ctx.file;
    const std::uint64_t start = dir.rva;
    const std::uint64_t end = std::min<std::uint64_t>(f.size(), start + dir.size);
    auto name_at = [&](std::uint16_t offset, std::string_view* name) {
        if (bounded_name(f, start + offset, end > start + offset ? end - (start + offset) : 0, name)) return true;
        report_damage("Bound import directory at file offset 0x%llX: the name at offset 0x%X does not end "
                      "within the directory",
                      ULL(start), unsigned(offset));
        return false;
    };
    for (std::uint64_t d = start;;) {
        if (d + kBoundDescriptorSize > end) {
            report_damage("Bound import directory at file offset 0x%llX: no terminating descriptor within its size",
                          ULL(start));
            return;
        }
        const std::uint16_t name = f.u16(d + 4), forwarders = f.u16(d + 6);
        if (name == 0) return;
        std::string_view dll;
        if (!name_at(name, &dll)) return;
        into.add(Dependents::kBoundImports, dll);
        d += kBoundDescriptorSize;
        for (std::uint16_t r = 0; r < forwarders; ++r, d += kBoundDescriptorSize) {
            if (d + kBoundDescriptorSize > end) break;  // the next turn reports it
            if (!name_at(f.u16(d + 4), &dll)) return;
            into.add(Dependents::kBoundImports, dll);
        }
    }
}

}  // namespace

std::size_t Dependents::NoCaseHash::operator()(std::string_view s) const {
    std::size_t h = 14695981039346656037ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(fold(c))) * 1099511628211ull;
    return h;
}

bool Dependents::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && starts_nocase(a, b);
}

void Dependents::add(Kind kind, std::string_view name) {
    List& list = lists_[kind];
    if (name.empty() || list.seen.find(name) != list.seen.end()) return;
    list.seen.emplace(name);
    list.names.emplace_back(name);
}

void Dependents::print() const {
    Output& w = out();
    w.print("\nDEPENDENTS\n");
    for (int k = 0; k < kKinds; ++k) {
        if (lists_[k].names.empty()) continue;
        w.print("\n\t%s\n\n", kHeadings[k]);
        for (const std::string& name : lists_[k].names) {
            w.put('\t');
            w.write(name);
            w.put('\n');
        }
    }
}

void collect_image_dependents(const DumpContext& ctx, Dependents& into) {
    if (!ctx.is_image) return;
    collect_imports(ctx, into);
    collect_delay_imports(ctx, into);
    collect_bound_imports(ctx, into);
}

void collect_object_dependents(const DumpContext& ctx, Dependents& into) {
    const ByteView& f = ctx.file;
    for (std::uint32_t i = 0; i < ctx.section_count; ++i) {
        const SectionHeader s = ctx.section(i);
        if (s.name != ".drectve" || s.raw_offset == 0) continue;
        if (!f.has(s.raw_offset, s.raw_size)) {
            report_damage("Linker directives of section #%u at file offset 0x%X: its %X bytes run past the file",
                          i + 1, s.raw_offset, s.raw_size);
            continue;
        }
        const std::string_view text = f.fixed_text(s.raw_offset, s.raw_size);
        // Words are separated by blanks; a quoted part keeps its blanks.
        for (std::size_t pos = 0; pos < text.size();) {
            while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
            const std::size_t start = pos;
            bool quoted = false;
            while (pos < text.size() && (quoted || (text[pos] != ' ' && text[pos] != '\t'))) {
                if (text[pos] == '"') quoted = !quoted;
                ++pos;
            }
            std::string_view word = text.substr(start, pos - start);
            if (word.empty()) continue;
            if (word[0] != '/' && word[0] != '-') continue;
            word.remove_prefix(1);
            if (!starts_nocase(word, "DEFAULTLIB:")) continue;
            word.remove_prefix(11);
            if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
            into.add(Dependents::kDefaultLibraries, word);
        }
    }
}

void collect_import_header_dependent(const ByteView& o, Dependents& into) {
    std::string_view symbol, dll;
    if (!bounded_name(o, 20, o.size() > 20 ? o.size() - 20 : 0, &symbol) ||
        !bounded_name(o, 20 + symbol.size() + 1, o.size() - std::min<std::uint64_t>(o.size(), 21 + symbol.size()),
                      &dll)) {
        report_damage("Import header: its names do not end within the object");
        return;
    }
    into.add(Dependents::kImportHeaders, dll);
}

}  // namespace binspy
