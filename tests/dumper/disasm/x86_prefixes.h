// The i386 prefix bytes, for the decoder checks that generate or count them.
#pragma once
#include <cstdint>

namespace binspy::testing {

inline bool is_x86_prefix(std::uint8_t b) {
    switch (b) {
        case 0xF3: case 0xF2: case 0xF0: case 0x2E: case 0x36: case 0x3E:
        case 0x26: case 0x64: case 0x65: case 0x66: case 0x67: case 0x9B:
            return true;
        default:
            return false;
    }
}

}  // namespace binspy::testing
