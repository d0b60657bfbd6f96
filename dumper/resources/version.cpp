// Version information as a VERSIONINFO statement: the fixed file information,
// then the StringFileInfo and VarFileInfo blocks.
#include <algorithm>

#include "dumper/output.h"
#include "dumper/resources/resources.h"

namespace binspy {

namespace {

constexpr std::uint64_t kFixedInfoSize = 52;
constexpr std::uint64_t kBlockHeadSize = 6;  // length, value length, type

// One block of the version tree: [start, end) with its key; value is where the
// block's value starts (after the key and its padding).
struct VersionBlock {
    std::uint64_t start = 0, end = 0, value = 0;
    std::u16string key;
};

// Reads the block at pos, whose end may not pass limit. A length shorter than
// the block's own head would never move the walk on, and a key that runs past
// the block's end would be read again by every block that follows inside it
// (the output growing with the square of the data): both are damage.
VersionBlock read_block(const ByteView& data, std::uint64_t pos, std::uint64_t limit) {
    VersionBlock b;
    std::uint16_t length = data.u16(pos);
    if (length < kBlockHeadSize) throw ReadOutside();
    b.start = pos;
    b.end = std::min<std::uint64_t>(pos + length, limit);
    ByteView block = data.sub(pos, b.end - pos);
    b.key = read_utf16z(block, kBlockHeadSize);
    b.value = align4(pos + skip_utf16z(block, kBlockHeadSize));
    return b;
}

void print_fixed_info(const ByteView& data, std::uint64_t pos) {
    data.need(pos, kFixedInfoSize);
    auto hi = [](std::uint32_t v) { return v >> 16; };
    auto lo = [](std::uint32_t v) { return v & 0xFFFF; };
    std::uint32_t fv_hi = data.u32(pos + 8), fv_lo = data.u32(pos + 12);
    std::uint32_t pv_hi = data.u32(pos + 16), pv_lo = data.u32(pos + 20);
    out().print("FILEVERSION %u,%u,%u,%u\n", hi(fv_hi), lo(fv_hi), hi(fv_lo), lo(fv_lo));
    out().print("PRODUCTVERSION %u,%u,%u,%u\n", hi(pv_hi), lo(pv_hi), hi(pv_lo), lo(pv_lo));
    out().print("FILEFLAGSMASK 0x%X\n", data.u32(pos + 24));
    out().print("FILEFLAGS 0x%X\n", data.u32(pos + 28));
    out().print("FILEOS 0x%X\n", data.u32(pos + 32));
    out().print("FILETYPE 0x%X\n", data.u32(pos + 36));
    out().print("FILESUBTYPE 0x%X\n", data.u32(pos + 40));
}

void print_string_file_info(const ByteView& data, const VersionBlock& block) {
    for (std::uint64_t pos = block.value; pos < block.end;) {
        VersionBlock table = read_block(data, pos, block.end);
        out().print("    BLOCK \"%s\"\n    BEGIN\n", utf8(table.key).c_str());
        for (std::uint64_t p = table.value; p < table.end;) {
            VersionBlock str = read_block(data, p, table.end);
            out().print("      VALUE \"%s\", ", utf8(str.key).c_str());
            if (str.value < str.end) {
                std::u16string value;
                for (std::uint64_t q = str.value; q + 2 <= str.end; q += 2) {
                    char16_t c = static_cast<char16_t>(data.u16(q));
                    if (c == 0) break;
                    value += c;
                }
                out().print("\"%s\"\n", escape_utf16(value).c_str());
            } else {
                out().write("\"\"\n");
            }
            p = align4(str.end);
        }
        out().write("    END\n");
        pos = align4(table.end);
    }
}

void print_var_file_info(const ByteView& data, const VersionBlock& block) {
    for (std::uint64_t pos = block.value; pos < block.end;) {
        VersionBlock var = read_block(data, pos, block.end);
        out().print("    VALUE \"%s\"", utf8(var.key).c_str());
        for (std::uint64_t p = var.value; p + 2 <= var.end; p += 2)
            out().print(", 0x%04X", static_cast<unsigned>(static_cast<int>(data.s16(p))));
        out().put('\n');
        pos = align4(var.end);
    }
}

}  // namespace

void render_version(const ResourceName& name, const ByteView& data) {
    out().print("\n%s VERSIONINFO\n", name_text(name).c_str());
    VersionBlock root = read_block(data, 0, data.size());
    std::uint64_t pos;
    if (root.key == u"VS_VERSION_INFO" && data.u16(2) == 0) {
        // The format lets a block leave out its value (value length 0); a root
        // without fixed file information has its children right after the key.
        pos = root.value;
    } else if (root.key == u"VS_VERSION_INFO") {
        print_fixed_info(data, root.value);
        pos = root.value + kFixedInfoSize;
    } else {
        // Whatever this root holds, its value is not fixed file information:
        // skip it by its own length and read the children after it.
        pos = align4(root.value + data.u16(2));
    }
    if (pos >= root.end) return;
    out().write("BEGIN\n");
    while (pos < root.end) {
        VersionBlock block = read_block(data, pos, root.end);
        out().print("  BLOCK \"%s\"\n  BEGIN\n", utf8(block.key).c_str());
        if (block.key == u"StringFileInfo") print_string_file_info(data, block);
        else if (block.key == u"VarFileInfo") print_var_file_info(data, block);
        out().write("  END\n");
        pos = align4(block.end);
    }
    out().write("END\n");
}

}  // namespace binspy
