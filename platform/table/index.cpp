// Key expressions and the ".NTX" index: a B-tree of 1024-byte pages behind
// a 1024-byte header page. The engine keeps the whole index in memory while
// the table has it open (keys by record plus the records in key order) and
// writes the file in one piece, bottom-up, so the pages are always a
// balanced tree with every leaf at the same depth.
#include "platform/table/index.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <unordered_set>

namespace xr::table {
namespace {

constexpr std::size_t kPage = 1024;
constexpr int kMaxKey = 250;

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

void put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
unsigned get16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t get32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Tokens of a key expression.
struct Lexer {
  std::string_view s;
  std::size_t i = 0;
  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  bool take(char c) {
    blanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  std::string word() {
    blanks();
    std::size_t start = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    return upper(std::string(s.substr(start, i - start)));
  }
  bool number(int& out) {
    blanks();
    std::size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    if (start == i) return false;
    out = std::atoi(std::string(s.substr(start, i - start)).c_str());
    return true;
  }
  bool done() {
    blanks();
    return i >= s.size();
  }
};

double field_number(std::string_view raw) {
  std::string t(raw);
  return std::strtod(t.c_str(), nullptr);
}

std::string format_number(double v, int length, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", length, decimals, v);
  std::string s(buf);
  if (static_cast<int>(s.size()) > length) return std::string(static_cast<std::size_t>(length), '*');
  return s;
}

}  // namespace

std::string numeric_key(double value, int length, int decimals) {
  std::string s = format_number(std::fabs(value), length, decimals);
  for (char& c : s)
    if (c == ' ') c = '0';
  if (value < 0 && s.find_first_not_of("0.") != std::string::npos) {
    for (char& c : s)
      if (c >= '0' && c <= '9') c = static_cast<char>('0' + ('9' - c));
    s[0] = ',';
  }
  return s;
}

int KeyExpression::compile(std::string_view text, const std::vector<FieldSlot>& fields,
                           std::string& error) {
  text_ = upper(std::string(text));
  terms_.clear();
  Lexer lx{text_};
  auto find_field = [&](const std::string& name) -> const FieldSlot* {
    for (const FieldSlot& f : fields)
      if (f.field.name == name) return &f;
    return nullptr;
  };
  // term := NAME | NAME "->" NAME | FUNC "(" term [, n [, n]] ")"
  std::function<bool(Term&)> parse_term = [&](Term& t) -> bool {
    std::string name = lx.word();
    if (name.empty()) {
      error = "key expression: a name expected in " + text_;
      return false;
    }
    if (lx.take('-')) {
      if (!lx.take('>')) return error = "key expression: \"->\" expected in " + text_, false;
      name = lx.word();  // the alias before the arrow names this table
    }
    if (!lx.take('(')) {
      t.slot = find_field(name);
      if (!t.slot) return error = "key expression: no field " + name, false;
      if (t.slot->field.type == 'M') return error = "key expression: memo field " + name, false;
      return true;
    }
    if (name == "STR" || name == "DTOS") {
      std::string inner = lx.word();
      if (lx.take('-') && lx.take('>')) inner = lx.word();
      t.slot = find_field(inner);
      if (!t.slot) return error = "key expression: no field " + inner, false;
      if (name == "STR") {
        if (t.slot->field.type != 'N') return error = "key expression: STR of " + inner, false;
        t.base = Term::Str;
        t.str_length = t.slot->field.length;
        t.str_decimals = t.slot->field.decimals;
        if (lx.take(',')) {
          if (!lx.number(t.str_length)) return error = "key expression: length expected", false;
          t.str_decimals = 0;
          if (lx.take(',') && !lx.number(t.str_decimals))
            return error = "key expression: decimals expected", false;
        }
      } else if (t.slot->field.type != 'D') {
        return error = "key expression: DTOS of " + inner, false;
      }
    } else if (name == "UPPER" || name == "LEFT" || name == "SUBSTR") {
      if (!parse_term(t)) return false;
      Step s{name == "UPPER" ? Step::Upper : name == "LEFT" ? Step::Left : Step::Substr};
      if (s.kind != Step::Upper) {
        if (!lx.take(',') || !lx.number(s.a)) return error = "key expression: number expected", false;
        s.b = -1;
        if (s.kind == Step::Substr && lx.take(',') && !lx.number(s.b))
          return error = "key expression: number expected", false;
      }
      t.steps.push_back(s);
    } else {
      error = "key expression: function " + name + " not supported";
      return false;
    }
    if (!lx.take(')')) return error = "key expression: \")\" expected in " + text_, false;
    return true;
  };
  do {
    Term t;
    if (!parse_term(t)) return kUnsupported;
    t.length = t.base == Term::Str ? t.str_length : t.slot->field.length;
    for (const Step& s : t.steps) {
      if (s.kind == Step::Left) t.length = std::min(t.length, s.a);
      if (s.kind == Step::Substr) {
        int rest = std::max(0, t.length - std::max(s.a, 1) + 1);
        t.length = s.b < 0 ? rest : std::min(rest, s.b);
      }
    }
    terms_.push_back(std::move(t));
  } while (lx.take('+'));
  if (!lx.done()) {
    error = "key expression: unexpected text in " + text_;
    return kUnsupported;
  }
  length_ = 0;
  for (const Term& t : terms_) length_ += t.length;
  if (length_ < 1 || length_ > kMaxKey) {
    error = "key expression: key length " + std::to_string(length_);
    return kUnsupported;
  }
  type_ = 'C';
  decimals_ = 0;
  if (terms_.size() == 1 && terms_[0].steps.empty() && terms_[0].base == Term::Raw) {
    char ft = terms_[0].slot->field.type;
    if (ft == 'N') {
      type_ = 'N';
      decimals_ = terms_[0].slot->field.decimals;
    } else if (ft == 'D') {
      type_ = 'D';
    }
  }
  return kOk;
}

std::string KeyExpression::term_text(const Term& t, std::string_view record) const {
  std::string_view raw = record.substr(1 + t.slot->offset, static_cast<std::size_t>(t.slot->field.length));
  std::string s = t.base == Term::Str ? format_number(field_number(raw), t.str_length, t.str_decimals)
                                      : std::string(raw);
  for (const Step& st : t.steps) {
    if (st.kind == Step::Upper) s = upper(s);
    if (st.kind == Step::Left) s = s.substr(0, static_cast<std::size_t>(std::max(st.a, 0)));
    if (st.kind == Step::Substr) {
      std::size_t from = static_cast<std::size_t>(std::max(st.a, 1) - 1);
      s = from >= s.size() ? std::string() : s.substr(from, st.b < 0 ? std::string::npos : static_cast<std::size_t>(st.b));
    }
  }
  s.resize(static_cast<std::size_t>(t.length), ' ');
  return s;
}

std::string KeyExpression::key_of(std::string_view record) const {
  if (type_ == 'N') {
    const FieldSlot* f = terms_[0].slot;
    return numeric_key(field_number(record.substr(1 + f->offset, static_cast<std::size_t>(f->field.length))),
                       f->field.length, f->field.decimals);
  }
  std::string key;
  for (const Term& t : terms_) key += term_text(t, record);
  return key;
}

std::string KeyExpression::seek_key(const Value& value) const {
  std::string key;
  if (value.is_number()) {
    key = type_ == 'N' ? numeric_key(value.as_number(), length_, decimals_)
                       : format_number(value.as_number(), length_, decimals_);
  } else if (value.is_date()) {
    Date d = value.as_date();
    char buf[16];
    if (d.empty()) key = std::string(8, ' ');
    else {
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
      key = buf;
    }
  } else if (value.is_logical()) {
    key = value.as_logical() ? "T" : "F";
  } else {
    key = value.as_text();
  }
  if (key.size() > static_cast<std::size_t>(length_)) key.resize(static_cast<std::size_t>(length_));
  return key;
}

bool Index::has(std::uint32_t record) const {
  return record >= 1 && record <= present_.size() && present_[record - 1];
}

std::string_view Index::key(std::uint32_t record) const {
  std::size_t ks = static_cast<std::size_t>(expression.key_length());
  return std::string_view(keys_).substr((record - 1) * ks, ks);
}

bool Index::less(std::uint32_t a, std::uint32_t b) const {
  int c = key(a).compare(key(b));
  return c < 0 || (c == 0 && a < b);
}

std::size_t Index::position_of(std::uint32_t record) const {
  if (!has(record)) return order_.size();
  auto it = std::lower_bound(order_.begin(), order_.end(), record,
                             [&](std::uint32_t a, std::uint32_t b) { return less(a, b); });
  return it != order_.end() && *it == record ? static_cast<std::size_t>(it - order_.begin()) : order_.size();
}

void Index::set(std::uint32_t record, std::string k) {
  std::size_t ks = static_cast<std::size_t>(expression.key_length());
  k.resize(ks, ' ');
  if (has(record)) {
    if (key(record) == k) return;
    std::size_t at = position_of(record);
    if (at < order_.size()) order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    if (present_.size() < record) {
      present_.resize(record, 0);
      keys_.resize(record * ks, ' ');
    }
    present_[record - 1] = 1;
  }
  keys_.replace((record - 1) * ks, ks, k);
  auto it = std::upper_bound(order_.begin(), order_.end(), record,
                             [&](std::uint32_t a, std::uint32_t b) { return less(a, b); });
  order_.insert(it, record);
  dirty = true;
}

void Index::remove_from(std::uint32_t first_record) {
  if (first_record > present_.size()) return;
  std::erase_if(order_, [&](std::uint32_t r) { return r >= first_record; });
  present_.resize(first_record - 1);
  keys_.resize((first_record - 1) * static_cast<std::size_t>(expression.key_length()));
  dirty = true;
}

std::size_t Index::lower_bound(std::string_view k, bool& match) const {
  auto it = std::lower_bound(order_.begin(), order_.end(), k, [&](std::uint32_t r, std::string_view want) {
    return key(r).substr(0, want.size()) < want;
  });
  std::size_t at = static_cast<std::size_t>(it - order_.begin());
  match = at < order_.size() && key(order_[at]).substr(0, k.size()) == k;
  return at;
}

void Index::build(std::string keys, std::uint32_t n) {
  keys_ = std::move(keys);
  present_.assign(n, 1);
  order_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) order_[i] = i + 1;
  std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return less(a, b); });
  dirty = true;
}

int Index::write(std::string& error) const {
  const std::size_t ks = static_cast<std::size_t>(expression.key_length());
  const std::size_t item = ks + 8;
  unsigned max_item = static_cast<unsigned>((kPage - 2) / (item + 2) - 1);
  if (max_item % 2) --max_item;
  const std::size_t slots = max_item + 1;
  const std::size_t slot0 = 2 + 2 * slots;

  struct Item {
    std::uint32_t record;
    std::uint32_t left;
  };
  std::string file(kPage, '\0');
  auto new_page = [&](const Item* items, std::size_t count, std::uint32_t right) -> std::uint32_t {
    std::size_t at = file.size();
    file.resize(at + kPage, '\0');
    put16(file, at, static_cast<unsigned>(count));
    for (std::size_t i = 0; i < slots; ++i) put16(file, at + 2 + 2 * i, static_cast<unsigned>(slot0 + i * item));
    for (std::size_t i = 0; i <= count; ++i) {
      std::size_t p = at + slot0 + i * item;
      if (i < count) {
        put32(file, p, items[i].left);
        put32(file, p + 4, items[i].record);
        std::string_view k = key(items[i].record);
        std::memcpy(&file[p + 8], k.data(), ks);
      } else {
        put32(file, p, right);
      }
    }
    return static_cast<std::uint32_t>(at);
  };

  std::vector<Item> level(order_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) level[i] = {order_[i], 0};
  std::uint32_t tail = 0, root = 0;
  while (true) {
    const std::size_t m = level.size();
    if (m <= max_item) {
      root = new_page(level.data(), m, tail);
      break;
    }
    // p pages holding m - (p - 1) items, the p - 1 items between them go up.
    const std::size_t p = (m + 1 + max_item) / (max_item + 1);
    const std::size_t in_pages = m - (p - 1);
    std::vector<Item> up;
    up.reserve(p - 1);
    std::size_t a = 0;
    for (std::size_t k = 0; k < p; ++k) {
      std::size_t count = in_pages / p + (k < in_pages % p ? 1 : 0);
      std::size_t b = a + count;
      std::uint32_t right = b < m ? level[b].left : tail;
      std::uint32_t page = new_page(level.data() + a, count, right);
      if (b < m) up.push_back({level[b].record, page});
      else tail = page;
      a = b + 1;
    }
    level = std::move(up);
  }
  put16(file, 0, 6);
  put16(file, 2, 1);
  put32(file, 4, root);
  put32(file, 8, 0);
  put16(file, 12, static_cast<unsigned>(item));
  put16(file, 14, static_cast<unsigned>(ks));
  put16(file, 16, static_cast<unsigned>(expression.key_decimals()));
  put16(file, 18, max_item);
  put16(file, 20, max_item / 2);
  std::memcpy(&file[22], expression.text().data(), std::min<std::size_t>(expression.text().size(), 255));

  // A new file of our own beside the old one, renamed over it when complete.
  std::string temp;
  DataFile out;
  for (int n = 0;; ++n) {
    temp = path + ".new" + std::to_string(n);
    if (out.create(temp, true)) break;
    if (out.last_os_error() != EEXIST || n == 999) {
      error = "cannot create " + temp;
      return kCreate;
    }
  }
  if (!out.write_at(0, file.data(), file.size())) {
    out.close();
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    error = "cannot write " + path;
    return kWrite;
  }
  const bool synced = out.sync();
  out.close();
  std::error_code ec;
  int e = 0;
  if (!synced || !DataFile::rename_over(temp, path, e)) {
    std::filesystem::remove(temp, ec);
    error = "cannot replace " + path;
    return kWrite;
  }
  return kOk;
}

int Index::read(const std::vector<FieldSlot>& fields, std::uint32_t records, std::string& error) {
  DataFile in;
  if (!in.open(path, false, DataFile::Hold::Shared)) {
    error = "cannot open " + path;
    return kOpen;
  }
  long long size = in.size();
  if (size < static_cast<long long>(kPage)) {
    error = path + ": shorter than its header";
    return kCorruption;
  }
  std::string file(static_cast<std::size_t>(size), '\0');
  if (!in.read_at(0, file.data(), file.size())) {
    error = "cannot read " + path;
    return kRead;
  }
  std::string expr(file.data() + 22, strnlen(file.data() + 22, 256));
  int code = expression.compile(expr, fields, error);
  if (code != kOk) return code;
  const std::size_t ks = get16(file, 14);
  const std::size_t item = get16(file, 12);
  if (ks != static_cast<std::size_t>(expression.key_length()) || item != ks + 8) {
    error = path + ": key size does not match its expression";
    return kCorruption;
  }
  keys_.clear();
  present_.clear();
  order_.clear();
  std::vector<std::pair<std::uint32_t, std::string>> entries;
  std::unordered_set<std::uint32_t> seen;
  // In-order walk; every page is visited at most once and the depth is
  // bounded, so a damaged file cannot loop.
  auto page_ok = [&](std::uint32_t p) {
    return p >= kPage && p % kPage == 0 && p + kPage <= file.size() && seen.insert(p).second;
  };
  std::function<bool(std::uint32_t, int)> walk = [&](std::uint32_t page, int depth) -> bool {
    if (depth > 64 || !page_ok(page)) return false;
    unsigned count = get16(file, page);
    if (2 + 2 * (count + 1) > kPage) return false;
    for (unsigned i = 0; i <= count; ++i) {
      std::size_t off = get16(file, page + 2 + 2 * i);
      if (off + item > kPage) return false;
      std::size_t at = page + off;
      std::uint32_t child = get32(file, at);
      if (child && !walk(child, depth + 1)) return false;
      if (i < count) entries.emplace_back(get32(file, at + 4), file.substr(at + 8, ks));
    }
    return true;
  };
  if (!walk(get32(file, 4), 0)) {
    error = path + ": damaged index pages";
    return kCorruption;
  }
  for (auto& [record, k] : entries) {
    // The keys are kept by record number, so a number beyond the table
    // would size memory by a value the file made up.
    if (record == 0 || record > records || has(record)) {
      error = path + ": damaged record number " + std::to_string(record) + " (the table has " +
              std::to_string(records) + " records)";
      return kCorruption;
    }
    if (present_.size() < record) {
      present_.resize(record, 0);
      keys_.resize(record * ks, ' ');
    }
    present_[record - 1] = 1;
    keys_.replace((record - 1) * ks, ks, k);
    order_.push_back(record);
  }
  dirty = false;
  return kOk;
}

}  // namespace xr::table
