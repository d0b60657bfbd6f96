#include "xrgui/identity.h"

#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/values.h"
#include "xrlib/words.h"

namespace xr {
namespace {

// Product name of the MiniGUI toolkit at the start of its version text.
constexpr std::string_view kMiniGui = "HB MiniGUI";
constexpr std::string_view kCheckName = "XR_CHECKCOMPILER";
constexpr std::string_view kLineEnd = "\r\n";

std::vector<std::string> split_any(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

long leading_number(std::string_view s) {
  long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 1000000000) break;  // far outside the three-digit fields anyway
  }
  return n;
}

std::string key_of(const std::vector<std::string>& parts) {
  std::string key;
  for (size_t i = 0; i < 3; ++i) {
    long n = i < parts.size() ? leading_number(parts[i]) : 0;
    key += XR_STRCERO(Value(static_cast<long long>(n)), 3);
  }
  return key;
}

std::string join_lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (std::string_view l : lines) {
    if (!first) out += kLineEnd;
    first = false;
    out += l;
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string XR_COMPILERVERSION() {
#if defined(__VERSION__)
  return std::string("XR C++20 build 1.1-1 (") + __VERSION__ + ")";
#else
  return "XR C++20 build 1.1-1";
#endif
}

std::string XR_TOOLKITVERSION() { return "ooHG V2.3 - 2007.11.06"; }

std::string XRIVERSIONKEY(std::string_view version, std::string_view separators) {
  return key_of(split_any(version, separators));
}

std::string XRIMINIGUITYPE(std::string_view text) {
  Frame frame("XR_MINIGUITYPE");
  if (text.find("Extended") != std::string_view::npos) return "E1";
  if (starts_with(text, "ooHG")) return "O1";
  if (starts_with(text, std::string(kMiniGui) + " 1")) return "M1";
  if (starts_with(text, std::string(kMiniGui) + " 2")) return "M2";
  XR_LOG(Value("Error detecting MiniGui type: " + std::string(text)), true);
  return "?";
}

std::string XR_MINIGUITYPE() { return XRIMINIGUITYPE(XR_TOOLKITVERSION()); }

bool XRICHECKCOMPILER(const std::vector<BaseVersion>& base, const std::vector<std::string>& exclude,
                      std::string_view op_arg, std::string_view compiler_text,
                      std::string_view toolkit_text) {
  Frame frame("XR_CHECKCOMPILER");
  const std::string op = op_arg.empty() ? ">" : std::string(op_arg);

  std::string compiler_base, compiler_desc, toolkit_base, toolkit_desc;
  std::string xhb_base, xhb_desc;  // kept apart; nothing compares with them
  for (const BaseVersion& entry : base) {
    const std::string word = XR_WORD(entry.identity, 1);
    const std::string product = XRPLAINUPPER(word);
    const std::string version = XR_WORD(entry.identity, 2);
    if (product == "HB") {
      compiler_base = XRIVERSIONKEY(version, ".-");
      compiler_desc = entry.description;
    } else if (product == "XHB") {
      xhb_base = XRIVERSIONKEY(version, ".");
      xhb_desc = entry.description;
    } else if (product == "HMG" || product == "EMG" || product == "OOHG") {
      toolkit_base = XRIVERSIONKEY(version, ".");
      toolkit_desc = entry.description;
    } else {
      toolkit::msg_stop("Invalid Base Version: " + word + " (" + entry.identity + ")" +
                        std::string(kLineEnd) + "Valid Versions: HB xHB HMG EMG OOHG");
      return false;
    }
  }
  if (compiler_base.empty()) compiler_base = XRIVERSIONKEY("", ".");
  if (toolkit_base.empty()) toolkit_base = XRIVERSIONKEY("", ".");

  // A two-part build number a.b counts as 0.a.b.
  std::vector<std::string> compiler_parts = split_any(XR_WORD(compiler_text, 4), ".-");
  if (compiler_parts.size() == 2) compiler_parts.insert(compiler_parts.begin(), "0");
  const std::string compiler_key = key_of(compiler_parts);

  std::vector<std::string> toolkit_parts;
  const std::string family = XRIMINIGUITYPE(toolkit_text);
  switch (family[0]) {
    case 'M':
    case 'E': {
      toolkit_parts = split_any(XR_WORD(toolkit_text, 3), ".");
      std::string build = XR_WORD(toolkit_text, family[0] == 'M' ? 5 : 6);
      std::erase(build, ')');
      toolkit_parts.push_back(build);
      break;
    }
    case 'O': {
      std::string word = XR_WORD(toolkit_text, 2);
      toolkit_parts = split_any(word.empty() ? word : word.substr(1), ".");
      toolkit_parts.push_back("0");
      break;
    }
    default:
      XR_LOG(Value("Invalid MiniGui Type in Function " + std::string(kCheckName)), true);
      return false;
  }
  const std::string toolkit_key = key_of(toolkit_parts);

  std::string_view first_line;
  if (op == ">") {
    if (compiler_key < compiler_base || toolkit_key < toolkit_base)
      first_line = "Program compiled with old version of compiler";
  } else if (op == "<") {
    if (compiler_key > compiler_base || toolkit_key > toolkit_base)
      first_line = "Program compiled with new version of compiler";
  } else if (op == "=") {
    if (compiler_key != compiler_base || toolkit_key != toolkit_base)
      first_line = "Program compiled with not tested version of compiler";
  } else {
    XR_LOG(Value("Invalid Comparator Char into function " + std::string(kCheckName)), true);
    return false;
  }
  if (!first_line.empty()) {
    toolkit::msg_stop(join_lines({first_line, compiler_text, toolkit_text, "",
                                  "This program has been tested with: ", compiler_desc,
                                  toolkit_desc}));
    return false;
  }

  for (const std::string& identity : exclude) {
    const std::string word = XR_WORD(identity, 1);
    const std::string product = XRPLAINUPPER(word);
    const std::string key = XRIVERSIONKEY(XR_WORD(identity, 2), ".");
    if (product == "HB" || product == "XHB") {
      if (key == compiler_key) {
        toolkit::msg_stop(join_lines({"Program compiled with invalid version of compiler",
                                      compiler_text, "",
                                      "I'm detected error in running time with this version",
                                      "This program has been tested ok with: ", compiler_desc,
                                      toolkit_desc}));
        return false;
      }
    } else if (product == "HMG") {
      if (key == toolkit_key) {
        toolkit::msg_stop(join_lines({"Program compiled with invalid version of MINIGUI",
                                      toolkit_text, "",
                                      "I'm detected error in running time with this version",
                                      "This program has been tested ok with: ", compiler_desc,
                                      toolkit_desc}));
        return false;
      }
    } else {
      toolkit::msg_exclamation("Invalid exclude version: " + word);
    }
  }
  return true;
}

bool XR_CHECKCOMPILER(const std::vector<BaseVersion>& base, const std::vector<std::string>& exclude,
                      std::string_view op) {
  return XRICHECKCOMPILER(base, exclude, op, XR_COMPILERVERSION(), XR_TOOLKITVERSION());
}

}  // namespace xr
