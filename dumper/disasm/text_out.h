// A bounded text writer over a caller-owned buffer: it never writes past the
// buffer, keeps the text zero-terminated, and silently drops what does not fit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace binspy::disasm {

class TextOut {
public:
    TextOut(char* buf, std::size_t cap) : buf_(buf), cap_(cap) {
        if (cap_) buf_[0] = 0;
    }

    std::size_t size() const { return len_; }
    const char* data() const { return buf_; }
    std::string_view view() const { return {buf_, len_}; }
    bool empty() const { return len_ == 0; }

    void put(char c) {
        if (len_ + 1 < cap_) {
            buf_[len_++] = c;
            buf_[len_] = 0;
        }
    }
    void str(std::string_view s) {
        if (len_ + 1 >= cap_) return;
        const std::size_t n = s.size() < cap_ - 1 - len_ ? s.size() : cap_ - 1 - len_;
        std::memcpy(buf_ + len_, s.data(), n);
        len_ += n;
        buf_[len_] = 0;
    }
    // Upper-case hexadecimal, zero-padded to at least width digits.
    void hex(std::uint64_t v, int width = 1) {
        char tmp[16];
        int n = 0;
        do {
            tmp[n++] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        } while (v && n < 16);
        while (n < width && n < 16) tmp[n++] = '0';
        while (n) put(tmp[--n]);
    }
    void dec(unsigned v) {
        char tmp[12];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) put(tmp[--n]);
    }
    // "+%X" or "-%X" with the magnitude of v.
    void signed_hex(std::int64_t v) {
        if (v < 0) {
            put('-');
            hex(0 - static_cast<std::uint64_t>(v));
        } else {
            put('+');
            hex(static_cast<std::uint64_t>(v));
        }
    }
    void pad_to(std::size_t width) {
        if (len_ >= width || len_ + 1 >= cap_) return;
        const std::size_t n = width - len_ < cap_ - 1 - len_ ? width - len_ : cap_ - 1 - len_;
        std::memset(buf_ + len_, ' ', n);
        len_ += n;
        buf_[len_] = 0;
    }

private:
    char* buf_;
    std::size_t cap_;
    std::size_t len_ = 0;
};

}  // namespace binspy::disasm
