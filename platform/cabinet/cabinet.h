// Cabinet files as the cabinet dump needs them: the cabinet test with the
// facts of its header, and a copy of every entry into memory that reports,
// entry by entry, what it meets (an entry continued from a previous cabinet,
// an entry about to be copied, an entry complete in memory, the switch to the
// next cabinet of a set) and the header and folder reserves of the cabinets
// it opens. Stored, MSZIP, Quantum and LZX folders decode. One backend per
// system: cabinet_posix.cpp over the system's cabinet-reading library.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace xr::cabinet {

// The header facts of one cabinet.
struct Facts {
    std::uint32_t size = 0;  // of the cabinet file, as its header says
    std::uint16_t folders = 0;
    std::uint16_t files = 0;
    std::uint16_t set_id = 0;
    std::uint16_t number_in_set = 0;
    bool has_reserve = false;
    bool has_previous = false;
    bool has_next = false;
};

// The cabinet test: the bytes begin with a cabinet header of format 1.3.
bool test_cabinet(std::span<const std::uint8_t> bytes, Facts& facts);

// One entry of a cabinet's file table.
struct Entry {
    std::string name;
    std::uint32_t size = 0;  // uncompressed
    std::uint16_t date = 0;  // MS-DOS date and time
    std::uint16_t time = 0;
    std::uint16_t attributes = 0;  // 0x01 read-only, 0x02 hidden, 0x04 system, 0x20 archive
};

// What the copy reports. Every call comes from the copy's own loop, never
// from inside the decoder, so a handler may throw: the copy releases what it
// holds and lets the exception pass.
class Handler {
public:
    virtual ~Handler() = default;
    // The bytes of the cabinet file at path (the first cabinet and each next
    // one of a set); they must stay valid until the copy returns. False when
    // the file cannot be opened.
    virtual bool open(const std::string& path, std::span<const std::uint8_t>& bytes) = 0;
    // A cabinet was opened; reserve is its header reserve (empty when none).
    virtual void new_cabinet(std::span<const std::uint8_t> cabinet, std::span<const std::uint8_t> reserve) = 0;
    // Decoding moves to another folder, whose cabinet reserves size bytes per folder.
    virtual void new_folder(std::size_t reserve_size) = 0;
    // An entry that began in a previous cabinet: it is not copied here.
    virtual void partial_file(const std::string& name, const std::string& cabinet, const std::string& disk) = 0;
    // An entry is about to be copied; true to have it decoded into memory.
    virtual bool copy_file(const Entry& entry) = 0;
    // The entry's bytes, decoded (at most its size).
    virtual void close_file(const Entry& entry, std::span<const std::uint8_t> data) = 0;
    // The entry continues in the next cabinet of the set, which is opened now.
    virtual void next_cabinet(const std::string& name, const std::string& disk) = 0;
    // The entry could not be decoded: damaged data, or a next cabinet that
    // cannot be opened or does not continue this one. The copy goes on with
    // the next entry.
    virtual void copy_failed(const Entry& entry) = 0;
};

// Entries are decoded whole into memory: one that claims more than this is
// not decoded but reported through copy_failed, so a cabinet that unpacks to
// gigabytes from a few kilobytes cannot take the memory of the machine.
constexpr std::uint32_t kMaxEntryInMemory = 256u << 20;

// A decoder context, made once per cabinet.
class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // False when the context could not be made.
    bool ok() const { return impl_ != nullptr; }
    // Copies every entry of the cabinet dir + name, in the order of its file
    // table. False when the cabinet itself cannot be read (it cannot be
    // opened, or its header or tables are damaged). Throws std::bad_alloc
    // when memory for an entry runs out.
    bool copy(const std::string& name, const std::string& dir, Handler& handler);

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

}  // namespace xr::cabinet
