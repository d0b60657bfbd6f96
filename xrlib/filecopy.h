// File copying, deletion and search: one file copied and checked by size,
// the files of a pattern, a whole folder tree, deletion of matching files,
// removal of a folder tree, and a search of a tree with callbacks and a stop
// flag. Long loops dispatch pending window messages once per entry.
//
// Symbolic links inside a tree are never followed: a tree walk removes a
// link as a link and copies it as a link, and a search does not enter a
// folder that a link names.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

// Size of the copy in bytes; 0 on failure. The copy is made under a new name
// beside the target and then takes the target's place, so a failed copy
// leaves an existing target as it was.
long long XR_FILECOPY(std::string_view source, std::string_view target);
// True when every matching file was copied with its size; folders that match
// are no files and are skipped.
bool XR_COPYFILEMULTI(std::string_view pattern, std::string_view target_folder);
bool XR_COPYFILETREE(std::string_view source_folder, std::string_view target_folder);
void XR_DELETEFILEMULTI(std::string_view pattern);
bool XR_DIRREMOVE(std::string_view folder);
bool XR_DIRREMOVELOOP(std::string_view folder, double seconds);

// XR_SEEKFILE takes its arguments by position: an argument not passed is
// nullopt (or nullptr); a callback passed as NIL is an empty function. The
// results list and the stop flag are the caller's own values (by reference):
// each file found appends {path, size, date, time, attributes} to *results,
// and a callback stops the search by setting *stop to true.
using SeekFolderFn = std::function<void(const std::string& folder)>;
using SeekFileFn = std::function<void(const std::string& path)>;
long XR_SEEKFILE(Value* results = nullptr, std::optional<Value> drive = {},
                 std::optional<Value> base = {}, std::optional<Value> pattern = {},
                 std::optional<SeekFolderFn> on_folder = {},
                 std::optional<SeekFileFn> on_file = {}, Value* stop = nullptr);

}  // namespace xr
