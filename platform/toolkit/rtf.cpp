#include "platform/toolkit/rtf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace xr::rtf {
namespace {

// Code page 1252 bytes 0x80-0x9F and their Unicode characters (0 = unused).
constexpr unsigned kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Where the text of a group goes.
enum class Dest { Text, FontTable, ColorTable, Skip };

struct State {
  Dest dest = Dest::Text;
  CharFormat chars;
  ParaFormat para;
  int uc = 1;  // fallback characters after \uN
  // Where this group's '{' stands, its first control word, and whether the
  // whole group is kept as it stands (it is not interpreted).
  std::size_t group_start = 0;
  std::size_t produced_at_start = 0;
  std::string first_word;
  bool keep = false;
};

// Destinations of the document's head: kept groups of these go back into the
// head, every other kept group stays at its place in the text.
constexpr std::string_view kHeadDestinations[] = {
    "info", "stylesheet", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl",
    "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl", "pgdsctbl", "mmathPr",
    "wgrffmtfilter", "template", "userprops", "docvar"};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  Document run() {
    doc_.paragraphs.emplace_back();
    stack_.push_back(State{});
    // A group the input ends inside is not kept: it may end inside a control
    // word or binary data, where closing it would change what it says.
    while (pos_ < in_.size()) step();
    // The last paragraph mark of a document is the control's own: a final
    // \par does not open another, empty paragraph.
    if (doc_.paragraphs.size() > 1 && ended_by_par_ && doc_.paragraphs.back().runs.empty())
      doc_.paragraphs.pop_back();
    if (doc_.fonts.empty()) doc_.fonts.push_back(Font{"Arial", "fswiss", 0});
    if (doc_.colors.empty()) doc_.colors.push_back(Color{});
    for (Paragraph& p : doc_.paragraphs)
      for (Run& r : p.runs) {
        if (r.format.font < 0 || r.format.font >= static_cast<int>(doc_.fonts.size())) r.format.font = 0;
        if (r.format.color < 0 || r.format.color >= static_cast<int>(doc_.colors.size())) r.format.color = 0;
      }
    return std::move(doc_);
  }

 private:
  State& st() { return stack_.back(); }

  void step() {
    const char c = in_[pos_];
    if (c == '{') {
      stack_.push_back(st());
      st().group_start = pos_++;
      st().produced_at_start = produced_;
      st().first_word.clear();
      st().keep = false;
      return;
    }
    if (c == '}') {
      ++pos_;
      finish_group();
      if (stack_.size() > 1) {
        if (st().keep) keep_group(in_.substr(st().group_start, pos_ - st().group_start), st().first_word);
        stack_.pop_back();
      }
      return;
    }
    if (c == '\\') {
      control();
      return;
    }
    ++pos_;
    if (c == '\r' || c == '\n') return;
    text(c);
  }

  // A group that turns out not to be interpreted is kept whole when it
  // stands in the text (not inside a table or another such group, and never
  // the document's own group).
  // Only a group ignored from its start is kept: one that already gave text
  // or formatting would give it twice when read again.
  void skip_group(const std::string& word) {
    State& s = st();
    s.dest = Dest::Skip;
    if (stack_.size() > 2 && stack_[stack_.size() - 2].dest == Dest::Text && produced_ == s.produced_at_start &&
        s.first_word == word)
      s.keep = true;
  }
  void keep_group(std::string_view group, const std::string& word) {
    for (std::string_view head : kHeadDestinations)
      if (word == head) {
        doc_.head_groups += group;
        return;
      }
    Paragraph& p = doc_.paragraphs.back();
    // The first run of a paragraph fixes its format, a kept group as text does.
    if (p.runs.empty()) p.format = stack_[stack_.size() - 2].para;
    Run run{stack_[stack_.size() - 2].chars, {}, std::string(group)};
    p.runs.push_back(std::move(run));
    ended_by_par_ = false;
    ++produced_;
  }
  // The font of a font table entry ends at its ';'; the name is collected
  // as text of the table's groups.
  void finish_group() {
    if (st().dest == Dest::FontTable && !font_name_.empty()) end_font();
  }
  void end_font() {
    std::string name = font_name_;
    while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    if (font_index_ >= 0) {
      if (static_cast<std::size_t>(font_index_) >= doc_.fonts.size() && font_index_ < 4096)
        doc_.fonts.resize(static_cast<std::size_t>(font_index_) + 1, Font{"Arial", "fswiss", 0});
      if (static_cast<std::size_t>(font_index_) < doc_.fonts.size()) {
        doc_.fonts[static_cast<std::size_t>(font_index_)] = Font{name, font_family_, font_charset_};
      }
    }
    font_name_.clear();
    font_index_ = -1;
    font_family_ = "fnil";
    font_charset_ = 0;
  }

  void text(char c) {
    switch (st().dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
        if (static_cast<unsigned char>(c) < 0x20) return;
        font_name_ += c;
        if (c == ';') end_font();
        return;
      case Dest::ColorTable:
        if (c == ';') {
          doc_.colors.push_back(color_);
          color_ = Color{};
        }
        return;
      case Dest::Text: break;
    }
    // A rich-text control holds no control characters but the tab.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return;
    Paragraph& p = doc_.paragraphs.back();
    if (p.runs.empty()) p.format = st().para;
    if (p.runs.empty() || !p.runs.back().raw.empty() || !(p.runs.back().format == st().chars))
      p.runs.push_back(Run{st().chars, {}, {}});
    p.runs.back().text += c;
    ended_by_par_ = false;
    ++produced_;
  }

  void paragraph_break() {
    if (st().dest != Dest::Text) return;
    Paragraph& p = doc_.paragraphs.back();
    if (p.runs.empty()) p.format = st().para;
    doc_.paragraphs.emplace_back();
    doc_.paragraphs.back().format = st().para;
    ended_by_par_ = true;
    ++produced_;
  }

  void control() {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!is_alpha(c)) {
      ++pos_;
      switch (c) {
        case '\\':
        case '{':
        case '}': text(c); break;
        case '~': text('\xA0'); break;
        case '_': text('-'); break;
        case '-': break;  // optional hyphen: not shown
        case '\'': {
          int v = 0, n = 0;
          while (n < 2 && pos_ < in_.size() && hex_digit(in_[pos_]) >= 0) v = v * 16 + hex_digit(in_[pos_++]), ++n;
          if (n == 2) text(static_cast<char>(v));
          break;
        }
        case '*': skip_group(std::string()); break;  // a destination a reader may ignore
        case '\r':
        case '\n': paragraph_break(); break;
        case '\t': text('\t'); break;
        default: break;
      }
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < in_.size() && is_alpha(in_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string word(in_.substr(start, pos_ - start));
    bool has_param = false;
    long param = 0;
    if (pos_ < in_.size() && (in_[pos_] == '-' || is_digit(in_[pos_]))) {
      const bool neg = in_[pos_] == '-';
      if (neg) ++pos_;
      std::size_t digits = 0;
      while (pos_ < in_.size() && is_digit(in_[pos_])) {
        if (digits++ < 10) param = param * 10 + (in_[pos_] - '0');
        ++pos_;
      }
      if (neg) param = -param;
      has_param = true;
    }
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    word_(word, has_param, param);
  }

  void word_(const std::string& w, bool has_param, long param) {
    State& s = st();
    const bool on = !has_param || param != 0;
    auto clamp = [](long v, long lo, long hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); };
    // Destinations whose text is not part of the document.
    static const char* kSkip[] = {"info", "stylesheet", "pict", "object", "header", "footer", "headerl",
                                  "headerr", "headerf", "footerl", "footerr", "footerf", "footnote",
                                  "fldinst", "listtable", "listoverridetable", "revtbl", "rsidtbl",
                                  "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
                                  "datastore", "filetbl", "pntext", "pntxta", "pntxtb", "listtext", "nonshppict",
                                  "shp", "template", "userprops", "docvar", "bkmkstart", "bkmkend", "annotation",
                                  "atnid", "atnauthor", "comment", "title", "author", "operator", "company",
                                  "keywords", "subject", "doccomm", "creatim", "revtim", "printim", "buptim",
                                  "pgdsctbl", "mmathPr", "wgrffmtfilter", "panose", "falt", "fname"};
    if (s.first_word.empty()) s.first_word = w;
    // Nothing inside an ignored destination is read, not even a table: the
    // group is kept whole, and reading its tables too would read them twice.
    if (s.dest == Dest::Skip && w != "bin") return;
    if (w == "rtf") return;
    if (w == "fonttbl") {
      s.dest = Dest::FontTable;
      return;
    }
    if (w == "colortbl") {
      s.dest = Dest::ColorTable;
      color_ = Color{};
      return;
    }
    for (const char* k : kSkip)
      if (w == k) {
        if (s.dest != Dest::Skip) skip_group(w);
        return;
      }
    if (s.dest == Dest::FontTable) {
      if (w == "f" && has_param) font_index_ = static_cast<int>(param);
      else if (w == "fcharset") font_charset_ = static_cast<int>(param);
      else if (w.size() > 1 && w[0] == 'f' && (w == "fnil" || w == "froman" || w == "fswiss" || w == "fmodern" ||
                                               w == "fscript" || w == "fdecor" || w == "ftech" || w == "fbidi"))
        font_family_ = w;
      return;
    }
    if (s.dest == Dest::ColorTable) {
      if (w == "red") color_.red = clamp(param, 0, 255);
      else if (w == "green") color_.green = clamp(param, 0, 255);
      else if (w == "blue") color_.blue = clamp(param, 0, 255);
      return;
    }
    if (w == "bin") {  // binary data: skipped whole
      const std::size_t n = has_param && param > 0 ? static_cast<std::size_t>(param) : 0;
      pos_ = n > in_.size() - pos_ ? in_.size() : pos_ + n;
      return;
    }
    if (s.dest == Dest::Skip) return;
    if (w == "par" || w == "sect" || w == "page" || w == "line" || w == "row") paragraph_break();
    else if (w == "pard") s.para = ParaFormat{};
    else if (w == "plain") s.chars = CharFormat{};
    else if (w == "b") s.chars.bold = on;
    else if (w == "i") s.chars.italic = on;
    else if (w == "ul") s.chars.underline = on;
    else if (w == "ulnone") s.chars.underline = false;
    else if (w == "strike") s.chars.strike = on;
    else if (w == "f" && has_param) s.chars.font = clamp(param, 0, 4095);
    else if (w == "fs" && has_param) s.chars.size = clamp(param, 1, 3276);
    else if (w == "cf" && has_param) s.chars.color = clamp(param, 0, 4095);
    else if (w == "ql") s.para.align = 0;
    else if (w == "qc") s.para.align = 1;
    else if (w == "qr") s.para.align = 2;
    else if (w == "qj") s.para.align = 3;
    else if (w == "li") s.para.left_indent = clamp(param, -32767, 32767);
    else if (w == "ri") s.para.right_indent = clamp(param, -32767, 32767);
    else if (w == "fi") s.para.first_indent = clamp(param, -32767, 32767);
    else if (w == "tab" || w == "cell") text('\t');
    else if (w == "emdash") text('\x97');
    else if (w == "endash") text('\x96');
    else if (w == "bullet") text('\x95');
    else if (w == "lquote") text('\x91');
    else if (w == "rquote") text('\x92');
    else if (w == "ldblquote") text('\x93');
    else if (w == "rdblquote") text('\x94');
    else if (w == "emspace" || w == "enspace" || w == "qmspace") text(' ');
    else if (w == "uc" && has_param) s.uc = clamp(param, 0, 10);
    else if (w == "u" && has_param) unicode(param);
  }

  // \uN: the character when the code page has it, and its fallback skipped;
  // otherwise the fallback stands for it.
  void unicode(long param) {
    const unsigned code = static_cast<unsigned>(param < 0 ? param + 65536 : param);
    const int b = cp1252_of(code);
    if (b < 0) return;  // the fallback text that follows is read as text
    text(static_cast<char>(b));
    for (int n = st().uc; n > 0 && pos_ < in_.size();) {
      const char c = in_[pos_];
      if (c == '{' || c == '}') break;
      if (c == '\\') {
        if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
          pos_ = std::min(in_.size(), pos_ + 4);
        } else if (pos_ + 1 < in_.size() && is_alpha(in_[pos_ + 1])) {
          break;  // a control word ends the fallback
        } else {
          pos_ = std::min(in_.size(), pos_ + 2);
        }
      } else if (c == '\r' || c == '\n') {
        ++pos_;
        continue;
      } else {
        ++pos_;
      }
      --n;
    }
  }

  static bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  Document doc_;
  std::vector<State> stack_;
  bool ended_by_par_ = false;
  std::size_t produced_ = 0;  // characters, breaks and kept groups given to the text so far
  std::string font_name_;
  int font_index_ = -1;
  std::string font_family_ = "fnil";
  int font_charset_ = 0;
  Color color_;
};

void put_escaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : text) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c >= 0x80) {
      out += "\\'";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (c >= 0x20) {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::size_t Paragraph::length() const {
  std::size_t n = 0;
  for (const Run& r : runs) n += r.text.size();
  return n;
}

unsigned unicode_of_cp1252(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : byte; }

int cp1252_of(unsigned code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == code && code != 0) return 0x80 + i;
  return -1;
}

Document read(std::string_view rtf) {
  std::size_t lead = 0;
  while (lead < rtf.size() && (rtf[lead] == ' ' || rtf[lead] == '\r' || rtf[lead] == '\n' || rtf[lead] == '\t')) ++lead;
  if (rtf.substr(lead, 5) != "{\\rtf") return from_text(rtf);
  return Reader(rtf.substr(lead)).run();
}

Document from_text(std::string_view text) {
  Document doc;
  doc.fonts.push_back(Font{"Arial", "fswiss", 0});
  doc.colors.push_back(Color{});
  doc.paragraphs.emplace_back();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      doc.paragraphs.emplace_back();
      continue;
    }
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') continue;  // as the control drops them
    Paragraph& p = doc.paragraphs.back();
    if (p.runs.empty()) p.runs.push_back(Run{});
    p.runs.back().text += c;
  }
  return doc;
}

std::string plain_text(const Document& doc) {
  std::string out;
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    if (i) out += "\r\n";
    for (const Run& r : doc.paragraphs[i].runs) out += r.text;
  }
  return out;
}

std::size_t text_length(const Document& doc) {
  std::size_t n = 0;
  for (const Paragraph& p : doc.paragraphs) n += p.length() + 2;
  return n ? n - 2 : 0;
}

namespace {

// Inserts a piece without breaks at an offset of a paragraph; answers the
// format the piece took (that of the character before the caret).
CharFormat insert_piece(Paragraph& p, std::size_t offset, const std::string& piece) {
  if (p.runs.empty()) {
    p.runs.push_back(Run{CharFormat{}, piece});
    return p.runs.back().format;
  }
  for (Run& r : p.runs) {
    if (!r.raw.empty()) continue;  // a kept group takes no text
    if (offset <= r.text.size() && (offset > 0 || &r == &p.runs.front())) {
      r.text.insert(offset, piece);
      return r.format;
    }
    offset -= r.text.size();
  }
  if (!p.runs.back().raw.empty()) p.runs.push_back(Run{p.runs.back().format, {}, {}});
  p.runs.back().text += piece;
  return p.runs.back().format;
}

// Cuts a paragraph at an offset; answers the part after it.
Paragraph split_off(Paragraph& p, std::size_t offset) {
  Paragraph tail;
  tail.format = p.format;
  std::vector<Run> head;
  for (Run& r : p.runs) {
    if (offset >= r.text.size()) {
      offset -= r.text.size();
      head.push_back(std::move(r));
    } else if (offset > 0) {
      head.push_back(Run{r.format, r.text.substr(0, offset), {}});
      tail.runs.push_back(Run{r.format, r.text.substr(offset), {}});
      offset = 0;
    } else {
      tail.runs.push_back(std::move(r));
    }
  }
  p.runs = std::move(head);
  return tail;
}

}  // namespace

void insert_text(Document& doc, std::size_t position, std::string_view text) {
  if (doc.paragraphs.empty()) doc.paragraphs.emplace_back();
  std::size_t at = position;
  std::size_t index = doc.paragraphs.size() - 1;
  std::size_t offset = doc.paragraphs.back().length();
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    const std::size_t len = doc.paragraphs[i].length();
    if (at < len + 2) {  // within the paragraph, or inside its break: its end
      index = i;
      offset = at <= len ? at : len;
      break;
    }
    at -= len + 2;
  }
  // The text's lines; control characters other than the tab are not held.
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
      lines.back() += c;
    }
  }
  const CharFormat format = insert_piece(doc.paragraphs[index], offset, lines[0]);
  if (lines.size() == 1) return;
  Paragraph tail = split_off(doc.paragraphs[index], offset + lines[0].size());
  std::vector<Paragraph> added;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    Paragraph p;
    p.format = tail.format;
    if (!lines[i].empty()) p.runs.push_back(Run{format, lines[i]});
    added.push_back(std::move(p));
  }
  if (!lines.back().empty()) tail.runs.insert(tail.runs.begin(), Run{format, lines.back()});
  added.push_back(std::move(tail));
  doc.paragraphs.insert(doc.paragraphs.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                        std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

std::string write(const Document& doc) {
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang3082{\\fonttbl";
  const std::vector<Font> fonts = doc.fonts.empty() ? std::vector<Font>{Font{"Arial", "fswiss", 0}} : doc.fonts;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    out += "{\\f" + std::to_string(i) + "\\" + fonts[i].family + "\\fcharset" + std::to_string(fonts[i].charset) + " ";
    put_escaped(out, fonts[i].name);
    out += ";}";
  }
  out += "}\r\n";
  if (doc.colors.size() > 1) {
    out += "{\\colortbl ;";
    for (std::size_t i = 1; i < doc.colors.size(); ++i)
      out += "\\red" + std::to_string(doc.colors[i].red) + "\\green" + std::to_string(doc.colors[i].green) +
             "\\blue" + std::to_string(doc.colors[i].blue) + ";";
    out += "}\r\n";
  }
  out += doc.head_groups;
  out += "\\viewkind4\\uc1";
  CharFormat cur;
  bool first_chars = true;
  ParaFormat para;
  bool first_para = true;
  bool delimit = false;  // a control word was written last
  auto para_words = [&](const ParaFormat& p) {
    out += "\\pard";
    static const char* kAlign[] = {"", "\\qc", "\\qr", "\\qj"};
    out += kAlign[p.align & 3];
    if (p.left_indent) out += "\\li" + std::to_string(p.left_indent);
    if (p.right_indent) out += "\\ri" + std::to_string(p.right_indent);
    if (p.first_indent) out += "\\fi" + std::to_string(p.first_indent);
  };
  auto char_words = [&](const CharFormat& f) {
    std::string w;
    if (first_chars || f.font != cur.font) w += "\\f" + std::to_string(f.font);
    if (first_chars || f.size != cur.size) w += "\\fs" + std::to_string(f.size);
    if (f.color != cur.color && !(first_chars && f.color == 0)) w += "\\cf" + std::to_string(f.color);
    if (f.bold != cur.bold) w += f.bold ? "\\b" : "\\b0";
    if (f.italic != cur.italic) w += f.italic ? "\\i" : "\\i0";
    if (f.underline != cur.underline) w += f.underline ? "\\ul" : "\\ulnone";
    if (f.strike != cur.strike) w += f.strike ? "\\strike" : "\\strike0";
    first_chars = false;
    cur = f;
    out += w;
    if (!w.empty()) delimit = true;
  };
  for (const Paragraph& p : doc.paragraphs) {
    if (first_para || !(p.format == para)) {
      para_words(p.format);
      para = p.format;
      delimit = true;
    }
    first_para = false;
    for (const Run& r : p.runs) {
      if (!r.raw.empty()) {
        out += r.raw;  // ends with its '}': no delimiter needed after it
        delimit = false;
        continue;
      }
      if (r.text.empty()) continue;
      char_words(r.format);
      if (delimit) out += ' ';  // ends the control word before the text
      delimit = false;
      put_escaped(out, r.text);
    }
    if (first_chars) char_words(cur);
    out += "\\par\r\n";
    delimit = false;
  }
  out += "}\r\n";
  return out;
}

}  // namespace xr::rtf
