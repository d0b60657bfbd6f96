#include "dumper/certificate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

constexpr const char* kTagNames[32] = {
    "EOC",           "BOOLEAN",         "INTEGER",         "BITSTRING",
    "OCTETSTRING",   "NULLTAG",         "OID",             "OBJDESCRIPTOR",
    "EXTERNAL",      "REAL",            "ENUMERATED",      "EMBEDDED_PDV",
    "UTF8STRING",    "?",               "?",               "?",
    "SEQUENCE",      "SET",             "NUMERICSTRING",   "PRINTABLESTRING",
    "T61STRING",     "VIDEOTEXSTRING",  "IA5STRING",       "UTCTIME",
    "GENERALIZEDTIME", "GRAPHICSTRING", "VISIBLESTRING",   "GENERALSTRING",
    "UNIVERSALSTRING", "?",             "BMPSTRING",       "?",
};

struct OidName {
    const char* text;
    const char* name;
};

// Known object identifiers by their text, spelled as the dumper has always
// printed them.
constexpr OidName kOids[] = {
    {"1 2 840 113549 1 1 1", "rsaEncryption"},
    {"1 2 840 113549 1 1 2", "md2withRSAEncryption"},
    {"1 2 840 113549 1 1 4", "md5withRSAEncryption"},
    {"1 2 840 113549 1 1 5", "sha1withRSAEncryption"},
    {"1 2 840 113549 1 7 1", "data"},
    {"1 2 840 113549 1 7 2", "signedData"},
    {"1 2 840 113549 1 7 6", "encryptedData"},
    {"1 2 840 113549 1 9 1", "emailAddress"},
    {"1 2 840 113549 1 9 3", "contentType"},
    {"1 2 840 113549 1 9 4", "messageDigest"},
    {"1 2 840 113549 1 9 5", "signingTime"},
    {"1 2 840 113549 1 9 6", "countersignature"},
    {"1 2 840 113549 1 9 20", "friendlyName"},
    {"1 2 840 113549 1 9 21", "localKeyID"},
    {"1 2 840 113549 2 5", "md5"},
    {"1 3 6 1 4 1 311 2 1 4", "spcIndirectDataContext"},
    {"1 3 6 1 4 1 311 2 1 10", "spcSPAgencyInfo"},
    {"1 3 6 1 4 1 311 2 1 11", "spcStatementType"},
    {"1 3 6 1 4 1 311 2 1 12", "spcSpOpusInfo"},
    {"1 3 6 1 4 1 311 2 1 15", "spcPelmageData"},
    {"1 3 6 1 4 1 311 2 1 21", "spcIndividualSPKeyPurpose"},
    {"1 3 6 1 4 1 311 2 1 22", "spcCommercialSPKeyPurpose"},
    {"1 3 6 1 4 1 311 2 1 25", "spcCABData"},
    {"1 3 6 1 4 1 311 2 1 27", "spcFinancialCriteria"},
    {"1 3 6 1 5 5 7 1 1", "AuthorityInfoAccess"},
    {"1 3 14 3 2 26", "sha1"},
    {"2 5 4 3", "commonName"},
    {"2 5 4 6", "countryName"},
    {"2 5 4 7", "localityName"},
    {"2 5 4 8", "stateOrProvinceName"},
    {"2 5 4 10", "organizationName"},
    {"2 5 4 11", "organizationalUnitName"},
    {"2 5 4 46", "dnQualifier"},
    {"2 5 29 1", "authorityKeyIdentifier"},
    {"2 5 29 3", "certPolicies95"},
    {"2 5 29 4", "keyUsageRestriction"},
    {"2 5 29 10", "basicConstraints"},
    {"2 5 29 14", "subjectKeyIdentifier"},
    {"2 5 29 15", "keyUsage"},
    {"2 5 29 17", "subjectAltName2"},
    {"2 5 29 18", "issuerAltName"},
    {"2 5 29 19", "basicConstraints2"},
    {"2 5 29 31", "crlDistPoints"},
    {"2 5 29 32", "certPolicies"},
    {"2 5 29 35", "authorityKeyIdentifier2"},
    {"2 5 29 37", "extKeyUsage"},
    {"2 16 840 1 113730 1 1", "NetscapeCertType"},
    {"2 16 840 1 113730 1 8", "NetscapePolicyURL"},
    {"2 16 840 1 113730 1 13", "NetscapeComment"},
};

constexpr const char* kCertificateTypes[] = {"?", "X509", "PKCS_SIGNED_DATA", "RESERVED_1", "TS_STACK_SIGNED"};

// Constructed elements nest; real signatures stay below a dozen levels, and
// the limit keeps a file of nested headers from exhausting the stack.
constexpr int kMaxDepth = 64;

// Ends every level of the walk after a damaged element.
struct WalkEnded {};

void print_primitive(const ByteView& file, unsigned tag, std::uint64_t at, std::uint64_t len) {
    Output& o = out();
    o.print("\ttag %-16s", tag_name(tag));
    const auto content = file.bytes(at, len);
    switch (tag) {
    case 1:
        o.print("\t\t%s\n", !content.empty() && content[0] != 0 ? "TRUE" : "FALSE");
        break;
    case 2:
    case 10:
        if (len > 4) {
            o.print("\t\t(length %ld)\n", static_cast<long>(len));
        } else {
            std::uint32_t v = 0;
            for (std::uint8_t b : content) v = (v << 8) | b;
            // Only a full 4-byte value carries a sign.
            const long value = len == 4 ? static_cast<long>(static_cast<std::int32_t>(v)) : static_cast<long>(v);
            o.print("\t\t%ld\n", value);
        }
        break;
    case 3:
    case 4:
        o.print("\t\t<...>\n");
        break;
    case 6: {
        const std::string text = oid_text(content.data(), content.size());
        o.print("\t\t\"%s\" = %s\n", text.c_str(), oid_name(text));
        break;
    }
    case 19:
        o.print("\t\t\"%.*s\"\n", static_cast<int>(len), reinterpret_cast<const char*>(content.data()));
        break;
    case 23:
        if (len == 13) {
            const auto* d = content.data();
            o.print("\t\t%s%c%c-%c%c-%c%c %c%c:%c%c:%c%c UTC\n", d[0] < '5' ? "20" : "19", d[0], d[1], d[2],
                    d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
        } else {
            o.print("\n");
        }
        break;
    default:
        o.print("\n");
        break;
    }
}

using Visit = std::function<void(const Asn1Element&)>;

[[noreturn]] void damaged(const char* what, std::uint64_t start, std::uint64_t end) {
    report_damage("ASN.1 element at 0x%llX: %s past the end of its container (0x%llX).",
                  static_cast<unsigned long long>(start), what, static_cast<unsigned long long>(end));
    throw WalkEnded{};
}

void walk(const ByteView& file, std::uint64_t p, std::uint64_t end, int depth, const Visit& visit) {
    while (p < end) {
        Asn1Element e;
        e.offset = p;
        e.depth = depth;
        e.identifier = file.u8(p++);
        if ((e.identifier & 0x1F) == 31) {
            e.high_tag = true;
            visit(e);
            return;  // ends this level only
        }
        if (p >= end) {
            // The zero padding after a signature may leave one byte, too few
            // for an element: the data ends there.
            if (e.identifier == 0) return;
            damaged("its length lies", e.offset, end);
        }
        std::uint64_t len = file.u8(p++);
        if (len & 0x80) {
            const unsigned count = len & 0x7F;
            if (count > end - p) damaged("its length lies", e.offset, end);
            if (count > 8) damaged("a length of more than 8 bytes runs", e.offset, end);
            len = 0;
            for (unsigned i = 0; i < count; ++i) len = (len << 8) | file.u8(p++);
        }
        e.header_length = static_cast<unsigned>(p - e.offset);
        e.length = len;
        if (len > end - p) damaged("its contents run", e.offset, end);
        if (e.constructed() && depth >= kMaxDepth) {
            report_damage("ASN.1 element at 0x%llX: nested deeper than %d levels.",
                          static_cast<unsigned long long>(e.offset), kMaxDepth);
            throw WalkEnded{};
        }
        visit(e);
        if (e.constructed()) walk(file, p, p + len, depth + 1, visit);
        p += len;
    }
}

}  // namespace

const char* tag_name(unsigned tag) { return kTagNames[tag & 0x1F]; }

std::string oid_text(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    std::size_t i = 0;
    auto next_group = [&] {
        std::uint64_t v = 0;
        while (i < length) {
            const std::uint8_t b = bytes[i++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) break;
        }
        return v;
    };
    if (length == 0) return text;
    // The first subidentifier holds the first two arcs; from 2.48 on it takes
    // more than one byte.
    const std::uint64_t first = next_group();
    const std::uint64_t x = first < 80 ? first / 40 : 2;
    const std::uint64_t y = first - 40 * x;
    char part[32];
    std::snprintf(part, sizeof part, "%d %ld", static_cast<int>(x), static_cast<long>(y));
    text = part;
    while (i < length) {
        std::snprintf(part, sizeof part, " %ld", static_cast<long>(next_group()));
        text += part;
    }
    return text;
}

const char* oid_name(const std::string& text) {
    for (const OidName& row : kOids)
        if (text == row.text) return row.name;
    return "?";
}

void walk_asn1(const ByteView& file, std::uint64_t off, std::uint64_t length,
               const std::function<void(const Asn1Element&)>& visit) {
    std::uint64_t end = off + length;
    if (off > file.size() || length > file.size() - off) {
        report_damage("Signature at 0x%llX: its size 0x%llX runs past the end of the file (0x%llX).",
                      static_cast<unsigned long long>(off), static_cast<unsigned long long>(length),
                      static_cast<unsigned long long>(file.size()));
        if (off > file.size()) return;
        end = file.size();
    }
    try {
        walk(file, off, end, 0, visit);
    } catch (const WalkEnded&) {
    }
}

void dump_asn1(const ByteView& file, std::uint64_t off, std::uint64_t length) {
    walk_asn1(file, off, length, [&](const Asn1Element& e) {
        if (e.high_tag) out().print("EXTENDED TAG!\n");
        else if (!e.constructed())
            print_primitive(file, e.identifier & 0x1F, e.offset + e.header_length, e.length);
    });
}

void dump_certificates(const ByteView& file, std::uint64_t entry, std::uint32_t directory_size) {
    if (!options().security) return;
    Output& o = out();
    const std::uint32_t length = file.u32(entry);
    const std::uint16_t revision = file.u16(entry + 4);
    const std::uint16_t type = file.u16(entry + 6);
    o.print("\nSECURITY (CERTIFICATES)\n\n");
    o.print("%8X total size\n", length);
    o.print("%8hX revision\n", revision);
    o.print("%8hX type (%s)\n", type, type < std::size(kCertificateTypes) ? kCertificateTypes[type] : "?");
    // The walk covers the directory, not the entry's own length field; only
    // the first entry of the directory is shown.
    if (directory_size > 8) dump_asn1(file, entry + 8, directory_size - 8);
}

}  // namespace binspy
