// The few operating-system services the dumper needs: listing the entries of
// a folder that match a wildcard pattern, a read-only mapping of a whole file,
// the system's text for an error number (all from the platform layer, see
// platform/os/filemap.h), and the console interrupt, whose OS part is
// platform/os/interrupt.h and whose meaning for the output is the dumper's own.
// Errors are Windows error numbers (2 file not found, 3 path not found,
// 5 access denied, 14 out of memory, ...) on every system.
#pragma once
#include "platform/os/filemap.h"

namespace binspy::sys {

using xr::filemap::kErrAccessDenied;
using xr::filemap::kErrFileInvalid;
using xr::filemap::kErrFileNotFound;
using xr::filemap::kErrOutOfMemory;
using xr::filemap::kErrPathNotFound;

using xr::filemap::DirEntry;
using xr::filemap::error_text;
using xr::filemap::has_wildcards;
using xr::filemap::list_matches;
using xr::filemap::map_file;
using xr::filemap::Mapping;
using xr::filemap::mapping_shrank;
using xr::filemap::path_exists;
using xr::filemap::unmap_file;
using xr::filemap::wildcard_match;

// Starts the thread that waits for the console interrupt (Ctrl+C, or a
// request to terminate): it stops the main thread, writes what the output
// buffer holds, prints the abort line and ends the process with exit code 1.
// Must be called on the main thread before any other thread exists. False
// when the thread cannot be made.
bool install_interrupt_handler();

}  // namespace binspy::sys
