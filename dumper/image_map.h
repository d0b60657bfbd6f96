// Where the addresses of an image lie in its file, for the dumps that follow
// pointers of the load configuration, thread storage and managed-code
// directories: the section data that holds an address and how many bytes of
// that data follow it, so that every table is read within its section; and
// the names (COFF symbols, then exports) that label addresses.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "dumper/context.h"

namespace binspy {

// A run of file bytes that an address of the image maps to.
struct Place {
    bool found = false;
    std::uint64_t offset = 0;  // file offset of the address
    std::uint64_t room = 0;    // bytes of the section's file data from there on
};

// The section data that holds rva: the first section (in table order) whose
// address range holds it and whose file data reaches it; room stops at the
// end of that data, of the section's extent and of the file.
Place place_of_rva(const DumpContext& ctx, std::uint32_t rva);
// The same for an address (image base + rva); not found below the image base
// or more than 4 GB above it.
Place place_of_address(const DumpContext& ctx, std::uint64_t address);

// Data directory index of an image: its address and size (0, 0 when the
// optional header has fewer directories).
struct Directory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};
Directory data_directory(const DumpContext& ctx, std::uint32_t index);

// A zero-terminated name at file offset at that must end within room bytes;
// false when it does not.
bool bounded_name(const ByteView& f, std::uint64_t at, std::uint64_t room, std::string_view* name);

// Names of addresses, from the image's COFF symbols (external, static and
// label symbols and functions, but no names that begin with ".") in table
// order and then its exported names; built once, looked up by address.
class ImageLabels {
public:
    explicit ImageLabels(const DumpContext& ctx);
    // The name at address (image base + rva, as image_address gives it); empty
    // when there is none. Points into the file.
    std::string_view at(std::uint64_t address) const;

private:
    struct Label {
        std::uint64_t address;
        std::uint64_t name_offset;  // file offset of the name
        std::uint32_t name_limit;   // the name ends at its zero byte or after this many bytes
    };
    const DumpContext& ctx_;
    std::vector<Label> labels_;
};

}  // namespace binspy
