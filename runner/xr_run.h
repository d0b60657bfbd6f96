// XR_Run: runs one command line on behalf of its caller while it holds the
// caller's control file locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"
#include "xrgui/identity.h"

namespace xr::runner {

// Run settings, program-wide: set by the entry, read by the run cycle.
inline std::optional<std::string> CCMD;
inline std::optional<std::string> CCONTROLFILE;
inline std::optional<std::string> CDEFAULTPATH;
inline std::optional<std::string> CCURRENTPATH;
inline std::string CMODE = "NORMAL";
// Set by the run cycle when the command failed; chooses exit code 1.
inline bool FAILED = false;

inline constexpr std::string_view kVersion = "01.01";
inline constexpr std::string_view kVersionFile = "XR_Run.version";
inline constexpr std::string_view kMainWindow = "VentanaMain";
inline constexpr int kMaxArguments = 20;
inline constexpr size_t kWrapColumns = 1024;

const std::vector<BaseVersion>& VVERSIONSBASE();
const std::vector<std::string>& VVERSIONSEXCLUDE();

// The parameter line: up to 20 arguments joined by one blank, then trimmed.
std::string parameter_line(const std::vector<std::string>& arguments);

// The lines of a parameter file's content: split at carriage return + line
// feed, tabs expanded to the next multiple of 4 columns, lines longer than
// 1024 columns wrapped after the last blank that fits.
std::vector<std::string> parameter_file_lines(std::string_view content);

struct Parameters {
  std::optional<std::string> command, control, default_path, mode;
};
// Reads the keys of a parameter file's content; the last line of a key wins.
Parameters read_parameters(std::string_view content);

// Show-window code for a mode word (case-sensitive).
int show_code(std::string_view mode);

// The program: returns the exit code.
int XR_RUN(const std::vector<std::string>& arguments);

// Start and release events of the main window.
void XR_RUNINIT();
void XR_RUNRELEASE();

// Operations of the GUI support library that the runner does not carry;
// each accepts anything and says so in a box.
void XRPLACEHOLDER(std::string_view name);
template <class... A> void STREAMOUT(A&&...) { XRPLACEHOLDER("STREAMOUT"); }
template <class... A> void PASTERTF(A&&...) { XRPLACEHOLDER("PASTERTF"); }
template <class... A> void GETCONTROLINDEX(A&&...) { XRPLACEHOLDER("GETCONTROLINDEX"); }
template <class... A> void ZD_MGWAIT(A&&...) { XRPLACEHOLDER("ZD_MGWAIT"); }

}  // namespace xr::runner
