// Rich text conversions and the clipboard: plain text out of RTF, RTF out of
// plain text, RTF as the rich-text control writes it back, and the place in
// an RTF text of a position of its plain text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace xr {

// Conversions through a hidden rich-text control of the current window.
std::string XR_RTF2TXT(const std::string& rtf);
std::string XR_RTF2RTF(const std::string& rtf);
std::string XR_TXT2RTF(const std::string& text);

// The content of a rich-text control: its RTF when the form is "RTF" (any
// case), else its plain text.
std::string XR_GETRICHEDITVALUE(const std::string& window, const std::string& control, const std::string& form = {});

// The control's content streamed into a file (format 2: RTF, else text),
// and the clipboard pasted at the control's caret.
void STREAMOUT(long handle, const std::string& file, int format);
void PASTERTF(long handle);
void XR_GETRTFCLIPBOARDPASTE(long handle);

// The RTF form of the clipboard's content; the clipboard replaced by a text
// in plain-text or in "Rich Text Format" form (unchanged when it cannot be
// opened).
std::string XR_GETRTFCLIPBOARD();
void COPYTOCLIPBOARD(const std::string& text);
void COPYRTFTOCLIPBOARD(const std::string& text);

// The marker text pasted at the position: "CdQ" + the seconds since
// midnight; the next one waits for the next second.
std::string XRRTFMARKER();
std::string XRRTFNEXTMARKER();

// The position (1-based) in the control's RTF text of a position of the
// plain text, found by pasting a marker there; `marker` gives the next
// marker text to try (one that occurs in the RTF is not used). The
// clipboard is as it was afterwards, in every format.
long XR_RTF2MEMOPOS(const std::string& rtf, long position,
                    const std::function<std::string()>& marker = XRRTFNEXTMARKER);

}  // namespace xr
