// Resources: the resource directory of an image, the headers of a RES file,
// and the renderers that print every resource as resource script or data.
#pragma once
#include <cstdint>

#include "dumper/context.h"
#include "dumper/messages.h"
#include "dumper/resources/text.h"
#include "dumper/view.h"

namespace binspy {

// The resource listing of an image's ".rsrc" section (base: where the file's
// offsets count from). Prints nothing when neither resource option is set or
// when the listing was already printed for this file.
void dump_image_resources(DumpContext& ctx, const SectionHeader& section, std::uint64_t base);

// The RES file test: false (and nothing printed) when the bytes are not a RES
// file; otherwise prints the file and returns true.
bool dump_res_file(const ByteView& file);

// Renders one resource whose type is an ordinal / a string. A resource whose
// data ends inside its own structure is reported as damage (an error line); the
// caller goes on with the next resource.
void render_resource(std::uint16_t type, const ResourceName& name, const ByteView& data);
void render_named_resource(const std::u16string& type, const ResourceName& name, const ByteView& data);

// The renderers, one per resource kind (the data is the resource's bytes only).
void render_menu(const ResourceName& name, const ByteView& data);
void render_dialog(const ResourceName& name, const ByteView& data);
void render_string_table(const ResourceName& name, const ByteView& data);
void render_accelerators(const ResourceName& name, const ByteView& data);
void render_raw_data(const ResourceName& name, const ByteView& data);
void render_message_table(const ResourceName& name, const ByteView& data);
void render_group(std::uint16_t type, const ResourceName& name, const ByteView& data);
void render_cursor(const ResourceName& name, const ByteView& data);
void render_version(const ResourceName& name, const ByteView& data);
void render_type_library_line(const ByteView& data);

// Library identity read from a type library image (the "MSFT" layout).
struct TypeLibraryAttributes {
    std::uint8_t guid[16] = {};
    std::uint16_t major = 0, minor = 0;
};
bool read_type_library_attributes(const ByteView& data, TypeLibraryAttributes* attrs);

}  // namespace binspy
