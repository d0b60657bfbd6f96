// The published cabinet layout as every cabinet backend reads it itself: the
// header with its reserve and the names of the neighbouring cabinets, and the
// file table with each entry's folder index (which tells entries continued
// from or into another cabinet) and its MS-DOS date and time as stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/cabinet/cabinet.h"

namespace xr::cabinet {

constexpr std::uint16_t kPreviousFlag = 0x0001;
constexpr std::uint16_t kNextFlag = 0x0002;
constexpr std::uint16_t kReserveFlag = 0x0004;
constexpr std::uint16_t kFromPrevious = 0xFFFD;
constexpr std::uint16_t kToNext = 0xFFFE;
constexpr std::uint16_t kPreviousAndNext = 0xFFFF;
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kMaxName = 256;  // names in cabinet headers and file tables

struct FileRecord {
    Entry entry;
    std::uint32_t folder_offset = 0;
    std::uint16_t folder = 0;
};

struct Cabinet {
    std::span<const std::uint8_t> bytes;
    Facts facts;
    std::uint16_t flags = 0;
    std::span<const std::uint8_t> header_reserve;
    std::size_t folder_reserve = 0;
    std::string previous_name, previous_disk, next_name, next_disk;
    std::vector<FileRecord> files;
};

// The header facts and flags; false when the bytes begin with no cabinet
// header of format 1.3.
bool read_facts(std::span<const std::uint8_t> b, Facts& f, std::uint16_t& flags);
// The header, the names of the neighbouring cabinets and the file table,
// each bounded by the bytes. False when any of them does not fit.
bool read_cabinet(std::span<const std::uint8_t> b, Cabinet& c);

}  // namespace xr::cabinet
