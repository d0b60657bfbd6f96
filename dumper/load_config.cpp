#include "dumper/load_config.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "dumper/coff.h"
#include "dumper/debug/codeview.h"
#include "dumper/image_map.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

using ULL = unsigned long long;

constexpr std::uint32_t kLoadConfigDirectory = 10;
constexpr std::uint16_t kMachineI386 = 0x014C;

enum class Kind : std::uint8_t { plain, timestamp, version, guard_flags };

// One field: its name, its offset and width in the PE32 and the PE32+ layout
// (width 0: a pointer, 4 or 8 bytes). The structure grew at its end over
// time; its size field says how many of these fields an image carries.
struct Field {
    const char* name;
    std::uint16_t offset32;
    std::uint8_t width32;
    std::uint16_t offset64;
    std::uint8_t width64;
    Kind kind = Kind::plain;
};

enum FieldId : std::size_t {
    kSize, kTimestamp, kVersion, kGlobalFlagsClear, kGlobalFlagsSet, kCriticalSectionTimeout, kDecommitFreeBlock,
    kDecommitTotalFree, kLockPrefixTable, kMaximumAllocation, kVirtualMemoryThreshold, kProcessHeapFlags,
    kProcessAffinityMask, kCsdVersion, kDependentLoadFlags, kEditList, kSecurityCookie, kSehTable, kSehCount,
    kGuardCheck, kGuardDispatch, kGuardFunctionTable, kGuardFunctionCount, kGuardFlags, kCodeIntegrityFlags,
    kCodeIntegrityCatalog, kCodeIntegrityCatalogOffset, kCodeIntegrityReserved, kGuardIatTable, kGuardIatCount,
    kGuardLongJumpTable, kGuardLongJumpCount, kDynamicRelocTable, kHybridMetadata, kGuardRfFailure,
    kGuardRfFailurePointer, kDynamicRelocOffset, kDynamicRelocSection, kReserved2, kGuardRfVerifyStackPointer,
    kHotPatchTableOffset, kReserved3, kEnclaveConfiguration, kVolatileMetadata, kGuardEhTable, kGuardEhCount,
    kGuardXfgCheck, kGuardXfgDispatch, kGuardXfgTableDispatch, kCastGuardFailureMode, kGuardMemcpy, kFieldCount,
};

constexpr Field kFields[kFieldCount] = {
    {"size", 0, 4, 0, 4},
    {"timestamp", 4, 4, 4, 4, Kind::timestamp},
    {"version", 8, 4, 8, 4, Kind::version},
    {"global flags clear", 12, 4, 12, 4},
    {"global flags set", 16, 4, 16, 4},
    {"critical section default timeout", 20, 4, 20, 4},
    {"decommit free block threshold", 24, 0, 24, 0},
    {"decommit total free threshold", 28, 0, 32, 0},
    {"lock prefix table", 32, 0, 40, 0},
    {"maximum allocation size", 36, 0, 48, 0},
    {"virtual memory threshold", 40, 0, 56, 0},
    {"process heap flags", 44, 4, 72, 4},
    {"process affinity mask", 48, 0, 64, 0},
    {"CSD version", 52, 2, 76, 2},
    {"dependent load flags", 54, 2, 78, 2},
    {"edit list", 56, 0, 80, 0},
    {"security cookie", 60, 0, 88, 0},
    {"safe exception handler table", 64, 0, 96, 0},
    {"safe exception handler count", 68, 0, 104, 0},
    {"guard check function pointer", 72, 0, 112, 0},
    {"guard dispatch function pointer", 76, 0, 120, 0},
    {"guard function table", 80, 0, 128, 0},
    {"guard function count", 84, 0, 136, 0},
    {"guard flags", 88, 4, 144, 4, Kind::guard_flags},
    {"code integrity flags", 92, 2, 148, 2},
    {"code integrity catalog", 94, 2, 150, 2},
    {"code integrity catalog offset", 96, 4, 152, 4},
    {"code integrity reserved", 100, 4, 156, 4},
    {"guard address-taken IAT entry table", 104, 0, 160, 0},
    {"guard address-taken IAT entry count", 108, 0, 168, 0},
    {"guard long jump target table", 112, 0, 176, 0},
    {"guard long jump target count", 116, 0, 184, 0},
    {"dynamic value relocation table", 120, 0, 192, 0},
    {"hybrid metadata pointer", 124, 0, 200, 0},
    {"guard RF failure routine", 128, 0, 208, 0},
    {"guard RF failure routine function pointer", 132, 0, 216, 0},
    {"dynamic value relocation table offset", 136, 4, 224, 4},
    {"dynamic value relocation table section", 140, 2, 228, 2},
    {"reserved", 142, 2, 230, 2},
    {"guard RF verify stack pointer function pointer", 144, 0, 232, 0},
    {"hot patch table offset", 148, 4, 240, 4},
    {"reserved", 152, 4, 244, 4},
    {"enclave configuration pointer", 156, 0, 248, 0},
    {"volatile metadata pointer", 160, 0, 256, 0},
    {"guard EH continuation table", 164, 0, 264, 0},
    {"guard EH continuation count", 168, 0, 272, 0},
    {"guard XFG check function pointer", 172, 0, 280, 0},
    {"guard XFG dispatch function pointer", 176, 0, 288, 0},
    {"guard XFG table dispatch function pointer", 180, 0, 296, 0},
    {"cast guard OS determined failure mode", 184, 0, 304, 0},
    {"guard memcpy function pointer", 188, 0, 312, 0},
};
constexpr std::uint32_t kKnownSize32 = 192, kKnownSize64 = 320;

constexpr NamedValue kGuardFlagRows[] = {
    {0x00000100, "CF instrumented"},
    {0x00000200, "CFW instrumented"},
    {0x00000400, "CF function table present"},
    {0x00000800, "Security cookie unused"},
    {0x00001000, "Protect delay-load IAT"},
    {0x00002000, "Delay-load IAT in its own section"},
    {0x00004000, "CF export suppression info present"},
    {0x00008000, "CF enable export suppression"},
    {0x00010000, "CF long jump table present"},
    {0x00020000, "RF instrumented"},
    {0x00040000, "RF enable"},
    {0x00080000, "RF strict"},
    {0x00100000, "Retpoline present"},
    {0x00400000, "EH continuation table present"},
    {0x00800000, "XFG enabled"},
    {0x01000000, "Cast guard present"},
    {0x02000000, "Memcpy present"},
};

// The first metadata byte of a guard-table entry.
constexpr NamedValue kGuardEntryFlags[] = {
    {0x01, "suppressed"},
    {0x02, "export suppressed"},
    {0x04, "language exception handler"},
    {0x08, "XFG"},
};

// Symbols of the dynamic value relocation table's entries.
constexpr const char* kDynamicSymbols[] = {
    "???",
    "guard RF prologue",
    "guard RF epilogue",
    "import control transfer",
    "indirect control transfer",
    "switchable branch",
    "ARM64X",
    "function override",
    "ARM64 kernel import call transfer",
};

constexpr const char* kHybridI386[] = {
    "version",
    "code address range offset",
    "code address range count",
    "exception handler function pointer",
    "dispatch call function pointer",
    "dispatch indirect call function pointer",
    "dispatch indirect call CFG function pointer",
    "dispatch return function pointer",
    "dispatch return leaf function pointer",
    "dispatch jump function pointer",
    "compiler IAT pointer",
    "rdtsc function pointer",
};
// Fields of each version of the i386 form: 1 ends with the jump pointer.
constexpr std::uint32_t kHybridI386Fields[] = {10, 10, 11, 12};

constexpr const char* kHybridArm64ec[] = {
    "version",
    "code map",
    "code map count",
    "code ranges to entry points",
    "redirection metadata",
    "dispatch call no redirect",
    "dispatch return",
    "dispatch call",
    "dispatch indirect call",
    "dispatch indirect call CFG",
    "alternate entry point",
    "auxiliary IAT",
    "code ranges to entry points count",
    "redirection metadata count",
    "get x64 information function pointer",
    "set x64 information function pointer",
    "extra RFE table",
    "extra RFE table size",
    "dispatch function pointer",
    "auxiliary IAT copy",
    "auxiliary delay-load IAT",
    "auxiliary delay-load IAT copy",
    "reserved bit field",
};
constexpr std::uint32_t kHybridArm64ecFields[] = {20, 20, 23};

constexpr const char* kCodeRangeKinds[] = {"ARM64", "ARM64EC", "AMD64", "???"};

constexpr const char* kVolatileFields[] = {
    "size", "version", "access table", "access table size", "info range table", "info range table size",
};

struct LoadConfig {
    std::uint64_t value[kFieldCount] = {};
    bool present[kFieldCount] = {};
    std::uint64_t get(FieldId id) const { return present[id] ? value[id] : 0; }
};

class Dump {
public:
    explicit Dump(const DumpContext& ctx)
        : ctx_(ctx), f_(ctx.file), w_(out()), labels_(ctx), pointer_(ctx.pe32plus ? 8 : 4) {}

    void run();

private:
    std::uint64_t address(std::uint32_t rva) const { return image_address(ctx_, rva); }
    std::uint64_t pointer(std::uint64_t at) const { return ctx_.pe32plus ? f_.u64(at) : f_.u32(at); }
    void line_with_label(const char* prefix, std::uint64_t target);

    void fields(const Place& at, std::uint32_t size);
    void rva_table(const char* title, FieldId table, FieldId count, std::uint32_t stride, bool metadata);
    void dynamic_relocations();
    void dynamic_v1(std::uint64_t at, std::uint64_t end);
    void dynamic_v2(std::uint64_t at, std::uint64_t end);
    bool fixup_block(std::uint64_t symbol, std::uint64_t at, std::uint64_t end);
    void hybrid_metadata();
    void code_ranges(std::uint32_t rva, std::uint32_t count, bool arm64ec);
    void volatile_metadata();

    const DumpContext& ctx_;
    const ByteView& f_;
    Output& w_;
    ImageLabels labels_;
    std::uint32_t pointer_;
    LoadConfig lc_;
};

void Dump::line_with_label(const char* prefix, std::uint64_t target) {
    const std::string_view name = labels_.at(target);
    if (name.empty()) w_.print("%s%08llX\n", prefix, ULL(target));
    else w_.print("%s%08llX  %.*s\n", prefix, ULL(target), int(name.size()), name.data());
}

void Dump::fields(const Place& at, std::uint32_t size) {
    for (std::size_t k = 0; k < kFieldCount; ++k) {
        const Field& field = kFields[k];
        const std::uint32_t offset = ctx_.pe32plus ? field.offset64 : field.offset32;
        std::uint32_t width = ctx_.pe32plus ? field.width64 : field.width32;
        if (width == 0) width = pointer_;
        if (offset + width > size) break;
        const std::uint64_t p = at.offset + offset;
        std::uint64_t v = width == 2 ? f_.u16(p) : width == 4 ? f_.u32(p) : f_.u64(p);
        lc_.value[k] = v;
        lc_.present[k] = true;
        switch (field.kind) {
        case Kind::plain: w_.print("%8llX %s\n", ULL(v), field.name); break;
        case Kind::timestamp:
            w_.print("%8llX timestamp (%.24s)\n", ULL(v), time_text(static_cast<std::uint32_t>(v)).c_str());
            break;
        case Kind::version: w_.print("%5hu.%02hu version\n", f_.u16(p), f_.u16(p + 2)); break;
        case Kind::guard_flags:
            w_.print("%8llX guard flags:\n", ULL(v));
            print_flag_lines(static_cast<std::uint32_t>(v), kGuardFlagRows);
            if (const std::uint32_t stride = guard_table_stride(static_cast<std::uint32_t>(v)))
                w_.print("\t   %u metadata bytes per guard table entry\n", stride);
            break;
        }
    }
    const std::uint32_t known = ctx_.pe32plus ? kKnownSize64 : kKnownSize32;
    if (size > known) w_.print("%8X bytes after the fields known here\n", size - known);
}

// A table of RVAs, each followed by stride metadata bytes, at the address in
// field table with count entries; bounded by the section that holds it.
void Dump::rva_table(const char* title, FieldId table, FieldId count, std::uint32_t stride, bool metadata) {
    const std::uint64_t va = lc_.get(table), n = lc_.get(count);
    if (va == 0 || n == 0) return;
    w_.print("\n\t%s\n\n", title);
    const Place p = place_of_address(ctx_, va);
    if (!p.found) {
        report_damage("Load configuration: the %s at address 0x%llX lies in no section's data", kFields[table].name,
                      ULL(va));
        return;
    }
    const std::uint64_t entry = 4 + std::uint64_t(stride);
    const std::uint64_t fits = p.room / entry;
    for (std::uint64_t k = 0; k < std::min(n, fits); ++k) {
        const std::uint64_t e = p.offset + k * entry;
        w_.print("\t%08llX", ULL(address(f_.u32(e))));
        if (metadata && stride != 0) {
            for (std::uint32_t b = 0; b < stride; ++b) w_.print(" %02X", unsigned(f_.u8(e + 4 + b)));
            const std::uint8_t bits = f_.u8(e + 4);
            const char* separator = "  [";
            for (const NamedValue& row : kGuardEntryFlags) {
                if (!(bits & row.value)) continue;
                w_.print("%s%s", separator, row.text);
                separator = ", ";
            }
            if (separator[0] == ',') w_.put(']');
        }
        const std::string_view name = labels_.at(address(f_.u32(e)));
        if (!name.empty()) w_.print("  %.*s", int(name.size()), name.data());
        w_.put('\n');
    }
    if (n > fits)
        report_damage("Load configuration: the %s at file offset 0x%llX holds 0x%llX entries of %llu bytes, more "
                      "than its section's data",
                      kFields[table].name, ULL(p.offset), ULL(n), ULL(entry));
}

bool Dump::fixup_block(std::uint64_t symbol, std::uint64_t at, std::uint64_t end) {
    const std::uint32_t page = f_.u32(at), block = f_.u32(at + 4);
    if (block < 8 || block > end - at) {
        report_damage("Dynamic value relocation block at file offset 0x%llX: its size 0x%X runs past its entry",
                      ULL(at), block);
        return false;
    }
    w_.print("\n\t%8X page (RVA)\n\t%8X block size\n", page, block);
    const std::uint64_t stop = at + block;
    std::uint64_t q = at + 8;
    while (q < stop) {
        if (symbol == 3) {  // import control transfer: 32-bit records
            if (stop - q < 4) break;
            const std::uint32_t r = f_.u32(q);
            q += 4;
            w_.print("\t\t%03X  IAT index %5X%s\n", r & 0xFFF, r >> 13, (r & 0x1000) ? "  indirect call" : "");
            continue;
        }
        if (stop - q < 2) break;
        const std::uint16_t r = f_.u16(q);
        q += 2;
        if (r == 0 && stop - q < 4) continue;  // the zero that pads a block to 4 bytes
        const unsigned offset = r & 0xFFF;
        if (symbol == 4) {
            w_.print("\t\t%03X %s%s%s\n", offset, (r & 0x1000) ? " indirect call" : " direct call",
                     (r & 0x2000) ? ", REX.W" : "", (r & 0x4000) ? ", CFG check" : "");
        } else if (symbol == 5) {
            w_.print("\t\t%03X  register %u\n", offset, unsigned(r >> 12));
        } else if (symbol == 6) {
            const unsigned type = (r >> 12) & 3, meta = r >> 14;
            if (type == 0) {
                w_.print("\t\t%03X  zero fill, %u bytes\n", offset, 1u << meta);
            } else if (type == 1) {
                const unsigned bytes = 1u << meta;
                if (stop - q < bytes) {
                    report_damage("ARM64X relocation at file offset 0x%llX: its value runs past its block",
                                  ULL(q - 2));
                    return false;
                }
                const std::uint64_t v = bytes == 1 ? f_.u8(q) : bytes == 2 ? f_.u16(q) : bytes == 4 ? f_.u32(q)
                                                                                                    : f_.u64(q);
                q += bytes;
                w_.print("\t\t%03X  value %llX, %u bytes\n", offset, ULL(v), bytes);
            } else if (type == 2) {
                if (stop - q < 2) {
                    report_damage("ARM64X relocation at file offset 0x%llX: its delta runs past its block",
                                  ULL(q - 2));
                    return false;
                }
                const std::uint64_t delta = std::uint64_t(f_.u16(q)) * ((meta & 2) ? 8 : 4);
                q += 2;
                w_.print("\t\t%03X  delta %c%llX\n", offset, (meta & 1) ? '-' : '+', ULL(delta));
            } else {
                report_damage("ARM64X relocation at file offset 0x%llX: type 3 is not defined", ULL(q - 2));
                return false;
            }
        } else {
            w_.print("\t\t%03X  type %X\n", offset, unsigned(r >> 12));
        }
    }
    return true;
}

void Dump::dynamic_v1(std::uint64_t at, std::uint64_t end) {
    while (at < end) {
        if (end - at < pointer_ + 4) {
            report_damage("Dynamic value relocation entry at file offset 0x%llX: its header runs past the table",
                          ULL(at));
            return;
        }
        const std::uint64_t symbol = pointer(at);
        const std::uint32_t size = f_.u32(at + pointer_);
        at += pointer_ + 4;
        w_.print("\n\t%8llX symbol (%s)\n", ULL(symbol), symbol < std::size(kDynamicSymbols) ? kDynamicSymbols[symbol]
                                                                                           : "???");
        w_.print("\t%8X size of fixups\n", size);
        if (size > end - at) {
            report_damage("Dynamic value relocation entry at file offset 0x%llX: its fixups (0x%X bytes) run past "
                          "the table",
                          ULL(at - pointer_ - 4), size);
            return;
        }
        const std::uint64_t stop = at + size;
        for (std::uint64_t b = at; b < stop;) {
            if (stop - b < 8) {
                report_damage("Dynamic value relocation block at file offset 0x%llX: its header runs past its entry",
                              ULL(b));
                return;
            }
            if (!fixup_block(symbol, b, stop)) return;
            b += f_.u32(b + 4);
        }
        at = stop;
    }
}

void Dump::dynamic_v2(std::uint64_t at, std::uint64_t end) {
    const std::uint64_t fixed = 8 + pointer_ + 8;
    while (at < end) {
        if (end - at < fixed) {
            report_damage("Dynamic value relocation entry at file offset 0x%llX: its header runs past the table",
                          ULL(at));
            return;
        }
        const std::uint32_t header = f_.u32(at), info = f_.u32(at + 4);
        const std::uint64_t symbol = pointer(at + 8);
        w_.print("\n\t%8X header size\n", header);
        w_.print("\t%8X size of fixup information\n", info);
        w_.print("\t%8llX symbol (%s)\n", ULL(symbol),
                 symbol < std::size(kDynamicSymbols) ? kDynamicSymbols[symbol] : "???");
        w_.print("\t%8X symbol group\n", f_.u32(at + 8 + pointer_));
        w_.print("\t%8X flags\n", f_.u32(at + 12 + pointer_));
        if (header < fixed || std::uint64_t(header) + info > end - at) {
            report_damage("Dynamic value relocation entry at file offset 0x%llX: its sizes (0x%X + 0x%X) do not fit "
                          "the table",
                          ULL(at), header, info);
            return;
        }
        dump_hex_block(f_.sub(at + header, info));
        at += std::uint64_t(header) + info;
    }
}

void Dump::dynamic_relocations() {
    Place p;
    const std::uint64_t section = lc_.get(kDynamicRelocSection);
    if (section != 0) {
        if (section > ctx_.section_count) {
            report_damage("Load configuration: the dynamic value relocation table names section %llu of %u",
                          ULL(section), ctx_.section_count);
            return;
        }
        const SectionHeader s = ctx_.section(static_cast<std::uint32_t>(section - 1));
        const std::uint64_t offset = lc_.get(kDynamicRelocOffset);
        const std::uint64_t start = std::uint64_t(s.raw_offset) + offset;
        if (offset >= s.raw_size || start >= f_.size()) {
            report_damage("Load configuration: the dynamic value relocation table at offset 0x%llX of section %llu "
                          "lies past its data",
                          ULL(offset), ULL(section));
            return;
        }
        p = {true, start, std::min<std::uint64_t>(s.raw_size - offset, f_.size() - start)};
    } else if (const std::uint64_t va = lc_.get(kDynamicRelocTable)) {
        p = place_of_address(ctx_, va);
        if (!p.found) {
            report_damage("Load configuration: the dynamic value relocation table at address 0x%llX lies in no "
                          "section's data",
                          ULL(va));
            return;
        }
    } else {
        return;
    }
    w_.print("\n\tDynamic value relocation table\n\n");
    if (p.room < 8) {
        report_damage("Dynamic value relocation table at file offset 0x%llX: its header runs past its section",
                      ULL(p.offset));
        return;
    }
    const std::uint32_t version = f_.u32(p.offset), size = f_.u32(p.offset + 4);
    w_.print("\t%8X version\n\t%8X size\n", version, size);
    std::uint64_t end = p.offset + 8 + size;
    if (size > p.room - 8) {
        report_damage("Dynamic value relocation table at file offset 0x%llX: its size 0x%X runs past its section",
                      ULL(p.offset), size);
        end = p.offset + p.room;
    }
    if (version == 1) dynamic_v1(p.offset + 8, end);
    else if (version == 2) dynamic_v2(p.offset + 8, end);
    else w_.print("\t(no entries shown: version %u is not known here)\n", version);
}

void Dump::code_ranges(std::uint32_t rva, std::uint32_t count, bool arm64ec) {
    if (rva == 0 || count == 0) return;
    w_.print("\n\t%s\n\n\tstart      length  kind\n", arm64ec ? "Code map" : "Code address ranges");
    const Place p = place_of_rva(ctx_, rva);
    const std::uint64_t fits = p.found ? p.room / 8 : 0;
    for (std::uint64_t k = 0; k < std::min<std::uint64_t>(count, fits); ++k) {
        const std::uint32_t start = f_.u32(p.offset + 8 * k), length = f_.u32(p.offset + 8 * k + 4);
        const char* kind = arm64ec ? kCodeRangeKinds[start & 3] : (start & 1) ? "ARM64" : "x86";
        w_.print("\t%08llX %8X  %s\n", ULL(address(start & (arm64ec ? ~3u : ~1u))), length, kind);
    }
    if (count > fits)
        report_damage("Hybrid metadata: the %u code ranges at address 0x%X do not lie within a section's data", count,
                      rva);
}

void Dump::hybrid_metadata() {
    const std::uint64_t va = lc_.get(kHybridMetadata);
    if (va == 0) return;
    w_.print("\n\tHybrid metadata\n\n");
    const Place p = place_of_address(ctx_, va);
    if (!p.found || p.room < 4) {
        report_damage("Load configuration: the hybrid metadata at address 0x%llX lies in no section's data", ULL(va));
        return;
    }
    const bool i386 = ctx_.machine == kMachineI386;
    const std::uint32_t version = f_.u32(p.offset);
    const std::span<const char* const> names = i386 ? std::span<const char* const>(kHybridI386)
                                                    : std::span<const char* const>(kHybridArm64ec);
    const std::span<const std::uint32_t> counts = i386 ? std::span<const std::uint32_t>(kHybridI386Fields)
                                                       : std::span<const std::uint32_t>(kHybridArm64ecFields);
    const std::uint32_t fields = counts[std::min<std::size_t>(version, counts.size() - 1)];
    const std::uint64_t shown = std::min<std::uint64_t>(fields, p.room / 4);
    for (std::uint64_t k = 0; k < shown; ++k) w_.print("\t%8X %s\n", f_.u32(p.offset + 4 * k), names[k]);
    if (shown < fields) {
        report_damage("Hybrid metadata at file offset 0x%llX: its %u fields run past its section", ULL(p.offset),
                      fields);
        return;
    }
    code_ranges(f_.u32(p.offset + 4), f_.u32(p.offset + 8), !i386);
}

void Dump::volatile_metadata() {
    const std::uint64_t va = lc_.get(kVolatileMetadata);
    if (va == 0) return;
    w_.print("\n\tVolatile metadata\n\n");
    const Place p = place_of_address(ctx_, va);
    if (!p.found || p.room < 24) {
        report_damage("Load configuration: the volatile metadata at address 0x%llX does not lie within a section's "
                      "data",
                      ULL(va));
        return;
    }
    for (std::uint32_t k = 0; k < std::size(kVolatileFields); ++k)
        w_.print("\t%8X %s\n", f_.u32(p.offset + 4 * k), kVolatileFields[k]);
    const std::uint32_t access = f_.u32(p.offset + 8), access_size = f_.u32(p.offset + 12);
    const std::uint32_t ranges = f_.u32(p.offset + 16), ranges_size = f_.u32(p.offset + 20);
    if (access != 0 && access_size != 0) {
        w_.print("\n\tVolatile access table\n\n");
        const Place a = place_of_rva(ctx_, access);
        const std::uint64_t n = a.found ? std::min<std::uint64_t>(access_size, a.room) / 4 : 0;
        for (std::uint64_t k = 0; k < n; ++k) line_with_label("\t", address(f_.u32(a.offset + 4 * k)));
        if (!a.found || access_size > a.room)
            report_damage("Volatile metadata: the access table at address 0x%X (0x%X bytes) runs past its section",
                          access, access_size);
    }
    if (ranges != 0 && ranges_size != 0) {
        w_.print("\n\tVolatile information ranges\n\n\tstart      length\n");
        const Place r = place_of_rva(ctx_, ranges);
        const std::uint64_t n = r.found ? std::min<std::uint64_t>(ranges_size, r.room) / 8 : 0;
        for (std::uint64_t k = 0; k < n; ++k)
            w_.print("\t%08llX %8X\n", ULL(address(f_.u32(r.offset + 8 * k))), f_.u32(r.offset + 8 * k + 4));
        if (!r.found || ranges_size > r.room)
            report_damage("Volatile metadata: the range table at address 0x%X (0x%X bytes) runs past its section",
                          ranges, ranges_size);
    }
}

void Dump::run() {
    const Directory dir = data_directory(ctx_, kLoadConfigDirectory);
    if (dir.rva == 0) return;
    w_.print("\nLOAD CONFIGURATION\n\n");
    const Place at = place_of_rva(ctx_, dir.rva);
    if (!at.found || at.room < 4) {
        report_damage("Load configuration directory at address 0x%X: it lies in no section's data", dir.rva);
        return;
    }
    const std::uint32_t size = f_.u32(at.offset);
    fields(at, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, at.room)));
    if (size > at.room)
        report_damage("Load configuration directory at file offset 0x%llX: its size 0x%X runs past its section's "
                      "data (0x%llX bytes)",
                      ULL(at.offset), size, ULL(at.room));

    const std::uint32_t stride = guard_table_stride(static_cast<std::uint32_t>(lc_.get(kGuardFlags)));
    if (ctx_.machine == kMachineI386)
        rva_table("Safe exception handlers", kSehTable, kSehCount, 0, false);
    rva_table("Guard function table", kGuardFunctionTable, kGuardFunctionCount, stride, true);
    rva_table("Guard address-taken IAT entries", kGuardIatTable, kGuardIatCount, stride, true);
    rva_table("Guard long jump targets", kGuardLongJumpTable, kGuardLongJumpCount, stride, true);
    rva_table("Guard EH continuation targets", kGuardEhTable, kGuardEhCount, stride, true);
    dynamic_relocations();
    hybrid_metadata();
    volatile_metadata();
}

}  // namespace

void dump_load_config(const DumpContext& ctx) {
    if (!options().load_config || !ctx.is_image) return;
    Dump(ctx).run();
}

}  // namespace binspy
