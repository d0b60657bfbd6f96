// Certificates of signed images and cabinets: the certificate entry's header
// and a flat walk of the DER encoding of its PKCS#7 signature, one line per
// primitive element.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "dumper/view.h"

namespace binspy {

// The certificate entry at file offset `entry` of an image, with the size of
// the certificates directory. Prints only when /SECURITY is set.
void dump_certificates(const ByteView& file, std::uint64_t entry, std::uint32_t directory_size);

// One element of a DER walk: where it starts, its nesting depth, the sizes
// of its identifier-and-length header and of its contents, its identifier.
// A high-tag-number identifier ends its level of the walk (high_tag set, no
// length read).
struct Asn1Element {
    std::uint64_t offset = 0;
    int depth = 0;
    unsigned header_length = 0;
    std::uint64_t length = 0;
    std::uint8_t identifier = 0;
    bool high_tag = false;
    bool constructed() const { return identifier & 0x20; }
};

// Calls visit for every element of [off, off + length) in file order, a
// constructed element before its contents. Damage is reported as dump_asn1
// says and ends the walk.
void walk_asn1(const ByteView& file, std::uint64_t off, std::uint64_t length,
               const std::function<void(const Asn1Element&)>& visit);

// Walks the DER bytes [off, off + length) of file. A length that runs past
// the file is cut to the file (reported as damage); an element whose length
// runs past its container ends the walk with one error line.
void dump_asn1(const ByteView& file, std::uint64_t off, std::uint64_t length);

// The text of an object identifier's contents ("1 2 840 113549 1 7 2") and
// its name from the table of known identifiers ("?" when unknown).
std::string oid_text(const std::uint8_t* bytes, std::size_t length);
const char* oid_name(const std::string& text);

// The name of a tag number (bits 0-4 of an identifier byte).
const char* tag_name(unsigned tag);

}  // namespace binspy
