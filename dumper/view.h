// Bounds-checked, read-only access to the bytes of one mapped file (or of a
// member inside it). Every read of file data goes through here: a read that
// would leave the bytes throws ReadOutside, which the per-file guard of the
// driver turns into the internal-error message and goes on with the next file.
#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

namespace binspy {

struct ReadOutside : std::runtime_error {
    ReadOutside() : std::runtime_error("read outside the file") {}
};

// Lets the system drop the pages of a read-only file mapping from the
// process (they come back from the file when read again); see ByteView::release.
void release_mapped_pages(const std::uint8_t* data, std::uint64_t size);

class ByteView {
public:
    ByteView() = default;
    ByteView(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    // A view of a read-only file mapping, whose pages may be released.
    ByteView(const std::uint8_t* data, std::uint64_t size, bool file_mapping)
        : data_(data), size_(size), file_mapping_(file_mapping) {}

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // True when [off, off+len) lies inside the bytes (never throws).
    bool has(std::uint64_t off, std::uint64_t len) const {
        return off <= size_ && len <= size_ - off;
    }
    void need(std::uint64_t off, std::uint64_t len) const {
        if (!has(off, len)) throw ReadOutside();
    }

    std::uint8_t u8(std::uint64_t off) const { need(off, 1); return data_[off]; }
    std::uint16_t u16(std::uint64_t off) const { return load<std::uint16_t>(off); }
    std::uint32_t u32(std::uint64_t off) const { return load<std::uint32_t>(off); }
    std::uint64_t u64(std::uint64_t off) const { return load<std::uint64_t>(off); }
    std::int8_t s8(std::uint64_t off) const { return static_cast<std::int8_t>(u8(off)); }
    std::int16_t s16(std::uint64_t off) const { return static_cast<std::int16_t>(u16(off)); }
    std::int32_t s32(std::uint64_t off) const { return static_cast<std::int32_t>(u32(off)); }

    // Byte at off, or 0 when off lies outside (decoders read missing bytes as 0).
    std::uint8_t u8_or_zero(std::uint64_t off) const { return off < size_ ? data_[off] : 0; }

    std::span<const std::uint8_t> bytes(std::uint64_t off, std::uint64_t len) const {
        need(off, len);
        return {data_ + off, static_cast<std::size_t>(len)};
    }
    // The bytes from off to the end (empty when off == size()).
    std::span<const std::uint8_t> tail(std::uint64_t off) const {
        need(off, 0);
        return {data_ + off, static_cast<std::size_t>(size_ - off)};
    }

    // Zero-terminated text at off; throws when no zero byte follows inside the bytes.
    std::string_view cstr(std::uint64_t off) const {
        need(off, 0);
        const void* end = std::memchr(data_ + off, 0, static_cast<std::size_t>(size_ - off));
        if (!end) throw ReadOutside();
        return {reinterpret_cast<const char*>(data_ + off),
                static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - (data_ + off))};
    }
    // Text of a fixed-size field (for example an 8-byte section name): up to the
    // first zero byte, at most len bytes.
    std::string_view fixed_text(std::uint64_t off, std::uint64_t len) const {
        auto b = bytes(off, len);
        const void* end = std::memchr(b.data(), 0, b.size());
        std::size_t n = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - b.data())
                            : b.size();
        return {reinterpret_cast<const char*>(b.data()), n};
    }

    // A view of [off, off+len) with its own offsets starting at 0.
    ByteView sub(std::uint64_t off, std::uint64_t len) const {
        need(off, len);
        return {data_ + off, len, file_mapping_};
    }
    // A view from off to the end of these bytes.
    ByteView from(std::uint64_t off) const { return sub(off, size_ - (off <= size_ ? off : size_)); }

    // A hint that the bytes [off, off+len) will not be read again soon: for a
    // file mapping their memory is given back (long dumps keep a small
    // footprint); bytes in ordinary memory are left alone. Reads stay valid.
    void release(std::uint64_t off, std::uint64_t len) const {
        if (file_mapping_ && has(off, len)) release_mapped_pages(data_ + off, len);
    }

private:
    template <class T> T load(std::uint64_t off) const {
        need(off, sizeof(T));
        T v;
        std::memcpy(&v, data_ + off, sizeof(T));  // files are little-endian, as is every host we build for
        return v;
    }

    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    bool file_mapping_ = false;
};

}  // namespace binspy
