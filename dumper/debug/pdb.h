// Program databases of both multi-stream container generations (2.0 and
// 7.0): the container header, the table of contents, the root stream and,
// with /DEBUG:CV[ALL], the symbol stream with its module streams, the global
// symbols, the type stream and the remaining streams.
#pragma once
#include <cstdint>
#include <vector>

#include "dumper/view.h"

namespace binspy {

struct FileEntry;

// Claims a file that begins with one of the two container signatures and
// dumps it (the 2.0 signature is tested first); 0 for any other file.
int try_pdb(FileEntry& e);

// The streams of one container, as its table of contents lists them. Reads
// stay inside the file: a block number outside it, a deleted stream, a table
// of contents that ends inside a stream's block numbers, or streams that
// claim more blocks than the file holds are reported once each (as damage,
// where they are found) and the stream is cut to what can be read.
class MsfStreams {
public:
    // numbers: the table of contents from where its block numbers begin;
    // width: 2 (2.0) or 4 (7.0) bytes per block number.
    MsfStreams(const ByteView& file, std::uint32_t block_size, const ByteView& numbers, unsigned width);

    // Adds the next stream of the table of contents; returns its first block
    // number (all ones of the width when it has no block).
    std::uint32_t add(std::uint32_t size);

    std::uint32_t count() const { return static_cast<std::uint32_t>(streams_.size()); }
    std::uint32_t size(std::uint32_t index) const { return index < count() ? streams_[index].size : 0; }

    // The bytes of a stream: in place when its blocks follow each other in
    // the file, else copied into buffer (which the caller keeps for reuse).
    // Empty for an absent stream (index beyond the count, size 0, deleted).
    ByteView read(std::uint32_t index, std::vector<std::uint8_t>& buffer) const;

    // Gathers size bytes from the blocks whose numbers begin at position
    // first of numbers (in place when they follow each other); what names the
    // data in the report of a block outside the file, where the bytes end.
    static ByteView gather(const ByteView& file, std::uint32_t block_size, const ByteView& numbers,
                           std::uint64_t first, unsigned width, std::uint64_t size,
                           std::vector<std::uint8_t>& buffer, const char* what);

private:
    struct Stream {
        std::uint32_t size = 0;        // as stored
        std::uint64_t readable = 0;    // bytes whose block numbers the table holds
        std::uint64_t first = 0;       // position of its first block number
    };
    ByteView file_;
    ByteView numbers_;
    std::uint32_t block_size_;
    unsigned width_;
    std::uint64_t next_number_ = 0;  // position of the next stream's first block number
    std::uint64_t file_blocks_;      // blocks the file can hold
    bool numbers_ended_ = false, blocks_exhausted_ = false;
    std::vector<Stream> streams_;
};

}  // namespace binspy
