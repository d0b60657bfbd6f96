// Compiled resource files (.RES): a sequence of resource headers, each followed
// by its data, every header on a 4-byte boundary. The first header is an empty
// marker that identifies the file kind.
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "dumper/resources/resources.h"

namespace binspy {

namespace {

// The marker header is 32 bytes long, so the first real resource header starts at file offset 32.
constexpr std::uint64_t kMarkerSize = 32;
constexpr std::uint64_t kFixedTailSize = 16;  // data version, memory flags, language, version, characteristics

// A file is accepted only if it is longer than the marker and the marker holds data size 0 and
// header size 32, has the FFFF ordinal form at offsets 8 and 12, and has zero in the 32-bit fields
// at 16 and 24. A file of exactly 32 bytes is rejected.
bool is_res_file(const ByteView& file) {
    if (file.size() <= kMarkerSize) return false;
    return file.u32(0) == 0 && file.u32(4) == kMarkerSize && file.u16(8) == 0xFFFF &&
           file.u16(12) == 0xFFFF && file.u32(16) == 0 && file.u32(24) == 0;
}

// A type or name field of a header: FFFF and an ordinal, or a zero-terminated
// UTF-16 string. Reads only inside the header; strings longer than resource
// names may be are cut.
ResourceName read_header_name(const ByteView& header, std::uint64_t* pos) {
    // The ordinal form takes 4 bytes: FFFF, then the 16-bit id.
    if (header.u16(*pos) == 0xFFFF) {
        std::uint16_t id = header.u16(*pos + 2);
        *pos += 4;
        return ResourceName::from_ordinal(id);
    }
    // header is a sub-view of one header only, so a string without a terminator throws ReadOutside
    // at the header's end, never inside the data; dump_res_file catches it.
    std::u16string s = read_utf16z(header, *pos);
    *pos = skip_utf16z(header, *pos);
    // pos has already moved past the whole string, so cutting the text leaves the following fields
    // where they are.
    if (s.size() > kMaxResourceNameChars) s.resize(kMaxResourceNameChars);
    return ResourceName::from_text(std::move(s));
}

void print_header_name(const ResourceName& n, const char* what) {
    if (n.is_ordinal) out().print("%8hX %s (ordinal)\n", n.ordinal, what);
    else out().print("%8s %s\n", utf8(n.text).c_str(), what);
}

}  // namespace

bool dump_res_file(const ByteView& file) {
    if (!is_res_file(file)) return false;
    out().write("\nFile type: RES\n");
    const DumpOptions& o = options();
    // Each pass handles one header and its data, then moves at to the next 4-byte boundary after
    // the data. The loop ends at the file's end or at the first damaged header.
    for (std::uint64_t at = kMarkerSize; at < file.size();) {
        std::uint32_t data_size = 0, header_size = 0;
        // When fewer than 8 bytes are left, both sizes stay 0 and the check below reports the
        // damage.
        if (file.has(at, 8)) {
            data_size = file.u32(at);
            header_size = file.u32(at + 4);
        }
        std::uint64_t data_at = at + header_size;
        // A header needs at least 24 bytes: 8 for the two sizes plus the 16-byte fixed tail. Both
        // the header and the data it announces must lie wholly inside the file.
        if (!file.has(at, 8) || header_size < 8 + kFixedTailSize || !file.has(at, header_size) ||
            !file.has(data_at, data_size)) {
            report_damage("resource header at file offset 0x%llX does not fit in the file; "
                          "the rest of the file is not shown",
                          static_cast<unsigned long long>(at));
            break;
        }
        ByteView header = file.sub(at, header_size);
        ResourceName type, name;
        std::uint64_t pos = 8;
        try {
            type = read_header_name(header, &pos);
            name = read_header_name(header, &pos);
            // Example: an ordinal type (4 bytes) and the name "AB" (6 bytes with terminator) leave
            // pos at 18, and the fixed tail starts at 20. Headers start on 4-byte boundaries, so
            // this alignment holds in the file too.
            pos = align4(pos);
            header.need(pos, kFixedTailSize);
        } catch (const ReadOutside&) {
            report_damage("resource header at file offset 0x%llX is damaged: its type and name do not fit "
                          "in its size; the rest of the file is not shown",
                          static_cast<unsigned long long>(at));
            break;
        }
        if (o.resource_headers) {
            out().write("\nRESOURCE HEADER\n");
            out().print("%8lX resource size\n", static_cast<unsigned long>(data_size));
            out().print("%8lX header size\n", static_cast<unsigned long>(header_size));
            print_header_name(type, "type");
            print_header_name(name, "name");
            out().print("%8lX data version\n", static_cast<unsigned long>(header.u32(pos)));
            out().print("%8hX memory flags\n", header.u16(pos + 4));
            out().print("%8hX language\n", header.u16(pos + 6));
            out().print("%8lX version\n", static_cast<unsigned long>(header.u32(pos + 8)));
            out().print("%8lX characteristics\n", static_cast<unsigned long>(header.u32(pos + 12)));
        }
        ByteView data = file.sub(data_at, data_size);
        // Every resource is rendered, even when resource headers are not printed.
        if (type.is_ordinal) render_resource(type.ordinal, name, data);
        else render_named_resource(type.text, name, data);
        // Example: data at 0x60 with size 0x15 ends at 0x75, so the next header is read at 0x78.
        at = align4(data_at + data_size);
    }
    return true;
}

// Returns 1 when the bytes were a RES file and were printed, and 0 otherwise.
int try_res(FileEntry& e) { return dump_res_file(e.view) ? 1 : 0; }

}  // namespace binspy
