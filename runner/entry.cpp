// Entry and parameter file of the runner.
#include "platform/os/os.h"
#include "platform/toolkit/toolkit.h"
#include "runner/xr_run.h"
#include "xrlib/log.h"
#include "xrlib/values.h"
#include "xrlib/words.h"

namespace xr::runner {
namespace {

std::string upper(std::string_view s) { return XRPLAINUPPER(s); }

// Expands tabs to blanks up to the next multiple of 4 columns.
std::string expand_tabs(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t')
      out.append(4 - out.size() % 4, ' ');
    else
      out += c;
  }
  return out;
}

// Walks the line by offset rather than cutting pieces off its front, so a huge
// line costs its length once, not once per piece.
void wrap(std::string_view line, std::vector<std::string>& out) {
  while (line.size() > kWrapColumns) {
    size_t blank = line.rfind(' ', kWrapColumns - 1);
    size_t cut = blank == std::string_view::npos ? kWrapColumns : blank + 1;
    out.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
  }
  out.emplace_back(line);
}

}  // namespace

const std::vector<BaseVersion>& VVERSIONSBASE() {
  static const std::vector<BaseVersion> list = {
      {"HB 1.1.1", XR_COMPILERVERSION()},
      {"OOHG 2.3.0", "ooHG V2.3 - 2007.11.06"},
  };
  return list;
}

const std::vector<std::string>& VVERSIONSEXCLUDE() {
  // Versions that never occur: the exclude list rejects nothing.
  static const std::vector<std::string> list = {"HB 999.999.999", "xHB 999.999.999",
                                                "HMG 999.999.999"};
  return list;
}

std::string parameter_line(const std::vector<std::string>& arguments) {
  std::string line;
  for (int i = 0; i < kMaxArguments; ++i) {
    if (i > 0) line += ' ';
    if (static_cast<size_t>(i) < arguments.size()) line += arguments[static_cast<size_t>(i)];
  }
  return XR_TRIM(line);
}

std::vector<std::string> parameter_file_lines(std::string_view content) {
  if (!content.empty() && content.back() == '\x1A') content.remove_suffix(1);
  std::vector<std::string> lines;
  while (true) {
    size_t end = content.find("\r\n");
    wrap(expand_tabs(content.substr(0, end)), lines);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 2);
  }
  return lines;
}

Parameters read_parameters(std::string_view content) {
  Parameters p;
  for (const std::string& raw : parameter_file_lines(content)) {
    const std::string line = XR_TRIM(raw);
    const std::string key = upper(XR_WORD(line, 1));
    if (key.empty()) continue;
    std::string value = XR_WORDSUBSTR(line, 2);
    if (key == "COMMAND")
      p.command = std::move(value);
    else if (key == "CONTROL")
      p.control = std::move(value);
    else if (key == "DEFAULTPATH")
      p.default_path = std::move(value);
    else if (key == "MODE")
      p.mode = std::move(value);
  }
  return p;
}

int XR_RUN(const std::vector<std::string>& arguments) {
  Frame frame("MAIN");
  const std::string line = parameter_line(arguments);
  CMODE = "NORMAL";
  CCMD.reset();
  CCONTROLFILE.reset();
  CDEFAULTPATH.reset();
  CCURRENTPATH.reset();
  FAILED = false;

  frame.at();
  if (!XR_CHECKCOMPILER(VVERSIONSBASE(), VVERSIONSEXCLUDE(), "=")) return 1;

  const std::string first = upper(XR_WORD(line, 1));
  if (first == "-VER" || first == "-VERSION") {
    os::write_file(std::string(kVersionFile), std::string(kVersion) + '\x1A');
    return 0;
  }
  if (first.substr(0, 3) != "VRX") {
    toolkit::msg_info("XR_Run 999E: Running out System");
    return 1;
  }
  const std::string name = XR_TRIM(XR_WORDDEL(line, 1));
  if (name.empty()) {
    toolkit::msg_info("XR_Run 123: Missing Parameters");
    return 1;
  }
  if (!os::exists(name)) {
    toolkit::msg_info("XR_Run 124: Paramters File not Found: " + name);
    return 1;
  }

  // An unreadable file counts as empty.
  const Parameters p = read_parameters(os::read_file(name).value_or(std::string()));
  CCMD = p.command;
  CCONTROLFILE = p.control;
  CDEFAULTPATH = p.default_path;
  if (p.mode) CMODE = *p.mode;
  // Deleted whatever it held, before anything runs: its disappearance tells
  // the caller that the runner has taken the parameters over.
  os::remove_file(name);

  // Without a command or a control file there is nothing sound to run or to
  // signal the end with; an empty CONTROL value names no file either.
  if (!CCMD) {
    toolkit::msg_info("XR_Run 125: Missing COMMAND in Parameters File");
    return 1;
  }
  if (!CCONTROLFILE || CCONTROLFILE->empty()) {
    toolkit::msg_info("XR_Run 126: Missing CONTROL in Parameters File");
    return 1;
  }

  toolkit::MainWindow window({
      .name = std::string(kMainWindow),
      .title = "",
      .row = 0,
      .col = 0,
      .width = toolkit::desktop_width(),
      .height = toolkit::desktop_height(),
      .visible = false,
      .topmost = false,
      .icon = "DOS",
      .on_start = XR_RUNINIT,
      .on_release = XR_RUNRELEASE,
  });
  frame.at(), window.activate();
  return FAILED ? 1 : 0;
}

}  // namespace xr::runner
