// Table helpers over the program-wide work areas of the table engine:
// opening and closing with alias checks, positioning over deleted records,
// free work areas, open tests, structure changes that keep every record,
// OEM/ANSI conversion of a table's text, and shortening field text.
#pragma once

#include <string>
#include <string_view>

#include "platform/value.h"

namespace xr {

// Opens `file` (in the lowest free area when `new_area`); true when the
// current area's alias is then `alias` (the file name when absent).
bool XR_DBUSEAREA(const Value& new_area, const Value& driver, const Value& file, const Value& alias,
                  const Value& shared, const Value& read_only);
bool XR_DBSKIP(const Value& count = {});
void XR_DBCLOSE(const Value& alias);
void XR_DBCLOSEAREA(const Value& alias);
int XR_GETAREAFREE();
int XR_ISDBF(const std::string& file);
int XR_OKDBF(const std::string& file);
// 0 on success; 8, 12, 20 or the table engine's code of the failed step.
// On any failure the table is back as it was, with every record and memo.
int XR_DB_CMP(const Value& table, const Value& mode, const Value& field, const Value& type,
              const Value& length = {}, const Value& decimals = {});
bool XR_DB_CODEPAGE(const Value& file, const Value& target);
std::string XR_DB_SUBSTR(std::string_view text, long start, long length);

}  // namespace xr
