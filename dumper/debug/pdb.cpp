/*
 * Recognises a program database container by one of two leading signatures and prints its header,
 * table of contents and the streams it can decode. try_pdb picks a Generation and runs a PdbDump,
 * whose dump() calls header_and_toc first, because that builds the MsfStreams map and the shown_
 * flags every later step reads. Then come root, symbols (module headers with their module streams,
 * address ranges, segment map, source modules, global symbols and hashes), types and segments.
 * MsfStreams turns each table-of-contents size into a run of block numbers and gathers a stream's
 * blocks into one view: in place when they are consecutive, otherwise copied into a caller's
 * buffer.
 */
#include "dumper/debug/pdb.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "dumper/context.h"
#include "dumper/debug/codeview.h"
#include "dumper/driver.h"
#include "dumper/filekinds.h"
#include "dumper/messages.h"
#include "dumper/options.h"
#include "dumper/output.h"

namespace binspy {

namespace {

// The container signatures, compared byte for byte at the start of the file.
constexpr std::uint8_t kSignature20[40] = {
    0x4D, 0x69, 0x63, 0x72, 0x6F, 0x73, 0x6F, 0x66, 0x74, 0x20, 0x43, 0x2F, 0x43, 0x2B,
    0x2B, 0x20, 0x70, 0x72, 0x6F, 0x67, 0x72, 0x61, 0x6D, 0x20, 0x64, 0x61, 0x74, 0x61,
    0x62, 0x61, 0x73, 0x65, 0x20, 0x32, 0x2E, 0x30, 0x30, 0x0D, 0x0A, 0x1A};
constexpr std::uint8_t kSignature70[32] = {
    0x4D, 0x69, 0x63, 0x72, 0x6F, 0x73, 0x6F, 0x66, 0x74, 0x20, 0x43, 0x2F, 0x43, 0x2B, 0x2B, 0x20,
    0x4D, 0x53, 0x46, 0x20, 0x37, 0x2E, 0x30, 0x30, 0x0D, 0x0A, 0x1A, 0x44, 0x53, 0x00, 0x00, 0x00};

// Stream size that marks a deleted stream; add() gives it no blocks and read() returns an empty
// view for it.
constexpr std::uint32_t kDeleted = 0xFFFFFFFFu;

// Copied blocks give back their mapped pages at least every this many bytes.
constexpr std::uint64_t kReleaseRun = 1u << 20;

// The streams the container gives fixed numbers.
constexpr std::uint32_t kRootStream = 1, kTypeStream = 2, kSymbolStream = 3, kSegmentStream = 8;

// What differs between the generations beyond the header.
struct Generation {
    // Selects the header offsets, field widths and printing style of the newer generation
    // throughout PdbDump.
    bool v7;
    // Each pair holds the two version values accepted for that stream; a pair with two equal
    // entries accepts only one value.
    std::uint32_t root_versions[2];
    std::uint32_t symbol_versions[2];
    std::uint32_t type_versions[2];
};
constexpr Generation kV20 = {false, {19960307, 19970604}, {19960307, 19970606}, {19961031, 19961031}};
constexpr Generation kV70 = {true, {20000404, 20000404}, {19990903, 19990903}, {19990903, 20040203}};

// True when v equals either entry, so a generation can accept up to two versions per stream.
bool accepted(const std::uint32_t (&versions)[2], std::uint32_t v) {
    return v == versions[0] || v == versions[1];
}

// A file shorter than the signature is never matched, since has() fails before any byte is
// compared.
bool begins_with(const ByteView& f, const std::uint8_t* sig, std::size_t n) {
    if (!f.has(0, n)) return false;
    auto b = f.bytes(0, n);
    return std::equal(b.begin(), b.end(), sig);
}

// Widens to unsigned long so the value matches the %lX and %lu conversions in the format strings.
unsigned long ul(std::uint32_t v) { return v; }

// A stream read in place is done with: its mapped pages may go (a no-op for
// streams copied into a buffer).
void done_with(const ByteView& v) { v.release(0, v.size()); }

// Zero-terminated text at off inside area, or the rest of the area when no
// terminator follows (then *cut is set).
std::string_view text_in(const ByteView& area, std::uint64_t off, bool* cut) {
    // memchr scans only the rest of the area, so a missing terminator never leads the search past
    // the area's end.
    auto rest = area.tail(off);
    const void* end = std::memchr(rest.data(), 0, rest.size());
    *cut = end == nullptr;
    // The length excludes the terminator, which is why callers step past a name with name.size() +
    // 1.
    std::size_t n = end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - rest.data())
                        : rest.size();
    return {reinterpret_cast<const char*>(rest.data()), n};
}

// One dump of one container: the per-call buffers and the streams shown.
class PdbDump {
public:
    // The generation is held by reference; try_pdb passes one of the two static constants, so it
    // outlives the dump.
    PdbDump(const ByteView& file, const Generation& g) : file_(file), g_(g) {}
    // Runs dump() and then gives back the mapped pages of the whole file, whether or not the dump
    // stopped early.
    void run();
    void dump();

private:
    // Returns false when the header or table of contents cannot be read, and dump() stops there.
    bool header_and_toc();
    bool root();
    bool symbols();
    // Walks the variable-length module headers and dumps each header's own stream right after it.
    void module_headers(const ByteView& part);
    void module_stream(std::uint16_t stream, std::uint32_t symbol_size, std::uint32_t line_size,
                       std::uint32_t subsections_size);
    void address_ranges(const ByteView& part);
    void source_modules(const ByteView& part);
    void types();
    void segments();
    // A stream is shown once per dump: true when index names a present stream
    // not shown yet (and marks it); a second request (damaged stream numbers
    // naming it again) is reported and refused, so output stays proportional.
    bool take(std::uint32_t index, const char* what);

    // Held by value so that run() can release its pages once the dump ends.
    ByteView file_;
    const Generation& g_;
    // Set by header_and_toc; a zero is rejected there before any division by it.
    std::uint32_t block_size_ = 0;
    // Separate buffers keep the root, symbol and type views valid while other streams are read.
    // other_buffer_ is shared by module, global, hash and segment streams, so a view copied into
    // it is overwritten by the next read into it.
    std::vector<std::uint8_t> toc_buffer_, root_buffer_, symbol_buffer_, type_buffer_, other_buffer_;
    // Created in header_and_toc; every later step reads streams through it.
    std::unique_ptr<MsfStreams> streams_;
    // One flag per stream counted in the table of contents, sized in header_and_toc and tested and
    // set by take().
    std::vector<bool> shown_;
    // The stream numbers that symbols() reads from the symbol stream header; the all-ones value
    // stands only until that header is read.
    std::uint16_t hash1_ = 0xFFFF, hash2_ = 0xFFFF, globals_ = 0xFFFF;
    // Set when the type version is refused; dump() then skips the segment stream.
    bool type_stop_ = false;
};

}  // namespace

// Rounds the file up to whole blocks: a 5000-byte file with 1024-byte blocks counts 5 blocks. The
// block size must be nonzero, which header_and_toc checks before constructing.
MsfStreams::MsfStreams(const ByteView& file, std::uint32_t block_size, const ByteView& numbers, unsigned width)
    : file_(file), numbers_(numbers), block_size_(block_size), width_(width),
      file_blocks_((file.size() + block_size - 1) / block_size) {}

// Appends the next stream in table order and hands it the next unclaimed block numbers. It returns
// the stream's first block number, or the all-ones value of the number width when the stream owns
// no blocks.
std::uint32_t MsfStreams::add(std::uint32_t size) {
    const std::uint32_t none = width_ == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const std::uint32_t index = count();
    Stream s;
    s.size = size;
    // first is an index into the number table, not a block number; read() and gather() start at
    // it.
    s.first = next_number_;
    if (size == kDeleted) {
        // A deleted stream owns no blocks; its size must not be taken as one.
        report_damage("program database: stream %X is deleted (size FFFFFFFF)", index);
        streams_.push_back(s);
        return none;
    }
    // Rounds up: a 3000-byte stream with 1024-byte blocks needs 3 blocks.
    std::uint64_t blocks = (std::uint64_t(size) + block_size_ - 1) / block_size_;
    // Numbers still unclaimed in the table: a 40-byte table of 4-byte numbers with 8 already
    // claimed leaves 2.
    const std::uint64_t listed = numbers_.size() / width_ > next_number_ ? numbers_.size() / width_ - next_number_ : 0;
    // Each fault is told at the first stream it cuts; the streams after it
    // are cut as well and need no line of their own.
    if (blocks > listed) {
        if (!numbers_ended_)
            report_damage("program database: the table of contents ends inside the block numbers of stream %X", index);
        numbers_ended_ = true;
        // The stream keeps only the numbers that exist, so its readable size shrinks below.
        blocks = listed;
    }
    // Streams own distinct blocks, so together they never need more blocks
    // than the file holds; repeated block numbers cannot multiply the output.
    if (next_number_ + blocks > file_blocks_) {
        if (!blocks_exhausted_)
            report_damage("program database: stream %X claims more blocks than the file holds", index);
        blocks_exhausted_ = true;
        // Only the blocks left in the file remain; once they are all claimed, later streams get
        // none.
        blocks = file_blocks_ > next_number_ ? file_blocks_ - next_number_ : 0;
    }
    // The readable size is capped by the blocks owned: size 3000 with 2 blocks of 1024 reads 2048
    // bytes.
    s.readable = std::min<std::uint64_t>(size, blocks * block_size_);
    // Claimed numbers advance even for cut streams, so the next stream starts after them.
    next_number_ += blocks;
    streams_.push_back(s);
    // Also true for a stream of size 0, which claims no numbers.
    if (blocks == 0) return none;
    return width_ == 2 ? numbers_.u16(s.first * 2) : numbers_.u32(s.first * 4);
}

// Collects the blocks named by the numbers from index first onward into one view of size bytes. It
// stops at the first block that lies outside the file and keeps only the blocks before it.
ByteView MsfStreams::gather(const ByteView& file, std::uint32_t block_size, const ByteView& numbers,
                            std::uint64_t first, unsigned width, std::uint64_t size,
                            std::vector<std::uint8_t>& buffer, const char* what) {
    const std::uint64_t blocks = (size + block_size - 1) / block_size;
    auto number = [&](std::uint64_t k) -> std::uint64_t {
        return width == 2 ? numbers.u16((first + k) * 2) : numbers.u32((first + k) * 4);
    };
    bool contiguous = true;
    // The first block number; a contiguous stream is then the single range starting at it.
    std::uint64_t b0 = blocks ? number(0) : 0;
    for (std::uint64_t k = 0; k < blocks; ++k) {
        const std::uint64_t b = number(k);
        // The last block may be partial: with size 3000 and 1024-byte blocks, block 2 needs 3000 -
        // 2048 = 952 bytes.
        const std::uint64_t need = std::min<std::uint64_t>(block_size, size - k * block_size);
        if (!file.has(b * block_size, need)) {
            report_damage("program database: %s: block 0x%lX lies outside the file", what, static_cast<unsigned long>(b));
            // Keeps only the whole blocks before the bad one: a bad block 1 leaves 1024 bytes.
            size = k * block_size;
            break;
        }
        // Contiguous only when every number is the previous one plus one, as in 7, 8, 9.
        contiguous = contiguous && b == b0 + k;
    }
    // An empty view tells callers that nothing is readable, for example when the very first block
    // is outside the file.
    if (size == 0) return {};
    // Consecutive blocks are returned in place, so the buffer is left untouched.
    if (contiguous) return file.sub(b0 * block_size, size);
    // The buffer is resized on each call, so any earlier view into it is overwritten here.
    buffer.resize(size);
    // The mapped pages of copied blocks are given back run by run, so a long
    // dump does not keep the whole file resident beside its copies.
    std::uint64_t run_at = 0, run_len = 0;
    // done stops at the possibly truncated size, so only the numbers checked in the first loop are
    // read here.
    for (std::uint64_t k = 0, done = 0; done < size; ++k) {
        const std::uint64_t n = std::min<std::uint64_t>(block_size, size - done);
        const std::uint64_t at = number(k) * block_size;
        auto src = file.bytes(at, n);
        std::memcpy(buffer.data() + done, src.data(), n);
        done += n;
        // Extends the current run when this block directly follows it and the run is still below
        // kReleaseRun; otherwise the run so far is released and a new one begins here. On the
        // first pass the released run is empty.
        if (run_len != 0 && at == run_at + run_len && run_len < kReleaseRun) {
            run_len += n;
        } else {
            file.release(run_at, run_len);
            run_at = at;
            run_len = n;
        }
    }
    // Releases the run still open after the last block.
    file.release(run_at, run_len);
    return {buffer.data(), size};
}

// Returns an empty view for an index beyond the table, a deleted stream or one with no readable
// bytes; otherwise only the readable bytes are gathered.
ByteView MsfStreams::read(std::uint32_t index, std::vector<std::uint8_t>& buffer) const {
    if (index >= count()) return {};
    const Stream& s = streams_[index];
    if (s.size == kDeleted || s.readable == 0) return {};
    // "stream " plus at most eight hex digits fits in 24 bytes with its terminator.
    char what[24];
    std::snprintf(what, sizeof what, "stream %X", index);
    return gather(file_, block_size_, numbers_, s.first, width_, s.readable, buffer, what);
}

namespace {

bool PdbDump::take(std::uint32_t index, const char* what) {
    // A stream of size 0 counts as absent and is refused without a report.
    if (index >= streams_->count() || streams_->size(index) == 0) return false;
    if (shown_[index]) {
        report_damage("program database: the %s names stream %X, which is shown already", what, index);
        return false;
    }
    shown_[index] = true;
    return true;
}

// Prints the file header and the table of contents, gathers the table from its blocks, and
// registers every listed stream with a new MsfStreams.
bool PdbDump::header_and_toc() {
    Output& o = out();
    const ByteView& f = file_;
    o.print(g_.v7 ? "\nFile type: PDB (v7.0)\n" : "\nFile type: PDB (v2.0)\n");
    o.print("\nFILE HEADER\n");
    // These are the bytes the reads below need: 7.0 reads a 32-bit field at 52 (ending at 56), 2.0
    // a 16-bit one at 60 (ending at 62).
    const std::uint64_t header_size = g_.v7 ? 56 : 62;
    if (!f.has(0, header_size)) {
        report_damage("program database: the file ends at offset 0x%llX, inside its header",
                      static_cast<unsigned long long>(f.size()));
        return false;
    }
    std::uint32_t toc_size;
    if (g_.v7) {
        block_size_ = f.u32(32);
        toc_size = f.u32(44);
        o.print("%8s signature: %.24s\n", "", reinterpret_cast<const char*>(f.bytes(0, 24).data()));
        o.print("%8lX block size\n", ul(block_size_));
        o.print("%8lX allocation table blocks\n", ul(f.u32(36)));
        o.print("%8lX total blocks\n", ul(f.u32(40)));
        o.print("%8lX TOC size\n", ul(toc_size));
        o.print("%8lX TOC first block\n", ul(f.u32(52)));
    } else {
        block_size_ = f.u32(44);
        toc_size = f.u32(52);
        o.print("%8lX signature: %.37s\n", ul(f.u32(40)), reinterpret_cast<const char*>(f.bytes(0, 37).data()));
        o.print("%8lX block size\n", ul(block_size_));
        o.print("%8hX start block\n", f.u16(48));
        o.print("%8hX total blocks\n", f.u16(50));
        o.print("%8lX TOC size\n", ul(toc_size));
        o.print("%8hX TOC first block\n", f.u16(60));
    }
    // A zero block size would divide by zero in every block calculation below.
    if (block_size_ == 0) {
        report_damage("program database: the block size is 0");
        return false;
    }
    if (toc_size == 0) {
        o.print("Unable to read TOC\n");
        return false;
    }

    // The table of contents' own block numbers: 16-bit ones in the 2.0
    // header, 32-bit ones in the 7.0 block named at offset 52.
    const unsigned width = g_.v7 ? 4 : 2;
    // Rounds up: a 0x500-byte table with 0x400-byte blocks spans 2 blocks.
    const std::uint64_t toc_blocks = (std::uint64_t(toc_size) + block_size_ - 1) / block_size_;
    // In 7.0 the numbers sit in their own block: block 3 with 0x400-byte blocks lies at 0xC00. In
    // 2.0 they follow the header directly at offset 60.
    const std::uint64_t numbers_at = g_.v7 ? std::uint64_t(f.u32(52)) * block_size_ : 60;
    // Checking all the numbers at once lets gather() read them without further bounds checks.
    if (!f.has(numbers_at, toc_blocks * width)) {
        report_damage("program database: the block numbers of the table of contents (at offset 0x%llX) lie outside the file",
                      static_cast<unsigned long long>(numbers_at));
        o.print("Unable to read TOC\n");
        return false;
    }
    const ByteView toc = MsfStreams::gather(
        f, block_size_, f.sub(numbers_at, toc_blocks * width), 0, width, toc_size, toc_buffer_,
        "table of contents");
    // Each stream's entry in the table: 4 bytes in 7.0, 8 in 2.0; only the first 4-byte size of an
    // entry is read.
    const std::uint64_t entry = g_.v7 ? 4 : 8;
    if (toc.size() < 4) {
        // When gather() shortened the table it has already reported why, so this report covers
        // only a table that is short as written.
        if (toc.size() == toc_size) report_damage("program database: the table of contents holds no stream count");
        o.print("Unable to read TOC\n");
        return false;
    }
    const std::uint32_t stored_count = g_.v7 ? toc.u32(0) : toc.u16(0);
    std::uint32_t count = stored_count;
    // The count is cut to the entries present: a 20-byte 7.0 table holds (20 - 4) / 4 = 4 sizes
    // whatever count it stores.
    if ((toc.size() - 4) / entry < count) {
        count = static_cast<std::uint32_t>((toc.size() - 4) / entry);
        report_damage("program database: the table of contents holds the sizes of only 0x%lX of its 0x%lX streams",
                      ul(count), ul(stored_count));
    }
    // The block numbers follow the size entries: 3 streams in 7.0 put them at 4 + 3 * 4 = 16.
    const std::uint64_t numbers = 4 + std::uint64_t(count) * entry;
    streams_ = std::make_unique<MsfStreams>(f, block_size_, toc.from(numbers), width);

    o.print("\nTABLE OF CONTENTS\n");
    o.print("%8lX number of streams\n", ul(stored_count));
    // Streams must be added in index order, because each add() takes the next unclaimed block
    // numbers.
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = toc.u32(4 + i * entry);
        // Damage found while adding the stream is reported just before its line.
        const std::uint32_t first = streams_->add(size);
        if (g_.v7) o.print("%8lX size of stream %X (first block: %lX)\n", ul(size), i, ul(first));
        else o.print("%8lX size of stream %X (first block: %hX)\n", ul(size), i, first);
    }
    shown_.assign(count, false);
    return true;
}

// Reads stream 1 and checks its version before printing its fixed fields and its list of
// zero-terminated names; it returns false to stop the dump when the stream is empty, short or of
// an unaccepted version.
bool PdbDump::root() {
    Output& o = out();
    const ByteView r = streams_->read(kRootStream, root_buffer_);
    if (r.empty()) {
        o.print("Unable to read root info\n");
        return false;
    }
    // Bytes before the names size: 7.0 has version, timestamp and an unknown word plus a 16-byte
    // GUID (12 + 16 = 28); 2.0 has only the first three.
    const std::uint64_t fixed = g_.v7 ? 28 : 12;
    if (!r.has(0, 4)) {
        report_damage("program database: the root stream (0x%llX bytes) is shorter than its version",
                      static_cast<unsigned long long>(r.size()));
        return false;
    }
    const std::uint32_t version = r.u32(0);
    if (!accepted(g_.root_versions, version)) {
        // The 7.0 generation prints a refused version as a signed number.
        if (g_.v7) o.print("Unsupported root version %ld\n", static_cast<long>(static_cast<std::int32_t>(version)));
        else o.print("Unsupported root version %lu\n", ul(version));
        return false;
    }
    if (!r.has(0, fixed + 4)) {
        report_damage("program database: the root stream (0x%llX bytes) is shorter than its header",
                      static_cast<unsigned long long>(r.size()));
        return false;
    }
    o.print("\nROOT HEADER (stream 1)\n");
    o.print("%8lu version\n", ul(version));
    o.print("%8lX timestamp (%.24s)\n", ul(r.u32(4)), time_text(r.u32(4)).c_str());
    o.print("%8lX unknown\n", ul(r.u32(8)));
    if (g_.v7) o.print("%8s GUID: %s\n", "-", guid_text(r, 12).c_str());
    const std::uint32_t names_size = r.u32(fixed);
    o.print("%8lX size of names:\n", ul(names_size));
    if (names_size == 0) return true;
    // Computed in 64 bits so that a huge names size cannot wrap past the stream's end.
    std::uint64_t names_end = fixed + 4 + std::uint64_t(names_size);
    if (names_end > r.size()) {
        report_damage("program database: the names of the root stream run past its end (size of names 0x%lX)",
                      ul(names_size));
        names_end = r.size();
    }
    const ByteView names = r.sub(fixed + 4, names_end - (fixed + 4));
    for (std::uint64_t at = 0; at < names.size();) {
        bool cut;
        const std::string_view name = text_in(names, at, &cut);
        o.print("%8s %.*s\n", "", static_cast<int>(name.size()), name.data());
        if (cut) {
            report_damage("program database: the root stream's name at offset 0x%llX runs past its area",
                          static_cast<unsigned long long>(fixed + 4 + at));
            break;
        }
        // Steps over the name and its terminator to the next name.
        at += name.size() + 1;
    }
    // Whatever follows the names is printed as whole 4-byte words; 1 to 3 trailing bytes are not
    // shown.
    for (std::uint64_t at = names_end; at + 4 <= r.size(); at += 4) o.print("%08lX unknown\n", ul(r.u32(at)));
    return true;
}

// Returns false only for an unaccepted version, which stops the dump before the types. An empty or
// short stream returns true, so types are still dumped.
bool PdbDump::symbols() {
    Output& o = out();
    const ByteView s = streams_->read(kSymbolStream, symbol_buffer_);
    if (s.empty()) return true;
    if (!s.has(0, 8)) {
        report_damage("program database: the symbol stream (0x%llX bytes) is shorter than its version",
                      static_cast<unsigned long long>(s.size()));
        return true;
    }
    // The version lies at offset 4, after the signature at 0.
    const std::uint32_t version = s.u32(4);
    if (!accepted(g_.symbol_versions, version)) {
        if (g_.v7) o.print("Unsupported symbol version %ld\n", static_cast<long>(static_cast<std::int32_t>(version)));
        else o.print("Unsupported symbol version %lu\n", ul(version));
        return false;
    }
    if (!s.has(0, 64)) {
        report_damage("program database: the symbol stream (0x%llX bytes) is shorter than its header",
                      static_cast<unsigned long long>(s.size()));
        return true;
    }
    hash1_ = s.u16(12);
    hash2_ = s.u16(16);
    globals_ = s.u16(20);
    o.print("\nSYMBOLS HEADER (stream 3)\n");
    o.print("%8lX signature\n", ul(s.u32(0)));
    o.print("%8lu version\n", ul(version));
    o.print("%8lX unknown #1\n", ul(s.u32(8)));
    if (g_.v7) {
        o.print("%8hX hash1(?) stream\n", hash1_);
        o.print("%8hX hash2(?) stream\n", hash2_);
        o.print("%8hX global symbols stream\n", globals_);
    } else {
        o.print("%8lX hash1(?) stream\n", ul(hash1_));
        o.print("%8lX hash2(?) stream\n", ul(hash2_));
        o.print("%8lX global symbols stream\n", ul(globals_));
    }
    static constexpr const char* kSizes[] = {"module size", "address range size", "segment map size",
                                             "source module size", "import size"};
    std::uint32_t sizes[5];
    for (int i = 0; i < 5; ++i) {
        sizes[i] = s.u32(24 + 4 * i);
        o.print("%8lX %s\n", ul(sizes[i]), kSizes[i]);
    }
    // Ten 16-bit values fill offsets 44 to 63, the end of the 64-byte header.
    for (int i = 0; i < 10; ++i) o.print("%8hX unknown #%d\n", s.u16(44 + 2 * i), i + 2);

    // The parts follow the header in order; each is cut where the stream ends.
    ByteView parts[4];
    std::uint64_t at = 64;
    // Only the first four sizes place parts; the import size is printed but not used. A 100-byte
    // stream with a module size of 50 cuts that part to 36 bytes, and the parts after it become
    // empty.
    for (int i = 0; i < 4; ++i) {
        std::uint64_t n = sizes[i];
        if (at + n > s.size()) {
            report_damage("program database: the symbol stream's %s (0x%lX) runs past its end", kSizes[i], ul(sizes[i]));
            n = s.size() - at;
        }
        parts[i] = s.sub(at, n);
        at += n;
    }
    if (!parts[0].empty()) module_headers(parts[0]);
    if (!parts[1].empty()) address_ranges(parts[1]);
    if (!parts[2].empty()) {
        o.print("\nSEGMENT MAP\n");
        dump_segment_map(parts[2]);
    }
    if (!parts[3].empty()) source_modules(parts[3]);

    // Read into other_buffer_ and printed before the hash streams reuse that buffer.
    if (take(globals_, "symbol stream's global symbols")) {
        const ByteView globals = streams_->read(globals_, other_buffer_);
        o.print("\nGLOBAL SYMBOLS (stream %X)\n", globals_);
        dump_symbol_records(globals);
        done_with(globals);
    }
    const std::uint16_t hashes[2] = {hash1_, hash2_};
    for (int i = 0; i < 2; ++i) {
        if (!take(hashes[i], "symbol stream's hash")) continue;
        const ByteView h = streams_->read(hashes[i], other_buffer_);
        o.print(i == 0 ? "\nHASH1(?) (stream %X) - UNKNOWN FORMAT\n" : "\nHASH2(?) (stream %X) - UNKNOWN FORMAT\n",
                hashes[i]);
        dump_hex_block(h);
        done_with(h);
    }
    return true;
}

// Each module header is 64 fixed bytes followed by the zero-terminated module and object names,
// padded to a multiple of 4. Damage stops the walk, since the next header's position would be
// unknown.
void PdbDump::module_headers(const ByteView& part) {
    Output& o = out();
    int number = 0;
    for (std::uint64_t at = 0; at < part.size();) {
        ++number;
        if (!part.has(at, 64)) {
            report_damage("program database: module header #%d (offset 0x%llX of the symbol stream's modules) is cut",
                          number, static_cast<unsigned long long>(at));
            return;
        }
        const ByteView h = part.from(at);
        bool cut_module = false, cut_object = false;
        const std::string_view module = text_in(h, 64, &cut_module);
        const std::string_view object =
            cut_module ? std::string_view() : text_in(h, 64 + module.size() + 1, &cut_object);
        o.print("\nMODULE HEADER #%d\n", number);
        o.print("%8lX unknown #1\n", ul(h.u32(0)));
        o.print("%8hX segment\n", h.u16(4));
        o.print("%8lX offset\n", ul(h.u32(8)));
        o.print("%8lX size\n", ul(h.u32(12)));
        o.print("%8lX characteristics\n", ul(h.u32(16)));
        o.print("%8hX index\n", h.u16(20));
        o.print("%8lX timestamp\n", ul(h.u32(24)));
        o.print("%8hX flags\n", h.u16(32));
        o.print("%8hX module stream\n", h.u16(34));
        o.print("%8lX symbol size\n", ul(h.u32(36)));
        o.print("%8lX line number size\n", ul(h.u32(40)));
        o.print(g_.v7 ? "%8lX subtypes size\n" : "%8lX unknown #2\n", ul(h.u32(44)));
        o.print("%8lX unknown #3\n", ul(h.u32(48)));
        o.print("%8lX unknown #4\n", ul(h.u32(52)));
        o.print("%8s %.*s\n", "-", static_cast<int>(module.size()), module.data());
        if (!cut_module) o.print("%8s %.*s\n", "-", static_cast<int>(object.size()), object.data());
        if (cut_module || cut_object) {
            report_damage("program database: the names of module header #%d run past the symbol stream's modules",
                          number);
            return;
        }
        // The module's stream is dumped before the next header, so the output interleaves headers
        // and streams.
        module_stream(h.u16(34), h.u32(36), h.u32(40), h.u32(44));
        // Rounds to 4: module and object names of 5 characters each give 64 + 6 + 6 = 76, already
        // aligned, while names of 6 characters give 78, which becomes 80.
        at += (64 + module.size() + 1 + object.size() + 1 + 3) & ~std::uint64_t(3);
    }
}

// In 7.0 the whole stream goes to dump_symbols_section with both sizes; in 2.0 it is split into
// symbols followed by line numbers.
void PdbDump::module_stream(std::uint16_t index, std::uint32_t symbol_size, std::uint32_t line_size,
                            std::uint32_t subsections_size) {
    if (!take(index, "module header")) return;
    const ByteView m = streams_->read(index, other_buffer_);
    if (m.empty()) return;
    std::uint64_t symbols = symbol_size, lines = line_size;
    if (g_.v7) {
        // A 7.0 module with no symbols shows nothing.
        if (symbol_size == 0) return;
        std::uint64_t subsections = subsections_size;
        if (symbols + subsections > m.size()) {
            report_damage("program database: module stream %X (0x%llX bytes) is shorter than its symbols and subtypes",
                          index, static_cast<unsigned long long>(m.size()));
            // Clamped to the stream: 100 bytes with 80 of symbols and 40 of subtypes keeps 80 of
            // symbols and 20 of subtypes.
            symbols = std::min<std::uint64_t>(symbols, m.size());
            subsections = m.size() - symbols;
        }
        dump_symbols_section(m, static_cast<std::uint32_t>(subsections), static_cast<std::uint32_t>(symbols));
        done_with(m);
        return;
    }
    if (symbols + lines > m.size()) {
        report_damage("program database: module stream %X (0x%llX bytes) is shorter than its symbols and line numbers",
                      index, static_cast<unsigned long long>(m.size()));
        symbols = std::min<std::uint64_t>(symbols, m.size());
        lines = m.size() - symbols;
    }
    if (symbols) dump_symbols_section(m.sub(0, symbols), static_cast<std::uint32_t>(symbols), 0);
    if (lines) {
        out().print("\n\tCodeView source files\n\n");
        dump_source_modules(m.sub(symbols, lines));
    }
    done_with(m);
}

// One 4-byte value followed by 28-byte records; a trailing partial record is silently ignored.
void PdbDump::address_ranges(const ByteView& part) {
    Output& o = out();
    o.print("\nADDRESS RANGES\n");
    if (!part.has(0, 4)) {
        report_damage("program database: the symbol stream's address ranges are shorter than their first value");
        return;
    }
    o.print("%8lX unknown #1\n", ul(part.u32(0)));
    for (std::uint64_t at = 4; part.has(at, 28); at += 28) {
        o.print("\n");
        o.print("%8hX segment\n", part.u16(at));
        o.print("%8lX offset\n", ul(part.u32(at + 4)));
        o.print("%8lX size\n", ul(part.u32(at + 8)));
        o.print("%8lX characteristics\n", ul(part.u32(at + 12)));
        o.print("%8hX index\n", part.u16(at + 16));
        o.print("%8lX timestamp\n", ul(part.u32(at + 20)));
        o.print("%8lX unknown\n", ul(part.u32(at + 24)));
    }
}

// Two 16-bit counts, then two 16-bit values per module, a 32-bit name offset per file, and a name
// area that the offsets index into.
void PdbDump::source_modules(const ByteView& part) {
    Output& o = out();
    o.print("\nSOURCE MODULE HEADER\n");
    if (!part.has(0, 4)) {
        report_damage("program database: the symbol stream's source module header is shorter than its counts");
        return;
    }
    const std::uint16_t modules = part.u16(0), files = part.u16(2);
    o.print("%8hX number of modules\n", modules);
    o.print("%8hX number of files\n", files);
    // Example: 2 modules and 3 files put the file offsets at 4 + 8 = 12 and the names at 12 + 12 =
    // 24.
    const std::uint64_t offsets = 4 + 4 * std::uint64_t(modules);
    const std::uint64_t names = offsets + 4 * std::uint64_t(files);
    if (!part.has(0, names)) {
        report_damage("program database: the tables of the source module header run past its end (0x%lX modules, 0x%lX files)",
                      ul(modules), ul(files));
        return;
    }
    for (std::uint32_t i = 0; i < modules; ++i) o.print("\t%hX unknown #1\n", part.u16(4 + 2 * i));
    for (std::uint32_t i = 0; i < modules; ++i) o.print("\t%hX unknown #2\n", part.u16(4 + 2 * (modules + i)));
    const ByteView area = part.from(names);
    for (std::uint32_t i = 0; i < files; ++i) {
        const std::uint32_t off = part.u32(offsets + 4 * i);
        std::string_view name;
        // An offset at or past the area's end cannot name anything.
        bool cut = off >= area.size();
        if (!cut && g_.v7) {
            name = text_in(area, off, &cut);
        } else if (!cut) {
            // The older generation keeps a length byte before each name.
            const std::uint8_t n = area.u8(off);
            cut = !area.has(off + 1, n);
            if (!cut) name = {reinterpret_cast<const char*>(area.bytes(off + 1, n).data()), n};
        }
        if (cut) {
            report_damage("program database: source file name #%lu (offset 0x%lX) runs past the names of the source module header",
                          ul(i + 1), ul(off));
            // Only this name is skipped; the remaining files are still listed.
            continue;
        }
        o.print("%8lX offset to \"%.*s\"\n", ul(off), static_cast<int>(name.size()), name.data());
    }
}

// Reads stream 2, checks its version and 56-byte header, prints the header and the type records
// found at its offset, then its hash stream.
void PdbDump::types() {
    Output& o = out();
    const ByteView t = streams_->read(kTypeStream, type_buffer_);
    if (t.empty()) return;
    if (!t.has(0, 4)) {
        report_damage("program database: the type stream (0x%llX bytes) is shorter than its version",
                      static_cast<unsigned long long>(t.size()));
        return;
    }
    const std::uint32_t version = t.u32(0);
    if (!accepted(g_.type_versions, version)) {
        o.print("Unsupported type version %ld\n", static_cast<long>(static_cast<std::int32_t>(version)));
        // Only a refused version sets this; a short stream does not, so segments can still follow.
        type_stop_ = true;
        return;
    }
    if (!t.has(0, 56)) {
        report_damage("program database: the type stream (0x%llX bytes) is shorter than its header",
                      static_cast<unsigned long long>(t.size()));
        return;
    }
    const std::uint32_t offset = t.u32(4), size = t.u32(16);
    const std::uint16_t hash = t.u16(20);
    o.print("\nTYPES HEADER (stream 2)\n");
    o.print("%8lu version\n", ul(version));
    o.print("%8lX type offset\n", ul(offset));
    o.print("%8lX first index\n", ul(t.u32(8)));
    o.print("%8lX last index\n", ul(t.u32(12)));
    o.print("%8lX type size\n", ul(size));
    o.print("%8hX hash stream\n", hash);
    o.print("%8lX hash size\n", ul(t.u32(24)));
    o.print("%8lX hash base\n", ul(t.u32(28)));
    o.print("%8lX hash offset\n", ul(t.u32(32)));
    o.print("%8lX hash length\n", ul(t.u32(36)));
    o.print("%8lX search offset\n", ul(t.u32(40)));
    o.print("%8lX search length\n", ul(t.u32(44)));
    o.print("%8lX unknown offset\n", ul(t.u32(48)));
    o.print(g_.v7 ? "%8lX unknown length\n\n" : "%8lX unknown length\n", ul(t.u32(52)));
    std::uint64_t from = offset, n = size;
    // Written as n > size - from so that an offset plus a large size cannot overflow.
    if (from > t.size() || n > t.size() - from) {
        report_damage("program database: the type records (offset 0x%lX, size 0x%lX) run past the type stream's end",
                      ul(offset), ul(size));
        // Clamped: a 0x100-byte stream with offset 0x38 and size 0x200 keeps 0xC8 bytes.
        from = std::min<std::uint64_t>(from, t.size());
        n = t.size() - from;
    }
    dump_type_records(t.sub(from, n));
    // The type stream's pages may go before the hash stream is read into other_buffer_.
    done_with(t);
    if (take(hash, "type stream's hash")) {
        const ByteView h = streams_->read(hash, other_buffer_);
        o.print("\nTYPES HASH (stream %X) - UNKNOWN FORMAT\n", hash);
        dump_hex_block(h);
        done_with(h);
    }
}

// Prints stream 8 as a table of 40-byte section headers; a trailing partial header is ignored.
void PdbDump::segments() {
    Output& o = out();
    const ByteView s = streams_->read(kSegmentStream, other_buffer_);
    if (s.empty()) return;
    o.print("\nSEGMENTS (stream 8)\n");
    int number = 0;
    for (std::uint64_t at = 0; s.has(at, 40); at += 40) {
        ++number;
        // Sections are numbered from 1 in stream order.
        o.print("\nCOFF SECTION #%hd\n", static_cast<short>(number));
        o.print("%8.8s name\n", reinterpret_cast<const char*>(s.bytes(at, 8).data()));
        o.print("%8lX virtual size\n", ul(s.u32(at + 8)));
        o.print("%8lX virtual address\n", ul(s.u32(at + 12)));
        o.print("%8lX size of raw data\n", ul(s.u32(at + 16)));
        o.print("%8lX offset to raw data\n", ul(s.u32(at + 20)));
        o.print("%8lX offset to relocation table\n", ul(s.u32(at + 24)));
        o.print("%8lX offset to line numbers\n", ul(s.u32(at + 28)));
        o.print("%8hX number of relocations\n", s.u16(at + 32));
        o.print("%8hX number of line numbers\n", s.u16(at + 34));
        o.print("%8lX characteristics\n", ul(s.u32(at + 36)));
    }
}

void PdbDump::run() {
    dump();
    file_.release(0, file_.size());
}

// Marking the fixed streams as shown means take() refuses any header field that names them again.
// Stream 8 is marked only in 2.0, the only generation that dumps it.
void PdbDump::dump() {
    if (!header_and_toc()) return;
    for (std::uint32_t fixed : {0u, kRootStream, kTypeStream, kSymbolStream})
        if (fixed < shown_.size()) shown_[fixed] = true;
    if (!g_.v7 && kSegmentStream < shown_.size()) shown_[kSegmentStream] = true;
    if (!root()) return;
    // Without the CodeView option, only the header, table of contents and root are shown.
    if (!options().codeview) {
        out().print("\nUse option /DEBUG:CV[ALL] to dump CodeView information.\n");
        return;
    }
    if (!symbols()) return;
    types();
    // Segments follow only in 2.0, and only when the type version was accepted.
    if (!g_.v7 && !type_stop_) segments();
}

}  // namespace

// Returns 0 when neither signature matches, so the file is not treated as a program database.
// Returns 1 once the dump has run, even when damage cut it short.
int try_pdb(FileEntry& e) {
    const ByteView& f = e.view;
    const Generation* g = begins_with(f, kSignature20, sizeof kSignature20)   ? &kV20
                          : begins_with(f, kSignature70, sizeof kSignature70) ? &kV70
                                                                              : nullptr;
    if (!g) return 0;
    PdbDump(f, *g).run();
    return 1;
}

}  // namespace binspy
