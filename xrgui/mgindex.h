// Building an index of a table behind a small progress window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/value.h"

namespace xr {

// Packs the table first when the option is "PACK" (any case).
void XR_MGINDEX(const std::string& table, const std::string& key, const std::string& index, const Value& option = {});
// The work of the progress window's start event.
void XR_MGINDEX_CREACION(const std::string& table, const std::string& key, const std::string& index, bool pack);
// Shows how far the index has come at the current record; true so that
// indexing goes on.
bool XR_MGINDEX_INDEXMETER(double total, const std::string& index);

// The meter step: records between two updates of the window (program-wide
// while an index is built).
long& INCREMENTO();

// What the meter shows at record r of `total`.
struct MeterTexts {
  int percent = 0;         // the progress bar
  std::string record;      // r right-aligned in ten characters
  std::string percentage;  // percent in nine characters with two decimals, then "%"
};
MeterTexts XRMGMETER(std::uint32_t record, double total);

}  // namespace xr
