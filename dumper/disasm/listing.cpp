#include "dumper/disasm/listing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dumper/disasm/arm.h"
#include "dumper/disasm/thumb.h"
#include "dumper/disasm/arm64.h"
#include "dumper/disasm/x64.h"
#include "dumper/disasm/x86.h"
#include "dumper/options.h"
#include "dumper/output.h"
#include "platform/os/filemap.h"

namespace binspy {

namespace {

std::size_t decode_x86(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text, std::size_t text_size,
                       const disasm::TargetContext* targets) {
    return disasm::x86_decode_one(static_cast<std::uint32_t>(pc), code, pos, text, text_size, targets);
}

// ARM words are 4 bytes, little-endian; a last word cut short by the end of
// the file reads its missing bytes as 0.
std::size_t decode_arm(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text, std::size_t text_size,
                       const disasm::TargetContext* targets) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t(code.u8_or_zero(pos + i)) << (8 * i);
    disasm::arm_decode_one(static_cast<std::uint32_t>(pc), word, text, text_size, targets);
    return 4;
}

// Thumb code decoded on its own, outside a listing (no IT block before it).
std::size_t decode_thumb(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text, std::size_t text_size,
                         const disasm::TargetContext* targets) {
    disasm::ThumbItState it;
    return disasm::thumb_decode_one(static_cast<std::uint32_t>(pc), code, pos, text, text_size, it, targets);
}

// A64 words likewise; targets print with the listing's address width.
std::size_t decode_arm64(std::uint64_t pc, const ByteView& code, std::uint64_t pos, char* text, std::size_t text_size,
                         const disasm::TargetContext* targets) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= std::uint32_t(code.u8_or_zero(pos + i)) << (8 * i);
    disasm::arm64_decode_one(pc, word, text, text_size, targets, targets ? targets->address_digits : 16);
    return 4;
}

// One row per machine the listing knows; the x64 and ARM decoders plug in here.
constexpr IsaListing kIsaListings[] = {
    {0x014C, 8, 20, 0, false, decode_x86},
    {0x8664, 16, 28, 0, false, disasm::x64_decode_one},
    {0x01C0, 8, 12, 4, true, decode_arm},
    {0x01C4, 8, 12, 0, false, decode_thumb, true},
    {0xAA64, 0, 12, 4, true, decode_arm64},
    {0xA641, 0, 12, 4, true, decode_arm64},
    {0xA64E, 0, 12, 4, true, decode_arm64},
};

constexpr std::uint16_t kMachineArmNt = 0x01C4;

constexpr std::size_t kTextSize = 1024;
constexpr std::size_t kLabelSize = 1024;
constexpr std::size_t kSourceLineSize = 4096;
constexpr std::size_t kFileNameMax = 259;

constexpr std::uint8_t kClassExternal = 2, kClassStatic = 3, kClassLabel = 6, kClassFile = 103;

// The source file of the COFF file being listed and how far it has been read.
struct SourceState {
    std::FILE* file = nullptr;
    std::uint16_t lines_read = 0;
    std::uint16_t base_line = 0;
    std::uint16_t cursor = 0;
    bool has_cursor_table = false;
    std::uint64_t cursor_table = 0;  // file offset of the line-number table the cursor walks
};
SourceState g_source;

// Records of the current section's line-number table that lie inside the file.
std::uint32_t usable_linenum_count(const DumpContext& ctx) {
    const std::uint64_t size = ctx.file.size();
    if (ctx.linenums_offset >= size) return 0;
    const std::uint64_t fit = (size - ctx.linenums_offset) / kLineNumberSize;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ctx.linenum_count, fit));
}

struct LineRecord {
    std::uint32_t address;  // or the function's symbol index when line is 0
    std::uint16_t line;
};
LineRecord line_record(const DumpContext& ctx, std::uint32_t i) {
    const std::uint64_t at = ctx.linenums_offset + std::uint64_t(i) * kLineNumberSize;
    return {ctx.file.u32(at), ctx.file.u16(at + 4)};
}

// Reads the next piece of a source line into line (at most size - 1
// characters, the line end kept) as a text-mode read does: a CR right before
// a LF is part of the line end, so a piece boundary falls where it would
// there. False at the end of the file.
bool read_source_piece(std::FILE* f, char* line, std::size_t size) {
    std::size_t n = 0;
    while (n + 1 < size) {
        int c = std::getc(f);
        if (c == EOF) break;
        if (c == '\r') {
            const int next = std::getc(f);
            if (next == '\n') c = '\n';
            else if (next != EOF) std::ungetc(next, f);
        }
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[n] = 0;
    return n != 0;
}

// Prints source lines until lines_read reaches target or the file ends.
void print_source_until(std::uint16_t target) {
    char line[kSourceLineSize];
    while (g_source.file && g_source.lines_read < target) {
        if (!read_source_piece(g_source.file, line, sizeof line)) return;
        ++g_source.lines_read;
        out().print("%d: %s", g_source.lines_read, line);
        // A last line without its line end still ends its listing line; the
        // pieces of an over-long line are the only others that lack one.
        const std::size_t n = std::strlen(line);
        if (line[n - 1] != '\n' && std::feof(g_source.file)) out().put('\n');
    }
}

// The part after the last folder separator; "/" counts as one as well as
// "\\", as it does for the file names on the command line.
std::string base_name(const std::string& name) {
    const std::size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Two hexadecimal digits for every byte value.
constexpr auto kHexPairs = [] {
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
        t[2 * b] = "0123456789ABCDEF"[b >> 4];
        t[2 * b + 1] = "0123456789ABCDEF"[b & 0xF];
    }
    return t;
}();

// The head of one listing line (address and code bytes), collected in one
// buffer and handed to the output whole: a long run of prefix bytes goes out
// in pieces.
class LineHead {
public:
    explicit LineHead(Output& o) : o_(o) {}
    // Room for n more characters.
    void room(std::size_t n) {
        if (end_ - p_ < static_cast<std::ptrdiff_t>(n)) flush();
    }
    void put(char c) { *p_++ = c; }
    // An even number of digits.
    void hex(std::uint64_t value, int digits) {
        for (int shift = (digits - 2) * 4; shift >= 0; shift -= 8) byte(static_cast<std::uint8_t>(value >> shift));
    }
    void byte(std::uint8_t b) {
        std::memcpy(p_, &kHexPairs[2 * std::size_t(b)], 2);
        p_ += 2;
    }
    void blanks(std::size_t n) {
        std::memset(p_, ' ', n);
        p_ += n;
    }
    void flush() {
        o_.write(std::string_view(text_, static_cast<std::size_t>(p_ - text_)));
        p_ = text_;
    }

private:
    Output& o_;
    char text_[160];
    char* p_ = text_;
    char* const end_ = text_ + sizeof text_;
};

}  // namespace

const IsaListing* isa_listing(std::uint16_t machine) {
    for (const IsaListing& l : kIsaListings)
        if (l.machine == machine) return l.decode ? &l : nullptr;
    return nullptr;
}

namespace {

// One pass over the symbol table, up to its first record outside the file.
std::shared_ptr<ListingSymbols> gather_label_symbols(const DumpContext& ctx) {
    auto found = std::make_shared<ListingSymbols>();
    const ByteView& f = ctx.file;
    for (std::uint32_t i = 0; i < ctx.symbol_count;) {
        const std::uint64_t at = ctx.symbols_offset + std::uint64_t(i) * kSymbolSize;
        if (!f.has(at, kSymbolSize)) break;
        const SymbolRecord s = ctx.symbol(i);
        const bool function = (s.type & 0x30) == 0x20;
        if (s.storage_class == kClassExternal || s.storage_class == kClassStatic || s.storage_class == kClassLabel ||
            function) {
            bool dotted = false;
            if (f.u32(at) != 0) {
                dotted = f.u8(at) == '.';
            } else if (ctx.has_strings) {
                const std::uint64_t name_at = ctx.strings_offset + f.u32(at + 4);
                dotted = f.has(name_at, 1) && f.u8(name_at) == '.';
            }
            // Thumb function symbols carry the Thumb bit; labels sit at the
            // instruction's own address.
            std::uint64_t address = symbol_address(ctx, s.section, s.value);
            if (ctx.machine == kMachineArmNt) address &= ~std::uint64_t(1);
            found->by_section[s.section].push_back({address, i, function, !dotted});
        }
        i += 1 + s.aux_count;
    }
    return found;
}

}  // namespace

LabelIndex::LabelIndex(const DumpContext& ctx, std::uint16_t section_number) {
    const ByteView& f = ctx.file;
    // Gathered once per walk: an object of many small code sections would
    // otherwise have its whole symbol table read again for each of them.
    if (!ctx.listing_symbols) ctx.listing_symbols = gather_label_symbols(ctx);
    const auto group = ctx.listing_symbols->by_section.find(static_cast<std::int16_t>(section_number));
    if (group != ctx.listing_symbols->by_section.end()) symbols_ = group->second;
    std::stable_sort(symbols_.begin(), symbols_.end(),
                     [](const Symbol& a, const Symbol& b) { return a.address < b.address; });

    if (ctx.image_base != 0 && ctx.has_export_directory) {
        const std::uint64_t dir = ctx.export_directory_offset;
        if (f.has(dir, 40)) {
            const std::uint32_t name_count = f.u32(dir + 24);
            const std::int64_t bias = ctx.export_bias;
            const std::uint64_t functions = std::uint64_t(std::int64_t(f.u32(dir + 28)) + bias);
            const std::uint64_t names = std::uint64_t(std::int64_t(f.u32(dir + 32)) + bias);
            const std::uint64_t ordinals = std::uint64_t(std::int64_t(f.u32(dir + 36)) + bias);
            for (std::uint32_t i = 0; i < name_count; ++i) {
                if (!f.has(ordinals + 2 * std::uint64_t(i), 2) || !f.has(names + 4 * std::uint64_t(i), 4)) break;
                const std::uint16_t ordinal = f.u16(ordinals + 2 * std::uint64_t(i));
                if (!f.has(functions + 4 * std::uint64_t(ordinal), 4)) continue;
                const std::uint32_t rva = f.u32(functions + 4 * std::uint64_t(ordinal));
                const std::uint64_t name_at = std::uint64_t(std::int64_t(f.u32(names + 4 * std::uint64_t(i))) + bias);
                if (!f.has(name_at, 1)) continue;
                const std::uint32_t thumb_bit = ctx.machine == kMachineArmNt ? 1 : 0;
                exports_.push_back({std::uint64_t(rva & ~thumb_bit) + ctx.image_base, name_at});
            }
            std::stable_sort(exports_.begin(), exports_.end(),
                             [](const Export& a, const Export& b) { return a.address < b.address; });
        }
    }
}

const LabelIndex::Symbol* LabelIndex::symbols_at(std::uint64_t address, std::size_t& count) {
    while (symbol_cursor_ < symbols_.size() && symbols_[symbol_cursor_].address < address) ++symbol_cursor_;
    std::size_t end = symbol_cursor_;
    while (end < symbols_.size() && symbols_[end].address == address) ++end;
    count = end - symbol_cursor_;
    return count ? &symbols_[symbol_cursor_] : nullptr;
}

const LabelIndex::Export* LabelIndex::export_at(std::uint64_t address) {
    while (export_cursor_ < exports_.size() && exports_[export_cursor_].address < address) ++export_cursor_;
    return export_cursor_ < exports_.size() && exports_[export_cursor_].address == address ? &exports_[export_cursor_]
                                                                                           : nullptr;
}

bool find_label(const DumpContext& ctx, LabelIndex& labels, std::uint64_t address, char* label,
                std::size_t label_size) {
    if (label_size) label[0] = 0;
    std::size_t count = 0;
    const LabelIndex::Symbol* symbols = labels.symbols_at(address, count);
    const LabelIndex::Symbol* chosen = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (symbols[i].function) sync_source_to_function(ctx, symbols[i].index);
        if (!chosen && symbols[i].named) chosen = &symbols[i];
    }
    if (chosen) {
        const std::string name = symbol_name(ctx, ctx.symbol(chosen->index), kLabelSize - 1);
        const std::size_t n = std::min(name.size(), label_size ? label_size - 1 : 0);
        std::memcpy(label, name.data(), n);
        if (label_size) label[n] = 0;
        return true;
    }
    if (count != 0) return false;
    if (const LabelIndex::Export* e = labels.export_at(address)) {
        const auto rest = ctx.file.tail(e->name_offset);
        std::size_t n = 0;
        const std::size_t max = std::min(kLabelSize - 1, label_size ? label_size - 1 : 0);
        while (n < rest.size() && n < max && rest[n] != 0) {
            label[n] = static_cast<char>(rest[n]);
            ++n;
        }
        if (label_size) label[n] = 0;
        return true;
    }
    return false;
}

void open_source_file(const DumpContext& ctx) {
    const DumpOptions& opt = options();
    if (!opt.disasm || opt.no_source) return;
    g_source.cursor = 0;
    g_source.has_cursor_table = false;
    g_source.cursor_table = 0;
    g_source.lines_read = 0;
    g_source.base_line = 0;
    if (g_source.file) return;

    const ByteView& f = ctx.file;
    std::string name;
    bool found = false;
    for (std::uint32_t i = 0; i < ctx.symbol_count && !found;) {
        const std::uint64_t at = ctx.symbols_offset + std::uint64_t(i) * kSymbolSize;
        if (!f.has(at, kSymbolSize)) break;
        const SymbolRecord s = ctx.symbol(i);
        if (s.storage_class == kClassFile) {
            found = true;
            // The name ends at its first zero byte or with the auxiliary
            // records: a name that fills them exactly has no zero byte.
            const std::uint64_t end = std::min<std::uint64_t>(at + kSymbolSize * (1 + std::uint64_t(s.aux_count)), f.size());
            for (std::uint64_t p = at + kSymbolSize; name.size() < kFileNameMax && p < end; ++p) {
                const char c = static_cast<char>(f.u8(p));
                if (c == 0) break;
                name.push_back(c);
            }
        }
        i += 1 + s.aux_count;
    }
    if (!found || name.empty()) return;

    std::vector<std::string> tries = {name, base_name(name)};
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string c = name.substr(0, dot) + ".c";
        const std::string cpp = name.substr(0, dot) + ".cpp";
        tries.insert(tries.end(), {c, base_name(c), cpp, base_name(cpp)});
    }
    for (std::string t : tries) {
        // Names stored with "\\" open as the same path would on the system
        // that wrote them (the command line's file names are read alike).
        std::replace(t.begin(), t.end(), '\\', '/');
        if ((g_source.file = xr::filemap::open_regular_file(t))) return;
    }
}

void close_source_file() {
    if (g_source.file) std::fclose(g_source.file);
    g_source.file = nullptr;
}

void sync_source_to_function(const DumpContext& ctx, std::uint32_t symbol_index) {
    if (!g_source.file) return;
    const ByteView& f = ctx.file;
    auto has_aux = [&](std::uint32_t index) {
        if (index >= ctx.symbol_count) return false;
        const std::uint64_t at = ctx.symbols_offset + std::uint64_t(index) * kSymbolSize;
        return f.has(at, 2 * kSymbolSize) && ctx.symbol(index).aux_count >= 1;
    };
    if (!has_aux(symbol_index)) {
        out().print("Can't synchronize source and assembly code\n");
        close_source_file();
        return;
    }
    const std::uint64_t fn_aux = ctx.symbols_offset + (std::uint64_t(symbol_index) + 1) * kSymbolSize;
    const std::uint32_t bf_index = f.u32(fn_aux);
    if (!has_aux(bf_index)) {
        out().print("Can't synchronize source and assembly code\n");
        close_source_file();
        return;
    }
    const std::uint64_t bf_aux = ctx.symbols_offset + (std::uint64_t(bf_index) + 1) * kSymbolSize;
    g_source.base_line = f.u16(bf_aux + 4);

    print_source_until(g_source.base_line);

    if (!g_source.has_cursor_table) {
        g_source.has_cursor_table = true;
        g_source.cursor_table = ctx.linenums_offset;
    } else if (g_source.cursor_table != ctx.linenums_offset) {
        g_source.cursor = 0;
        g_source.cursor_table = ctx.linenums_offset;
    }
    if (g_source.cursor < usable_linenum_count(ctx) && line_record(ctx, g_source.cursor).line == 0) ++g_source.cursor;
}

void sync_source_to_address(const DumpContext& ctx, std::uint64_t address) {
    if (!g_source.file || g_source.base_line == 0) return;
    const std::uint32_t count = usable_linenum_count(ctx);
    while (g_source.cursor < count) {
        const LineRecord r = line_record(ctx, g_source.cursor);
        if (address < std::uint64_t(r.address) + ctx.image_base) return;
        const bool last = std::uint32_t(g_source.cursor) + 1 >= count;
        if (last || line_record(ctx, g_source.cursor + 1).line >= r.line)
            print_source_until(static_cast<std::uint16_t>(g_source.base_line + r.line));
        ++g_source.cursor;
    }
}

void list_code_section(const DumpContext& ctx, std::uint64_t data, std::uint32_t size, std::uint64_t address,
                       std::uint16_t section_number) {
    if (const IsaListing* isa = isa_listing(ctx.machine)) list_code_section(ctx, *isa, data, size, address, section_number);
}

void list_code_section(const DumpContext& ctx, const IsaListing& isa_row, std::uint64_t data, std::uint32_t size,
                       std::uint64_t address, std::uint16_t section_number) {
    const IsaListing* isa = &isa_row;
    const ByteView& file = ctx.file;
    // The decoder may read past the section's data into the rest of the file,
    // never past the file; a section whose data the file lacks ends there.
    const ByteView code = data <= file.size() ? file.from(data) : ByteView();
    const std::uint64_t end = std::min<std::uint64_t>(size, code.size());

    const disasm::RelocIndex relocs(ctx);
    // Address width 0: 16 digits in PE32+ images, 8 elsewhere.
    const int digits = isa->address_digits ? isa->address_digits : (ctx.pe32plus ? 16 : 8);
    const disasm::TargetContext targets{&relocs, code, address, digits};
    LabelIndex labels(ctx, section_number);
    const bool code_bytes = !options().no_code_bytes;
    Output& o = out();
    char text[kTextSize];
    char label[kLabelSize];
    // Thumb instructions never read past the section's own bytes.
    const ByteView section_code = isa->thumb ? code.sub(0, end) : ByteView();
    disasm::ThumbItState it_block;

    for (std::uint64_t pos = 0; pos < end;) {
        const std::uint64_t pc = address + pos;
        if (find_label(ctx, labels, pc, label, sizeof label)) o.print("\n%s:\n", label);
        sync_source_to_address(ctx, pc);

        if (isa->thumb) {
            // The whole line in one piece: address, halfwords, text.
            char line[kTextSize + 64];
            char* p = line;
            *p++ = ' ';
            *p++ = ' ';
            *p++ = '[';
            for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) *p++ = "0123456789ABCDEF"[(pc >> shift) & 0xF];
            *p++ = ']';
            *p++ = ' ';
            const std::uint32_t hw1 = section_code.u8_or_zero(pos) | (std::uint32_t(section_code.u8_or_zero(pos + 1)) << 8);
            const std::size_t length = disasm::thumb_is_wide(std::uint16_t(hw1)) && pos + 4 <= section_code.size() ? 4 : 2;
            if (code_bytes) {
                char* const column = p;
                for (std::size_t k = 0; k < length; k += 2) {
                    if (k) *p++ = ' ';
                    std::memcpy(p, &kHexPairs[2 * std::size_t(section_code.u8_or_zero(pos + k + 1))], 2);
                    std::memcpy(p + 2, &kHexPairs[2 * std::size_t(section_code.u8_or_zero(pos + k))], 2);
                    p += 4;
                }
                while (p - column < isa->code_bytes_width) *p++ = ' ';
                *p++ = ' ';
            }
            disasm::thumb_decode_one(static_cast<std::uint32_t>(pc), section_code, pos, p,
                                     sizeof line - 1 - static_cast<std::size_t>(p - line), it_block, &targets);
            p += std::strlen(p);
            *p++ = '\n';
            o.write(std::string_view(line, static_cast<std::size_t>(p - line)));
            pos += length;
            continue;
        }
        std::size_t length = isa->decode(pc, code, pos, text, sizeof text, &targets);
        if (length == 0) length = 1;
        const std::size_t step = isa->fixed_step ? std::size_t(isa->fixed_step) : length;

        LineHead head(o);
        // Two blanks, "[", at most 16 digits, "] ".
        head.put(' ');
        head.put(' ');
        head.put('[');
        head.hex(pc, digits);
        head.put(']');
        head.put(' ');
        if (code_bytes) {
            int written = 0;
            const std::size_t count = isa->word_msb_first ? step : length;
            for (std::size_t k = 0; k < count; ++k, written += 2) {
                head.room(2);
                head.byte(code.u8_or_zero(pos + (isa->word_msb_first ? step - 1 - k : k)));
            }
            const std::size_t pad = std::size_t(std::max(isa->code_bytes_width - written, 0)) + 1;
            head.room(pad);
            head.blanks(pad);
        }
        head.flush();
        o.write(text);
        o.put('\n');
        pos += step;
    }
}

}  // namespace binspy
