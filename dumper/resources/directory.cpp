// The resource directory of an image: the three-level tree of tables (type,
// name, language) in the ".rsrc" section, with its data entries. The walk keeps
// inside the section: tables, strings and data entries that lie outside it,
// subdirectories below the language level and subdirectories that lead back to
// a table already walked are reported as damage (one error line each) and
// skipped.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/resources/resources.h"

namespace binspy {

namespace {

constexpr const char* kTypeNames[] = {
    "???0",     "CURSOR",       "BITMAP",       "ICON",      "MENU",      "DIALOG",  "STRING",
    "FONTDIR",  "FONT",         "ACCELERATOR",  "RCDATA",    "MESSAGETABLE", "GROUP CURSOR",
    "???13",    "GROUP ICON",   "???15",        "VERSION",   "DLGINCLUDE", "???18",  "PLUGPLAY",
    "VXD",      "ANICURSOR",    "ANIICON",      "HTML",      "MANIFEST",  "???25",   "???26",
    "???27",    "???28",        "???29",        "???30",
};

// Ids without an entry of their own are shown the way the table shows its gaps.
std::string type_name(std::uint16_t id) {
    if (id < std::size(kTypeNames)) return kTypeNames[id];
    return "???" + std::to_string(id);
}

constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::uint64_t kTableSize = 16;
constexpr std::uint64_t kEntrySize = 8;
constexpr std::uint64_t kDataEntrySize = 16;
constexpr int kLanguageDepth = 2;

class DirectoryWalk {
public:
    DirectoryWalk(ByteView section, std::uint32_t virtual_address)
        : sec_(section),
          va_(virtual_address),
          render_budget_(5 * section.size() + 0x10000),
          long_name_budget_(4 * section.size() + 0x10000) {}

    void table(std::uint32_t t, int depth);

private:
    void data_entry(std::uint32_t off);
    std::u16string directory_string(std::uint32_t name_field, std::uint64_t max_chars);
    std::u16string path_string(std::uint32_t name_field);
    void print_path_element(int depth);
    ResourceName resource_name(int depth);

    ByteView sec_;
    std::uint32_t va_;
    std::uint32_t path_[3] = {};  // the name field of the entry recorded at each depth
    std::set<std::uint32_t> tables_walked_;
    // Bytes of resource data that may still be rendered. Data blocks that do
    // not overlap add up to the section at most; entries may legally share a
    // block, and each is shown, but a damaged directory whose many entries all
    // name one big block (or big blocks that overlap) would make the output
    // grow with entries x size. Renders stop once they have used up several
    // times the section.
    std::uint64_t render_budget_;
    // Characters beyond kMaxResourceNameChars that path lines may still print.
    // Many entries can name one long directory string; each path line prints
    // it whole until the budget is spent, and then cut.
    std::uint64_t long_name_budget_;
    bool long_names_cut_ = false;
};

// The directory string named by name_field, at most max_chars of it (only
// those are read).
std::u16string DirectoryWalk::directory_string(std::uint32_t name_field, std::uint64_t max_chars) {
    std::uint32_t off = name_field & ~kHighBit;
    if (!sec_.has(off, 2)) {
        report_damage("resource directory string at offset 0x%X lies outside the resource section", off);
        return {};
    }
    std::uint64_t count = sec_.u16(off);
    std::uint64_t fits = std::min<std::uint64_t>(count, (sec_.size() - off - 2) / 2);
    if (fits < count)
        report_damage("resource directory string at offset 0x%X runs past the resource section; cut", off);
    return read_utf16(sec_, off + 2, std::min(fits, max_chars));
}

// A directory string as a path line prints it: whole, unless long strings
// have used up their budget.
std::u16string DirectoryWalk::path_string(std::uint32_t name_field) {
    std::uint32_t off = name_field & ~kHighBit;
    std::uint64_t count = sec_.has(off, 2) ? sec_.u16(off) : 0;
    std::uint64_t beyond = count > kMaxResourceNameChars ? count - kMaxResourceNameChars : 0;
    if (beyond <= long_name_budget_) {
        long_name_budget_ -= beyond;
        return directory_string(name_field, count);
    }
    if (!long_names_cut_) {
        long_names_cut_ = true;
        report_damage("resource directory strings printed so far are many times longer than the section; "
                      "from here on they are cut to %u characters",
                      static_cast<unsigned>(kMaxResourceNameChars));
    }
    return directory_string(name_field, kMaxResourceNameChars);
}

ResourceName DirectoryWalk::resource_name(int depth) {
    std::uint32_t field = path_[depth];
    if (!(field & kHighBit)) return ResourceName::from_ordinal(static_cast<std::uint16_t>(field));
    return ResourceName::from_text(directory_string(field, kMaxResourceNameChars));
}

void DirectoryWalk::table(std::uint32_t t, int depth) {
    if (!sec_.has(t, kTableSize)) {
        report_damage("resource directory table at offset 0x%X lies outside the resource section; skipped", t);
        return;
    }
    if (!tables_walked_.insert(t).second) {
        report_damage("resource directory table at offset 0x%X is reached a second time; skipped", t);
        return;
    }
    std::uint32_t characteristics = sec_.u32(t);
    std::uint32_t stamp = sec_.u32(t + 4);
    std::uint16_t major = sec_.u16(t + 8), minor = sec_.u16(t + 10);
    std::uint16_t named = sec_.u16(t + 12), ids = sec_.u16(t + 14);

    if (options().resource_headers) {
        out().put('\n');
        if (depth <= 1 || ids > 1) {
            int w = 4 * depth;
            out().print("%*s%8X characteristics\n", w, "", characteristics);
            out().print("%*s%8X timestamp (%.24s)\n", w, "", stamp, time_text(stamp).c_str());
            out().print("%*s%5hu.%02hu version\n", w, "", major, minor);
            out().print("%*s%8X number of named entries\n", w, "", named);
            out().print("%*s%8X number of id entries\n", w, "", ids);
        }
    }

    std::uint64_t count = std::uint64_t(named) + ids;
    std::uint64_t room = (sec_.size() - t - kTableSize) / kEntrySize;
    if (count > room) {
        report_damage("resource directory table at offset 0x%X has more entries than the section holds; "
                      "only the first %u are walked", t, static_cast<unsigned>(room));
        count = room;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t e = t + kTableSize + i * kEntrySize;
        path_[depth] = sec_.u32(e);
        for (int d = depth + 1; d < 3; ++d) path_[d] = 0;
        std::uint32_t target = sec_.u32(e + 4);
        if (target & kHighBit) {
            std::uint32_t sub = target & ~kHighBit;
            if (depth >= kLanguageDepth) {
                report_damage("resource subdirectory at offset 0x%X lies below the language level; skipped", sub);
                continue;
            }
            table(sub, depth + 1);
        } else {
            data_entry(target);
        }
    }
}

void DirectoryWalk::print_path_element(int depth) {
    std::uint32_t field = path_[depth];
    bool named = (field & kHighBit) != 0;
    std::string text = named ? utf8(path_string(field)) : std::string();
    std::int16_t id = static_cast<std::int16_t>(field & 0xFFFF);
    switch (depth) {
        case 0:
            if (named) out().print("    type \"%s\", ", text.c_str());
            else out().print("    type %s, ", type_name(static_cast<std::uint16_t>(field)).c_str());
            break;
        case 1:
            if (named) out().print("name \"%s\", ", text.c_str());
            else out().print("name %hd, ", id);
            break;
        default:
            if (named) out().print("language \"%s\", ", text.c_str());
            else out().print("language %d\n\n", id);
            break;
    }
}

void DirectoryWalk::data_entry(std::uint32_t off) {
    if (!sec_.has(off, kDataEntrySize)) {
        report_damage("resource data entry at offset 0x%X lies outside the resource section; skipped", off);
        return;
    }
    std::uint32_t rva = sec_.u32(off), size = sec_.u32(off + 4);
    if (options().resource_headers) {
        for (int d = 0; d < 3; ++d) print_path_element(d);
        out().print("    %8lX offset to data\n", static_cast<unsigned long>(rva));
        out().print("    %8lX size of data\n", static_cast<unsigned long>(size));
        out().print("    %8lX code page\n", static_cast<unsigned long>(sec_.u32(off + 8)));
        out().print("    %8lX reserved\n", static_cast<unsigned long>(sec_.u32(off + 12)));
    }
    if (!options().resource_data) return;
    std::uint64_t at = std::uint64_t(rva) - va_;
    if (rva < va_ || !sec_.has(at, size)) {
        report_damage("resource data at RVA 0x%X (0x%X bytes) lies outside the resource section; not shown",
                      rva, size);
        return;
    }
    if (size > render_budget_) {
        report_damage("resource data at RVA 0x%X (0x%X bytes) is not shown: the resources shown so far "
                      "repeat the section's data many times over",
                      rva, size);
        return;
    }
    render_budget_ -= size;
    ByteView data = sec_.sub(at, size);
    ResourceName name = resource_name(1);
    if (!(path_[0] & kHighBit)) {
        render_resource(static_cast<std::uint16_t>(path_[0]), name, data);
    } else {
        render_named_resource(directory_string(path_[0], kMaxResourceNameChars), name, data);
    }
}

}  // namespace

void dump_image_resources(DumpContext& ctx, const SectionHeader& section, std::uint64_t base) {
    const DumpOptions& o = options();
    if (!o.resource_headers && !o.resource_data) return;
    if (ctx.resources_done) return;
    ctx.resources_done = true;
    out().write("\nRESOURCES\n");
    std::uint64_t start = base + section.raw_offset;
    if (!ctx.file.has(start, 0)) {
        report_damage("resource section data at file offset 0x%llX lies outside the file",
                      static_cast<unsigned long long>(start));
        return;
    }
    std::uint64_t size = std::min<std::uint64_t>(section.raw_size, ctx.file.size() - start);
    DirectoryWalk walk(ctx.file.sub(start, size), section.virtual_address);
    walk.table(0, 0);
}

}  // namespace binspy
