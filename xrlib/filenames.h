// File names, short names and file information: the parts of a path
// pattern, short (8.3) forms, size, date, time and kind of a file,
// checks that a drive or folder can be read and written, unique temporary
// names, and lines read from an open file.
//
// Paths are Windows paths: the backslash separates folders (on POSIX, where
// the file system separates with '/', a '/' separates as well), a path may
// begin with a drive letter and a colon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/os.h"
#include "platform/value.h"

namespace xr {

// Parts of a path pattern.
std::string XR_FILENAMEONLYPATH(std::string_view spec = {});
std::string XR_FILENAMEONLYNAME(std::string_view spec = {});
std::string XR_FILENAMEONLYEXT(std::string_view spec);
std::string XR_FILENAMEONLYPATHANDNAME(std::string_view spec);
std::string XR_FILENAMEONLYNAMEANDEXT(std::string_view spec);
std::string XR_USLASH(std::string_view text);
std::string XR_WSLASH(std::string_view text);
std::string XR_FILENAMECASE(std::string_view spec);
bool XR_ISDIRECTORY(std::string_view path);
bool MYISDIRECTORY(std::string_view path);

// Short forms.
long XRAUX_GETSHORTPATHNAME(std::string_view long_path, std::string& short_path);
std::string XR_GETSHORTFILENAME(std::string_view file);
std::string XR_GETSHORTFULLFILENAME(std::string_view file);
std::string XR_GETSHORTPATHNAME(std::string_view folder);
std::string XR_SHORTNAME(std::string_view path);
std::string XR_PATHSHORTNAME();

// File information. Size, date and time answer -1 unless exactly one entry
// matches the pattern.
long long XR_FILESIZE(std::string_view spec);
Value XR_FILEDATE(std::string_view spec);
Value XR_FILETIME(std::string_view spec);
std::string XR_FILEDATETIME(std::string_view spec);
std::string XR_FILETYPE(std::string_view path);
bool XR_FILEINUSE(std::string_view path);
int XR_MEMOZAP(std::string_view path);
// The next line of an open file; sets *end_of_file (the caller's ENDOF_FILE
// flag) when the file ends.
std::string XR_FREADLINE2(os::FileHandle file, bool* end_of_file = nullptr);

// Drives and volumes.
std::string XR_CURDISK();
long long XR_DISKSPACE(std::string_view letter);
bool XR_DIRWRITE(std::string_view folder);
bool XR_DISKOK(std::string_view letter, std::string_view mode = "W");
std::string XR_HDSERIAL(std::string_view root);
// The serial number as XR_HDSERIAL shows it: the first four characters of the
// signed decimal number, "-", characters five to eight.
std::string XRFSERIALTEXT(std::int32_t serial);
double HDGETSERIAL(std::string_view root);  // 0 when the volume cannot be queried
void DISKFREE(std::string_view drive = {});

// Names from the clock.
std::string XR_NAMERANDOM();
std::string XR_FILETMP(std::string_view prefix = {});

bool XR_ISLOCALFILE(std::string_view text);
int XR_ISURL(const Value& = {}, const Value& = {}, const Value& = {});
int XR_ISISBN(const Value& = {}, const Value& = {}, const Value& = {});

// Helpers shared with the copying and splitting functions.
// Seconds since midnight with hundredths, from the clock.
double XRFSECONDS();
// True when a directory entry that is a file (not a folder) matches the
// pattern (wildcards allowed; hidden and system files count).
bool XRFILEEXISTS(std::string_view spec);
// The listing of a pattern with the os listing flags.
std::vector<os::DirEntry> XRFLIST(std::string_view spec, int flags);
// True for the characters that separate folders.
bool XRFISSEP(char c);

}  // namespace xr
