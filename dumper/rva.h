// Turning addresses of an image into positions in the mapped file. A section's
// bias is raw offset - virtual address: an RVA of that section plus the bias is
// its file position. A position that falls before the start of the file is no
// position at all and ends the file's dump like any other read outside it.
#pragma once
#include <cstdint>

#include "dumper/context.h"
#include "dumper/view.h"

namespace binspy {

inline std::int64_t section_bias(const SectionHeader& s) {
    return std::int64_t(s.raw_offset) - std::int64_t(s.virtual_address);
}

inline std::uint64_t at_rva(std::int64_t bias, std::uint32_t rva) {
    std::int64_t pos = std::int64_t(rva) + bias;
    if (pos < 0) throw ReadOutside();
    return static_cast<std::uint64_t>(pos);
}

}  // namespace binspy
