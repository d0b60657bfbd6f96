// File splitting: numbered pieces of a fixed size next to the input file and
// a batch file that joins them again with the command interpreter's binary
// copy (also under the names a web browser gives saved pieces).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

inline constexpr long long kDisketteBytes = 1457664;

// Called after each block: bytes written in total and their percentage of
// the whole file.
using SplitProgressFn = std::function<void(long long total, double percent)>;
// Called after each block: piece number, piece path, bytes written into this
// piece and their percentage of the piece.
using SplitPieceFn =
    std::function<void(long piece, const std::string& path, long long bytes, double percent)>;

// Arguments by position as the caller passes them. `pieces` (a list) and
// `stop` (a logical) are the caller's own values: each piece path and finally
// the batch path are appended to *pieces, and a callback that sets *stop to
// true stops the split after the block it was called for. *message is set to
// "ok" at the start and to the error text on failure. Returns the number of
// pieces, or a negative code.
long XR_SPLITFILE(std::optional<std::string> input, long long piece_size = 0,
                  Value* pieces = nullptr, Value* stop = nullptr, int language = 0,
                  std::string* message = nullptr, SplitProgressFn progress = {},
                  SplitPieceFn on_piece = {}, bool equal_pieces = false,
                  std::optional<std::string> target = {});

// The batch file text for the piece names (without folder) and the name of
// the joined file.
std::string XRSPLITBATCH(const std::vector<std::string>& piece_names, std::string_view target);
// A piece's name as a web browser saves it: "[1]" before the first dot.
std::string XRSPLITBROWSERNAME(std::string_view name);

}  // namespace xr
