// The choice of renderer by resource type, and the renderers of cursors, icon
// and cursor groups, file references, string tables, accelerator tables, raw
// data, message tables and dialog include names.
#include <algorithm>
#include <cstring>

#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/resources/resources.h"

namespace binspy {

namespace {

// These are the ordinal types that render_resource switches on. Type 2 is matched by
// kFileReferences before the switch is reached.
enum ResourceType : std::uint16_t {
    kCursor = 1, kBitmap = 2, kIcon = 3, kMenu = 4, kDialog = 5, kStringTable = 6,
    kAccelerators = 9, kRawData = 10, kMessageTable = 11, kCursorGroup = 12, kIconGroup = 14,
    kVersion = 16, kDialogInclude = 17,
};

// Resources that a script names by the file that holds them. The format takes
// the name text once for the name and once for the file name, where it has two
// "%s".
struct FileReference {
    std::uint16_t type;
    const char* format;
};
// Types 19 and 20 print a fixed "<filename>" and use the name only once.
constexpr FileReference kFileReferences[] = {
    {2, "\n%s BITMAP %s.BMP\n"},
    {19, "\n%s PLUGPLAY <filename>\n"},
    {20, "\n%s VXD <filename>\n"},
    {21, "\n%s ANICURSOR %s.ANI\n"},
    {22, "\n%s ANIICON %s.ANI\n"},
    {23, "\n%s HTML %s.HTM\n"},
    {24, "\n%s MANIFEST %s.MANIFEST\n"},
};

// A linear search. A type that is not in the table gives nullptr, and render_resource then goes on
// to its switch.
const FileReference* file_reference(std::uint16_t type) {
    for (const auto& f : kFileReferences)
        if (f.type == type) return &f;
    return nullptr;
}

// Example: type 21 with ordinal name 7 prints "7 ANICURSOR 7.ANI".
void print_file_reference(const char* format, const std::string& name) {
    // Every format has the name once or twice.
    out().print(format, name.c_str(), name.c_str());
}

// These are bits of an accelerator entry's flags word. kAccelLast marks the entry after which the
// table ends.
constexpr std::uint16_t kAccelShift = 0x04, kAccelControl = 0x08, kAccelAlt = 0x10,
                        kAccelLast = 0x80;

// Only a–z are folded, so "TypeLib" matches "TYPELIB". A character above 0xFF never equals any
// byte of b.
bool ascii_insensitive_equal(const std::u16string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 'a' + 'A');
        char d = b[i];
        if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
        if (c != static_cast<unsigned char>(d)) return false;
    }
    return true;
}

void render_dialog_include(const ResourceName& name, const ByteView& data) {
    // The name is a zero-terminated 8-bit string; one without terminator ends
    // with the data.
    auto bytes = data.tail(0);
    // With no zero byte, the whole data becomes the text. With a zero at offset 0, the text is
    // empty.
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    std::size_t len = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data())
                           : bytes.size();
    std::string text(reinterpret_cast<const char*>(bytes.data()), len);
    out().print("\n%s DLGINCLUDE \"%s\"\n", name_text(name).c_str(), text.c_str());
}

// Output printed before the throw stays. The damage line follows it, and render_resource returns
// normally so that the caller goes on.
template <class Render>
void guarded(Render render) {
    try {
        render();
    } catch (const ReadOutside&) {
        report_damage("resource data ends inside its own structure; the rest of this resource is not shown");
    }
}

}  // namespace

// A single cursor prints only its two hotspot words, at offsets 0 and 2, and only when resource
// headers are asked for. It prints no script line.
void render_cursor(const ResourceName& name, const ByteView& data) {
    if (!options().resource_headers) return;
    out().write("\nCURSOR HEADER\n");
    out().print("%8s id\n", name_text(name).c_str());
    out().print("%8hX hotspot x\n", data.u16(0));
    out().print("%8hX hotspot y\n", data.u16(2));
}

// The layout is a 6-byte header (reserved, type, entry count) followed by 14-byte entries. Icon
// entries have byte-sized width and height and a colors word, while cursor entries have 16-bit
// width and height.
void render_group(std::uint16_t type, const ResourceName& name, const ByteView& data) {
    bool icons = type == kIconGroup;
    if (options().resource_headers) {
        out().write(icons ? "\nICON GROUP HEADER\n" : "\nCURSOR GROUP HEADER\n");
        out().print("%8hX reserved\n", data.u16(0));
        out().print("%8hX type\n", data.u16(2));
        std::uint16_t count = data.u16(4);
        out().print("%8hX entries\n", count);
        for (unsigned i = 0; i < count; ++i) {
            // Example: entry index 2 starts at 6 + 2*14 = 34. need throws before a partly present
            // entry is printed.
            std::uint64_t e = 6 + std::uint64_t(i) * 14;
            data.need(e, 14);
            out().print(icons ? "\nICON ENTRY #%hd\n" : "\nCURSOR ENTRY #%hd\n",
                        static_cast<short>(i + 1));
            if (icons) {
                out().print("%8hX width\n", static_cast<std::uint16_t>(data.u8(e)));
                out().print("%8hX height\n", static_cast<std::uint16_t>(data.u8(e + 1)));
                out().print("%8hX colors\n", data.u16(e + 2));
            } else {
                out().print("%8hX width\n", data.u16(e));
                out().print("%8hX height\n", data.u16(e + 2));
            }
            out().print("%8hX planes\n", data.u16(e + 4));
            out().print("%8hX bits per pixel\n", data.u16(e + 6));
            out().print("%8lX size of resource\n", static_cast<unsigned long>(data.u32(e + 8)));
            out().print("%8hX id\n", data.u16(e + 12));
        }
    }
    // The ICON or CURSOR script line is printed whether or not the headers were shown.
    print_file_reference(icons ? "\n%s ICON %s.ICO\n" : "\n%s CURSOR %s.CUR\n", name_text(name));
}

void render_string_table(const ResourceName& name, const ByteView& data) {
    out().write("\nSTRINGTABLE\nBEGIN\n");
    // A table named by a string has no ordinal to number its strings from; the
    // ids then come out of ordinal 0, as meaningless as they are.
    std::uint32_t first_id = std::uint32_t(name.is_ordinal ? name.ordinal : 0) * 16 - 16;
    std::uint64_t pos = 0;
    // The block always holds 16 length-prefixed strings. A zero count is an absent string; it is
    // skipped but still uses its id.
    for (std::uint32_t i = 0; i < 16; ++i) {
        std::uint16_t count = data.u16(pos);
        pos += 2;
        if (count == 0) continue;
        data.need(pos, std::uint64_t(count) * 2);
        // Only the first kEscapeLimit characters are read, while pos still moves past the whole
        // string.
        std::u16string s = read_utf16(data, pos, std::min<std::uint64_t>(count, kEscapeLimit));
        out().print("    %u \"%s\"\n", first_id + i, escape_utf16(s).c_str());
        pos += std::uint64_t(count) * 2;
    }
    out().write("END\n");
}

void render_accelerators(const ResourceName& name, const ByteView& data) {
    out().print("\n%s ACCELERATORS\nBEGIN\n", name_text(name).c_str());
    // The loop has no count. It ends at the entry with kAccelLast set, or when a read past the
    // data throws ReadOutside.
    for (std::uint64_t pos = 0;; pos += 8) {
        std::uint16_t flags = data.u16(pos);
        std::uint16_t key = data.u16(pos + 2);
        std::uint16_t id = data.u16(pos + 4);
        data.need(pos, 8);
        // Keys of 32 or more, or keys with a modifier, print as VIRTKEY numbers. Otherwise the key
        // is shown as a control character, e.g. key 3 prints "^C".
        if (static_cast<std::int16_t>(key) >= 32 || (flags & (kAccelShift | kAccelControl | kAccelAlt)))
            out().print("    %hu, %hu, VIRTKEY", key, id);
        else
            out().print("    \"^%c\", %d", key + 64, id);
        if (flags & kAccelShift) out().write(", SHIFT");
        if (flags & kAccelControl) out().write(", CONTROL");
        if (flags & kAccelAlt) out().write(", ALT");
        out().put('\n');
        if (flags & kAccelLast) break;
    }
    out().write("END\n");
}

void render_raw_data(const ResourceName& name, const ByteView& data) {
    out().print("\n%s RCDATA\n", name_text(name).c_str());
    auto bytes = data.tail(0);
    // Prints the text column for bytes [line_start, line_end), showing control bytes and 0x7F as
    // '.'.
    auto column = [&](std::size_t line_start, std::size_t line_end) {
        for (std::size_t j = line_start; j < line_end; ++j) {
            unsigned char c = bytes[j];
            out().put(c < 0x20 || c == 0x7F ? '.' : static_cast<char>(c));
        }
        out().put('\n');
    };
    // At each 16-byte boundary, the previous line's text column is finished before the next offset
    // prefix is printed.
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (k % 16 == 0) {
            if (k > 0) column(k - 16, k);
            out().print("[%08X] ", static_cast<unsigned>(k));
        }
        out().print("%02X ", bytes[k]);
    }
    if (!bytes.empty()) {
        // Example: 20 bytes give line_start 16. Twelve 3-space gaps pad the hex part to full
        // width, then bytes 16–19 are shown as text.
        std::size_t line_start = (bytes.size() - 1) / 16 * 16;
        for (std::size_t j = bytes.size(); j < line_start + 16; ++j) out().write("   ");
        column(line_start, bytes.size());
    }
}

void render_message_table(const ResourceName& name, const ByteView& data) {
    out().print("\n%s MESSAGETABLE\nBEGIN\n", name_text(name).c_str());
    // The data starts with a block count, followed by 12-byte blocks: lowest id, highest id, and
    // the offset of that block's first entry.
    std::uint32_t blocks = data.u32(0);
    data.need(4, std::uint64_t(blocks) * 12);
    // Entries of blocks that do not overlap add up to the data at most. Blocks
    // whose entries overlap would print the same entries again and again (the
    // output growing with blocks x entries): they stop once the entries shown
    // add up to more than the data holds.
    std::uint64_t budget = data.size();
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::uint64_t blk = 4 + std::uint64_t(b) * 12;
        std::uint32_t low = data.u32(blk), high = data.u32(blk + 4);
        std::uint64_t pos = data.u32(blk + 8);
        // The id range is inclusive, and a block with high below low shows nothing. id is 64-bit,
        // so a high of 0xFFFFFFFF still ends the loop.
        for (std::uint64_t id = low; id <= high; ++id) {
            std::uint16_t length = data.u16(pos);
            std::uint16_t flags = data.u16(pos + 2);
            // An entry shorter than its own 4-byte head would never move on.
            if (length < 4) throw ReadOutside();
            ByteView entry = data.sub(pos, length);
            if (length > budget) {
                report_damage("message table blocks list more entries than its data holds; "
                              "the rest of this resource is not shown");
                return;
            }
            budget -= length;
            out().print("    %u (0x%X) ", static_cast<unsigned>(id), static_cast<unsigned>(id));
            // Flag bit 1 marks UTF-16 text, which is read after the 4-byte head up to a zero
            // character or the entry's end. Otherwise the text is 8-bit.
            if (flags & 1) {
                std::u16string text;
                for (std::uint64_t p = 4; p + 2 <= length; p += 2) {
                    char16_t c = static_cast<char16_t>(entry.u16(p));
                    if (c == 0) break;
                    text += c;
                }
                out().print("\"%s\"\n", escape_utf16(text).c_str());
            } else {
                auto t = entry.tail(4);
                const void* zero = std::memchr(t.data(), 0, t.size());
                std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - t.data())
                                     : t.size();
                out().print("\"%s\"\n",
                            escape_8bit({reinterpret_cast<const char*>(t.data()), n}).c_str());
            }
            pos += length;
        }
    }
    out().write("END\n");
}

void render_resource(std::uint16_t type, const ResourceName& name, const ByteView& data) {
    guarded([&] {
        // File-referenced types print only their script line and never read the data.
        if (const FileReference* f = file_reference(type)) {
            print_file_reference(f->format, name_text(name));
            return;
        }
        switch (type) {
            case kCursor: render_cursor(name, data); return;
            // A single icon prints nothing; its group prints the ICON line.
            case kIcon: return;
            case kMenu: render_menu(name, data); return;
            case kDialog: render_dialog(name, data); return;
            case kStringTable: render_string_table(name, data); return;
            case kAccelerators: render_accelerators(name, data); return;
            case kRawData: render_raw_data(name, data); return;
            case kMessageTable: render_message_table(name, data); return;
            case kCursorGroup:
            case kIconGroup: render_group(type, name, data); return;
            case kVersion: render_version(name, data); return;
            case kDialogInclude: render_dialog_include(name, data); return;
            default: out().print("\nResource type 0x%hX - unknown type\n", type); return;
        }
    });
}

void render_named_resource(const std::u16string& type, const ResourceName& name, const ByteView& data) {
    guarded([&] {
        std::string type_text = utf8(type);
        // A TYPELIB resource gets a second line with the library GUID and version, which is left
        // out when the attributes cannot be read.
        if (ascii_insensitive_equal(type, "TYPELIB")) {
            out().print("\n%s \"%s\"\n", name_text(name).c_str(), type_text.c_str());
            render_type_library_line(data);
        } else {
            out().print("\n%s \"%s\" ...\n", name_text(name).c_str(), type_text.c_str());
        }
    });
}

}  // namespace binspy
