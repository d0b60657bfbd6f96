// Rich text conversions and the clipboard: plain text out of RTF, RTF out of
// plain text, RTF as the rich-text control writes it back, and the place in
// an RTF text of a position of its plain text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace xr {

std::string XR_RTF2TXT(const std::string& rtf);
std::string XR_RTF2RTF(const std::string& rtf);
std::string XR_TXT2RTF(const std::string& text);

// The marker text pasted at the position: "CdQ" + the seconds since midnight.
std::string XRRTFMARKER();

// The position (1-based) in the control's RTF text of a position of the plain
// text, found by pasting a marker there; `marker` gives the next marker text
// to try (one that occurs in the RTF is not used).
long XRRTFMEMOPOS(const std::string& rtf, long position, const std::function<std::string()>& marker);

}  // namespace xr
