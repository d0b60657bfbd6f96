// The table engine: dBASE III data and memo files, work areas, locks.
//
// Data file: a 32-byte header (version, date of the last update, record
// count, header length, record length), one 32-byte descriptor per field, a
// 0x0D terminator, the records (a deleted-flag byte, "*" or blank, then the
// fields as text), and a 0x1A end-of-file mark. Memo file: 512-byte blocks;
// block 0 holds the number of the next free block; a memo is text ended by
// two 0x1A bytes, starting at the block whose number the record stores.
#include "platform/table/table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/os/os.h"
#include "platform/table/file.h"
#include "platform/table/index.h"

namespace xr::table {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMemoBlock = 512;
constexpr std::size_t kPendingLimit = 1 << 20;  // bytes of new records kept before a write
constexpr std::size_t kWindow = 1 << 16;        // bytes read ahead while scanning

#include "platform/table/codepages.inc"

int g_oem_page = 850;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string trim_right(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return std::string(s.substr(0, n));
}

std::string native_path(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

bool has_extension(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t dot = path.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The file a table name stands for: as given when it exists, else with the
// default extension in upper or lower case.
std::string resolve(const std::string& name, const char* ext_upper, const char* ext_lower, bool must_exist) {
  std::string path = native_path(name);
  std::error_code ec;
  if (has_extension(path)) return path;
  for (const char* ext : {ext_upper, ext_lower}) {
    if (fs::exists(path + ext, ec)) return path + ext;
  }
  (void)must_exist;
  return path + ext_upper;
}

std::string memo_path_of(const std::string& data_path) {
  std::size_t dot = data_path.find_last_of('.');
  std::size_t slash = data_path.find_last_of('/');
  std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                         ? data_path.substr(0, dot) : data_path;
  std::string ext = dot != std::string::npos ? data_path.substr(dot + 1) : "DBF";
  bool lower = !ext.empty() && ext[0] >= 'a' && ext[0] <= 'z';
  std::string up = base + ".DBT", low = base + ".dbt";
  std::error_code ec;
  if (fs::exists(lower ? low : up, ec)) return lower ? low : up;
  if (fs::exists(lower ? up : low, ec)) return lower ? up : low;
  return lower ? low : up;
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return upper(name);
}

void put16(char* b, unsigned v) {
  b[0] = static_cast<char>(v & 0xFF);
  b[1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
unsigned get16(const char* b) {
  return static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8;
}
std::uint32_t get32(const char* b) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[i]);
  return v;
}

// Today as the header stores it: years since 1900, month, day.
void stamp_date(char* b) {
  os::LocalTime t = os::local_time();
  b[0] = static_cast<char>(std::clamp(t.year - 1900, 0, 255));
  b[1] = static_cast<char>(t.month);
  b[2] = static_cast<char>(t.day);
}

bool valid_name(const std::string& name) {
  if (name.empty() || name.size() > 10) return false;
  if (!((name[0] >= 'A' && name[0] <= 'Z'))) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// A structure made fit for a header: names in upper case, fixed lengths for
// D, L and M. False with the reason when a field cannot be stored.
bool normalise(Structure& s, std::string& why) {
  if (s.empty()) return why = "a table needs at least one field", false;
  if (s.size() > 1024) return why = "too many fields", false;
  std::size_t length = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    Field& f = s[i];
    f.name = upper(trim_right(f.name));
    f.type = static_cast<char>(upper(std::string(1, f.type))[0]);
    if (!valid_name(f.name)) return why = "bad field name \"" + f.name + "\"", false;
    for (std::size_t j = 0; j < i; ++j)
      if (s[j].name == f.name) return why = "field " + f.name + " twice", false;
    switch (f.type) {
      case 'C':
        if (f.length < 1 || f.length > 254) return why = "bad length of " + f.name, false;
        f.decimals = 0;
        break;
      case 'N':
      case 'F':
        if (f.length < 1 || f.length > 20 || f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
          return why = "bad length or decimals of " + f.name, false;
        break;
      case 'D': f.length = 8, f.decimals = 0; break;
      case 'L': f.length = 1, f.decimals = 0; break;
      case 'M': f.length = 10, f.decimals = 0; break;
      default: return why = "bad type of " + f.name, false;
    }
    length += static_cast<std::size_t>(f.length);
  }
  if (length > 65535) return why = "records too long", false;
  return true;
}

std::string format_number(double v, int length, int decimals, bool& fits) {
  char buf[400];
  if (!std::isfinite(v)) {
    fits = false;
    return {};
  }
  std::snprintf(buf, sizeof buf, "%*.*f", length, decimals, v);
  std::string s(buf);
  fits = static_cast<int>(s.size()) <= length;
  return s;
}

// The bytes of a new, empty data file of a structure made fit by normalise().
std::string header_bytes(const Structure& s) {
  bool memo = false;
  std::size_t rec_len = 1;
  for (const Field& f : s) {
    memo = memo || f.type == 'M';
    rec_len += static_cast<std::size_t>(f.length);
  }
  const std::size_t header_len = 32 + 32 * s.size() + 1;
  std::string b(header_len + 1, '\0');
  b[0] = static_cast<char>(memo ? 0x83 : 0x03);
  stamp_date(&b[1]);
  put16(&b[8], static_cast<unsigned>(header_len));
  put16(&b[10], static_cast<unsigned>(rec_len));
  std::uint32_t offset = 1;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char* d = &b[32 + 32 * i];
    std::memcpy(d, s[i].name.data(), s[i].name.size());
    d[11] = s[i].type;
    put32(d + 12, offset);
    d[16] = static_cast<char>(s[i].length);
    d[17] = static_cast<char>(s[i].decimals);
    offset += static_cast<std::uint32_t>(s[i].length);
  }
  b[header_len - 1] = '\x0D';
  b[header_len] = '\x1A';
  return b;
}

bool has_memo_field(const Structure& s) {
  return std::any_of(s.begin(), s.end(), [](const Field& f) { return f.type == 'M'; });
}

// Block 0 of an empty memo file: the next free block is 1.
std::string memo_header() {
  std::string head(kMemoBlock, '\0');
  put32(&head[0], 1);
  head[16] = 0x03;
  return head;
}

// A new data file beside `path` (and, with `memo`, its memo file) that
// nothing else uses: the table's name, "~", a number, its extensions. Both
// are created (and held) here, so two writers never share one.
bool create_beside(const std::string& path, bool memo, DataFile& data, DataFile& memo_file, std::string& temp,
                   std::string& temp_memo) {
  const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = ext ? path.substr(0, dot) : path, tail = ext ? path.substr(dot) : "";
  const bool lower = tail.size() > 1 && tail[1] >= 'a' && tail[1] <= 'z';
  for (int n = 0; n < 1000; ++n) {
    temp = base + "~" + std::to_string(n) + tail;
    if (!data.create(temp, true)) {
      if (data.last_os_error() == EEXIST) continue;
      return false;
    }
    if (!memo) return true;
    temp_memo = base + "~" + std::to_string(n) + (lower ? ".dbt" : ".DBT");
    if (memo_file.create(temp_memo, true)) return true;
    const bool taken = memo_file.last_os_error() == EEXIST;
    data.close();
    std::error_code ec;
    fs::remove(temp, ec);
    if (!taken) return false;
  }
  return false;
}

void remove_quietly(const std::string& path) {
  std::error_code ec;
  if (!path.empty()) fs::remove(path, ec);
}

// Whether two names stand for one file (also through links, or in another
// case where the system ignores case).
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// Names with a table's extensions are never written as indexes.
bool is_table_file(const std::string& path) {
  const std::size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string ext = upper(path.substr(dot));
  return ext == ".DBF" || ext == ".DBT";
}

Checkpoint g_checkpoint;
void checkpoint(std::string_view step) {
  if (g_checkpoint) g_checkpoint(step);
}

// One finished file and the file it replaces; `held` is the caller's own
// exclusive handle of the target, when it has one open.
struct Move {
  std::string temp, target;
  DataFile* held = nullptr;
};

// Renames finished files over their targets, in the given order, and only
// once every target is free: a target another holder has open refuses the
// whole replacement and every target stays as it was. The temporary files
// are removed whenever they were not renamed.
int replace_files(Session& s, std::vector<Move> moves, int (Session::*fail)(int, std::string)) {
  std::vector<DataFile> locks(moves.size());
  auto drop_temps = [&](std::size_t from) {
    for (std::size_t i = from; i < moves.size(); ++i) remove_quietly(moves[i].temp);
  };
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (moves[i].held) continue;
    if (!locks[i].hold_for_replace(moves[i].target)) {
      const int e = locks[i].last_os_error();
      drop_temps(0);
      return (s.*fail)(kOpen, "cannot replace " + moves[i].target +
                                  (e == EAGAIN || e == EWOULDBLOCK ? " (in use)" : ""));
    }
  }
  checkpoint("written");
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (moves[i].held) moves[i].held->release_for_rename();
    else locks[i].release_for_rename();
    int e = 0;
    if (!DataFile::rename_over(moves[i].temp, moves[i].target, e)) {
      drop_temps(i);
      return (s.*fail)(kWrite, "cannot replace " + moves[i].target +
                                   (i ? " (" + moves[0].target + " is new already)" : ""));
    }
    if (i + 1 < moves.size()) checkpoint("between");
  }
  checkpoint("replaced");
  return kOk;
}

// Writes whole files beside their targets and renames them over.
int write_and_replace(Session& s, const std::string& path, const std::string& bytes, const std::string& memo_path,
                      const std::string& memo_bytes, bool memo_first, int (Session::*fail)(int, std::string)) {
  DataFile out, memo_out;
  std::string temp, temp_memo;
  const bool memo = !memo_path.empty();
  if (!create_beside(path, memo, out, memo_out, temp, temp_memo))
    return (s.*fail)(kCreate, "cannot create a new file beside " + path);
  const bool ok = out.write_at(0, bytes.data(), bytes.size()) && out.sync() &&
                  (!memo || (memo_out.write_at(0, memo_bytes.data(), memo_bytes.size()) && memo_out.sync()));
  out.close();
  memo_out.close();
  if (!ok) {
    remove_quietly(temp);
    remove_quietly(temp_memo);
    return (s.*fail)(kWrite, "cannot write " + temp);
  }
  std::vector<Move> moves{{temp, path}};
  if (memo) moves.insert(memo_first ? moves.begin() : moves.end(), Move{temp_memo, memo_path});
  return replace_files(s, std::move(moves), fail);
}

}  // namespace

void set_checkpoint(Checkpoint step) { g_checkpoint = std::move(step); }

// ---------------------------------------------------------------------------
// Code pages

void set_oem_code_page(int page) {
  if (page == 437 || page == 850) g_oem_page = page;
}
int oem_code_page() { return g_oem_page; }

std::string oem_to_ansi(std::string_view text) {
  const unsigned char* t = g_oem_page == 437 ? kOem437ToAnsi : kOem850ToAnsi;
  std::string out(text);
  for (char& c : out) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return out;
}

std::string ansi_to_oem(std::string_view text) {
  const unsigned char* t = g_oem_page == 437 ? kAnsiToOem437 : kAnsiToOem850;
  std::string out(text);
  for (char& c : out) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
  return out;
}

// ---------------------------------------------------------------------------
// One open table

class Table {
 public:
  explicit Table(Session& s) : s_(s) {}
  ~Table() { close(); }

  std::string path, memo_path, alias;
  std::vector<FieldSlot> fields;
  std::unique_ptr<Index> index;
  bool shared = false, read_only = false;
  bool found = false;

  int open(const std::string& file, const OpenOptions& o);
  int close();
  int commit();

  std::uint32_t count();
  std::uint32_t recno() const { return rec_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool deleted() const { return !eof_ && buf_[0] == '*'; }
  int field_pos(std::string_view name) const;

  int go_top();
  int go_bottom();
  int go_to(std::uint32_t r);
  int skip(long n);
  int append_blank();
  Value get(int pos);
  int put(int pos, const Value& v);
  int set_deleted(bool on);
  int zap();
  int pack();
  int restructure(Structure s);
  int seek(const Value& key, bool soft);
  int create_index(const std::string& file, const std::string& expr, const Progress& progress,
                   std::uint32_t every);
  int open_index(const std::string& file);
  int close_index();
  // The current record, raw (deleted flag first).
  const std::string& record() const { return buf_; }
  int put_raw(std::string_view record);  // a whole record of the same layout

  int fail(int code, std::string text) { return s_.fail(code, std::move(text)); }

 private:
  int store();                 // writes the current record where it belongs
  int start_move();            // stores, clears bof and found, counts again
  int flush_pending();         // writes buffered new records and the count
  int load(std::uint32_t r);   // reads record r into the buffer
  int read_header_count(std::uint32_t& n);
  int write_count(std::uint32_t n);
  bool touch_date() {
    char b[3];
    stamp_date(b);
    return dbf_.write_at(1, b, 3);
  }
  void set_eof();
  bool visible() const { return !(s_.hide_deleted() && buf_[0] == '*'); }
  int step(int direction);     // one record on, in index or natural order
  std::string memo_read(std::uint32_t block);
  int memo_write(std::string_view text, std::uint32_t old_block, std::uint32_t& block);
  std::uint64_t record_offset(std::uint32_t r) const {
    return header_len_ + static_cast<std::uint64_t>(r - 1) * rec_len_;
  }
  bool has_memo() const { return memo_.is_open(); }
  int reopen();                // after the files were replaced under their names

  Session& s_;
  DataFile dbf_, memo_;
  unsigned header_len_ = 0, rec_len_ = 0;
  std::uint32_t disk_count_ = 0;  // the count in the header on disk
  std::uint32_t count_ = 0;       // disk records plus buffered new ones
  std::string pending_;           // new records disk_count_+1 .. count_
  std::uint32_t rec_ = 0;
  bool eof_ = true, bof_ = true;
  std::string buf_;
  bool dirty_ = false;
  std::string window_;            // records window_first_ .. read ahead
  std::uint32_t window_first_ = 0, window_n_ = 0;
  std::size_t index_pos_ = 0;
};

int Table::open(const std::string& file, const OpenOptions& o) {
  path = resolve(file, ".DBF", ".dbf", true);
  shared = o.shared;
  read_only = o.read_only;
  if (!dbf_.open(path, !read_only, shared ? DataFile::Hold::Shared : DataFile::Hold::Exclusive))
    return fail(kOpen, "cannot open " + path + (dbf_.last_os_error() == 11 ? " (in use)" : ""));
  char head[32];
  long long size = dbf_.size();
  if (size < 33 || !dbf_.read_at(0, head, 32)) return fail(kCorruption, path + ": not a table");
  header_len_ = get16(head + 8);
  rec_len_ = get16(head + 10);
  disk_count_ = count_ = get32(head + 4);
  const unsigned char version = static_cast<unsigned char>(head[0]);
  if (header_len_ < 33 || rec_len_ < 1 || static_cast<long long>(header_len_) > size ||
      (version & 0x07) != 3)
    return fail(kCorruption, path + ": not a dBASE table");
  std::string desc(header_len_ - 32, '\0');
  if (!dbf_.read_at(32, desc.data(), desc.size())) return fail(kRead, "cannot read " + path);
  std::uint32_t offset = 0;
  bool memo_fields = false;
  for (std::size_t at = 0; at + 32 <= desc.size() && desc[at] != '\x0D'; at += 32) {
    FieldSlot f;
    f.field.name = upper(std::string(desc.data() + at, strnlen(desc.data() + at, 11)));
    f.field.type = static_cast<char>(upper(std::string(1, desc[at + 11]))[0]);
    f.field.length = static_cast<unsigned char>(desc[at + 16]);
    f.field.decimals = static_cast<unsigned char>(desc[at + 17]);
    if (f.field.type == 'C') {  // lengths above 255 borrow the decimals byte
      f.field.length += f.field.decimals * 256;
      f.field.decimals = 0;
    }
    if (f.field.type == 'M') memo_fields = true;
    f.offset = offset;
    offset += static_cast<std::uint32_t>(f.field.length);
    fields.push_back(std::move(f));
  }
  if (fields.empty() || offset + 1 != rec_len_) return fail(kCorruption, path + ": field lengths do not add up");
  // A count beyond the bytes on disk (a file cut short) reads as the records
  // that are there.
  std::uint64_t whole = (static_cast<std::uint64_t>(size) - header_len_) / rec_len_;
  if (disk_count_ > whole) disk_count_ = count_ = static_cast<std::uint32_t>(whole);
  if (memo_fields) {
    memo_path = memo_path_of(path);
    if (!memo_.open(memo_path, !read_only, shared ? DataFile::Hold::Shared : DataFile::Hold::Exclusive))
      return fail(kOpen, "cannot open " + memo_path);
  }
  alias = o.alias.empty() ? base_name(path) : upper(trim_right(o.alias));
  buf_.assign(rec_len_, ' ');
  return go_top();
}

int Table::close() {
  int code = kOk;
  if (dbf_.is_open()) {
    code = commit();
    if (index && index->dirty && !read_only) {
      std::string why;
      int c = index->write(why);
      if (c != kOk && code == kOk) code = fail(c, why);
    }
  }
  index.reset();
  dbf_.close();
  memo_.close();
  return code;
}

int Table::commit() {
  int code = store();
  if (code != kOk) return code;
  return flush_pending();
}

std::uint32_t Table::count() {
  if (shared && pending_.empty()) {
    std::uint32_t n;
    if (read_header_count(n) == kOk && n > disk_count_) disk_count_ = count_ = n;
  }
  return count_;
}

// The count another writer left in the header, as far as the file holds
// whole records for it: a count beyond them (damage, or a file cut short)
// never sizes anything.
int Table::read_header_count(std::uint32_t& n) {
  char b[4];
  const long long size = dbf_.size();
  if (size < 0 || !dbf_.read_at(4, b, 4)) return fail(kRead, "cannot read " + path);
  n = get32(b);
  const std::uint64_t whole =
      static_cast<std::uint64_t>(size) > header_len_ ? (static_cast<std::uint64_t>(size) - header_len_) / rec_len_ : 0;
  if (n > whole) n = static_cast<std::uint32_t>(whole);
  return kOk;
}

int Table::write_count(std::uint32_t n) {
  char b[7];
  stamp_date(b);
  put32(b + 3, n);
  if (!dbf_.write_at(1, b, 7)) return fail(kWrite, "cannot write the header of " + path);
  return kOk;
}

int Table::field_pos(std::string_view name) const {
  std::string n = upper(trim_right(name));
  std::size_t arrow = n.find("->");
  if (arrow != std::string::npos) n = n.substr(arrow + 2);
  while (!n.empty() && n[0] == ' ') n.erase(0, 1);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i].field.name == n) return static_cast<int>(i + 1);
  return 0;
}

void Table::set_eof() {
  eof_ = true;
  rec_ = count_ + 1;
  buf_.assign(rec_len_, ' ');
  dirty_ = false;
  if (index) index_pos_ = index->order().size();
}

int Table::load(std::uint32_t r) {
  if (r < 1 || r > count_) {
    set_eof();
    return kOk;
  }
  rec_ = r;
  eof_ = false;
  dirty_ = false;
  if (r > disk_count_) {
    buf_.assign(pending_, static_cast<std::size_t>(r - disk_count_ - 1) * rec_len_, rec_len_);
    return kOk;
  }
  if (!shared && r >= window_first_ && r < window_first_ + window_n_) {
    buf_.assign(window_, static_cast<std::size_t>(r - window_first_) * rec_len_, rec_len_);
    return kOk;
  }
  std::uint32_t n = shared ? 1 : std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kWindow / rec_len_));
  n = std::min(n, disk_count_ - r + 1);
  window_.resize(static_cast<std::size_t>(n) * rec_len_);
  long long got = dbf_.read_some(record_offset(r), window_.data(), window_.size());
  if (got < static_cast<long long>(rec_len_)) {
    window_n_ = 0;
    set_eof();
    return fail(got < 0 ? kRead : kCorruption, "cannot read record " + std::to_string(r) + " of " + path);
  }
  window_first_ = r;
  window_n_ = static_cast<std::uint32_t>(got / rec_len_);
  buf_.assign(window_, 0, rec_len_);
  return kOk;
}

int Table::store() {
  if (!dirty_ || eof_) return kOk;
  dirty_ = false;
  if (index) index->set(rec_, index->expression.key_of(buf_));
  if (rec_ > disk_count_) {
    std::size_t at = static_cast<std::size_t>(rec_ - disk_count_ - 1) * rec_len_;
    if (pending_.size() < at + rec_len_) pending_.resize(at + rec_len_);
    pending_.replace(at, rec_len_, buf_);
    return pending_.size() >= kPendingLimit || shared ? flush_pending() : kOk;
  }
  if (shared && !dbf_.lock_writers()) return fail(kLock, "cannot lock " + path);
  int code = kOk;
  if (!dbf_.write_at(record_offset(rec_), buf_.data(), rec_len_))
    code = fail(kWrite, "cannot write record " + std::to_string(rec_) + " of " + path);
  else if (!touch_date())
    code = fail(kWrite, "cannot write the header of " + path);
  if (shared) dbf_.unlock_writers();
  if (rec_ >= window_first_ && rec_ < window_first_ + window_n_)
    window_.replace(static_cast<std::size_t>(rec_ - window_first_) * rec_len_, rec_len_, buf_);
  return code;
}

int Table::flush_pending() {
  if (pending_.empty()) return kOk;
  std::uint32_t n = static_cast<std::uint32_t>(pending_.size() / rec_len_);
  if (shared) {
    if (!dbf_.lock_writers()) return fail(kLock, "cannot lock " + path);
    // Another process may have appended meanwhile: our records go after its.
    std::uint32_t on_disk;
    if (read_header_count(on_disk) == kOk && on_disk != disk_count_) {
      if (index) index->remove_from(disk_count_ + 1);
      disk_count_ = on_disk;
      if (rec_ > count_ - n) rec_ = on_disk + (rec_ - (count_ - n));
      count_ = on_disk + n;
      if (index) {
        for (std::uint32_t i = 0; i < n; ++i)
          index->set(on_disk + 1 + i, index->expression.key_of(std::string_view(pending_).substr(i * rec_len_, rec_len_)));
      }
    }
  }
  const std::uint64_t end = record_offset(disk_count_ + 1);
  pending_.push_back('\x1A');
  bool ok = dbf_.write_at(end, pending_.data(), pending_.size());
  int code = kOk;
  if (!ok) code = fail(kWrite, "cannot write new records of " + path);
  else if (write_count(disk_count_ + n) != kOk) code = kWrite;
  if (code != kOk) {
    // Cut the file back to the records the header counts.
    dbf_.truncate(end);
    dbf_.write_at(end, "\x1A", 1);
    if (index) index->remove_from(disk_count_ + 1);
    count_ = disk_count_;
    if (rec_ > count_) set_eof();
  } else {
    disk_count_ += n;
  }
  if (shared) dbf_.unlock_writers();
  pending_.clear();
  window_n_ = 0;
  return code;
}

// Every absolute move writes the pending record first and starts from the
// record count on disk, no longer at the beginning and with no seek result.
int Table::start_move() {
  const int code = store();
  if (code != kOk) return code;
  bof_ = false;
  found = false;
  count();
  return kOk;
}

int Table::go_top() {
  int code = start_move();
  if (code != kOk) return code;
  if (index) {
    index_pos_ = 0;
    code = index->order().empty() ? (set_eof(), kOk) : load(index->order()[0]);
  } else {
    code = load(1);
  }
  if (code == kOk && !eof_ && !visible()) code = step(1);
  if (eof_) bof_ = true;
  return code;
}

int Table::go_bottom() {
  int code = start_move();
  if (code != kOk) return code;
  if (index) {
    if (index->order().empty()) {
      set_eof();
      return kOk;
    }
    index_pos_ = index->order().size() - 1;
    code = load(index->order()[index_pos_]);
  } else {
    code = load(count_);
  }
  if (code == kOk && !eof_ && !visible()) code = step(-1);
  return code;
}

int Table::go_to(std::uint32_t r) {
  int code = start_move();
  if (code != kOk) return code;
  code = load(r);
  if (index && !eof_) index_pos_ = index->position_of(r);
  return code;
}

// One visible record forward (direction 1) or back (-1). Going back from the
// first record stays on it with the begin flag set; going on from the last
// reaches the end.
int Table::step(int direction) {
  std::uint32_t start = rec_;
  std::size_t start_pos = index_pos_;
  while (true) {
    std::uint32_t next = 0;
    if (index) {
      const auto& order = index->order();
      if (direction > 0) {
        if (index_pos_ + 1 >= order.size()) {
          set_eof();
          return kOk;
        }
        next = order[++index_pos_];
      } else {
        if (eof_) {
          if (order.empty()) return kOk;
          index_pos_ = order.size();
        }
        if (index_pos_ == 0) break;
        next = order[--index_pos_];
      }
    } else if (direction > 0) {
      if (rec_ >= count_) {
        set_eof();
        return kOk;
      }
      next = rec_ + 1;
    } else {
      if (eof_) rec_ = count_ + 1;
      if (rec_ <= 1) break;
      next = rec_ - 1;
    }
    int code = load(next);
    if (code != kOk) return code;
    if (visible()) return kOk;
  }
  // Before the first record: back to where the walk began (or the first).
  bof_ = true;
  index_pos_ = start_pos;
  if (start >= 1 && start <= count_) return load(start);
  return go_top();
}

int Table::skip(long n) {
  int code = store();
  if (code != kOk) return code;
  bof_ = false;
  found = false;
  if (index && !eof_ && (index_pos_ >= index->order().size() || index->order()[index_pos_] != rec_))
    index_pos_ = index->position_of(rec_);
  if (n == 0) {  // read the record again
    if (eof_) return kOk;
    return load(rec_);
  }
  for (long i = 0; i < std::labs(n); ++i) {
    if (n > 0 && eof_) break;
    code = step(n > 0 ? 1 : -1);
    if (code != kOk || bof_) return code;
  }
  return code;
}

int Table::append_blank() {
  if (read_only) return fail(kReadOnly, path + " is open read-only");
  int code = store();
  if (code != kOk) return code;
  count();
  ++count_;
  rec_ = count_;
  eof_ = bof_ = false;
  found = false;
  buf_.assign(rec_len_, ' ');
  dirty_ = true;
  code = store();  // a blank record is a record, also for the index
  if (index) index_pos_ = index->position_of(rec_);
  return code;
}

std::string Table::memo_read(std::uint32_t block) {
  std::string out;
  if (!has_memo() || block == 0) return out;
  std::uint64_t at = static_cast<std::uint64_t>(block) * kMemoBlock;
  char chunk[kMemoBlock];
  // A block that starts with FF FF 08 00 carries its length (the later
  // layout); otherwise the text runs to its end mark.
  long long got = memo_.read_some(at, chunk, sizeof chunk);
  if (got >= 8 && std::memcmp(chunk, "\xFF\xFF\x08\x00", 4) == 0) {
    std::uint32_t len = get32(chunk + 4);
    if (len < 8) return out;
    long long size = memo_.size();
    if (size < 0 || at + len > static_cast<std::uint64_t>(size)) return out;
    out.resize(len - 8);
    if (!memo_.read_at(at + 8, out.data(), out.size())) out.clear();
    return out;
  }
  while (got > 0) {
    const char* end = static_cast<const char*>(std::memchr(chunk, '\x1A', static_cast<std::size_t>(got)));
    if (end) {
      out.append(chunk, static_cast<std::size_t>(end - chunk));
      return out;
    }
    out.append(chunk, static_cast<std::size_t>(got));
    at += static_cast<std::uint64_t>(got);
    got = memo_.read_some(at, chunk, sizeof chunk);
  }
  return out;
}

// New text goes into its old blocks when it fits there, else into new blocks
// at the end; the blocks are written before the header that hands them out
// and before the record that points at them.
int Table::memo_write(std::string_view text, std::uint32_t old_block, std::uint32_t& block) {
  block = 0;
  if (text.empty()) return kOk;
  std::string data(text);
  data += "\x1A\x1A";
  std::size_t blocks = (data.size() + kMemoBlock - 1) / kMemoBlock;
  data.resize(blocks * kMemoBlock, '\0');
  long long size = memo_.size();
  if (size < 0) return fail(kRead, "cannot read " + memo_path);
  // The blocks the file has, a last block cut short counted whole.
  const std::uint64_t end_block = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(size) + kMemoBlock - 1) / kMemoBlock);
  if (old_block && old_block < end_block) {
    // Only a memo that lies inside the file is written over in place; a
    // record pointing beyond the end gets new blocks like a new memo.
    std::string old = memo_read(old_block);
    std::size_t old_blocks = (old.size() + 2 + kMemoBlock - 1) / kMemoBlock;
    if (blocks <= old_blocks && old_block + old_blocks <= end_block) {
      if (!memo_.write_at(static_cast<std::uint64_t>(old_block) * kMemoBlock, data.data(), data.size()))
        return fail(kWrite, "cannot write " + memo_path);
      block = old_block;
      return kOk;
    }
  }
  if (shared && !dbf_.lock_writers()) return fail(kLock, "cannot lock " + path);
  char head[4];
  int code = kOk;
  if (!memo_.read_at(0, head, 4) || (size = memo_.size()) < 0) {
    code = fail(kRead, "cannot read " + memo_path);
  } else {
    // New blocks go at the real end of the file. The header's next free
    // block is only a hint: behind the end (another writer's blocks) it is
    // stepped over; beyond the end it is damage, reported, and not believed
    // (a new memo there would leave a hole the size of the gap, and a count
    // near the top would wrap round onto the memos of existing records).
    const std::uint64_t end = std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(size) + kMemoBlock - 1) / kMemoBlock);
    const std::uint32_t stored = get32(head);
    if (stored > end)
      s_.report_damage(memo_path + ": the next free block " + std::to_string(stored) + " lies beyond the end of the file (" +
                       std::to_string(end) + " blocks); new memos are written at the end");
    if (end + blocks > 0xFFFFFFFFu) {
      code = fail(kWrite, memo_path + " is full");
    } else {
      const std::uint32_t next = static_cast<std::uint32_t>(end);
      char nh[4];
      put32(nh, next + static_cast<std::uint32_t>(blocks));
      if (!memo_.write_at(static_cast<std::uint64_t>(next) * kMemoBlock, data.data(), data.size()) ||
          !memo_.write_at(0, nh, 4)) {
        memo_.truncate(static_cast<std::uint64_t>(size));
        code = fail(kWrite, "cannot write " + memo_path);
      } else {
        block = next;
      }
    }
  }
  if (shared) dbf_.unlock_writers();
  return code;
}

Value Table::get(int pos) {
  if (pos < 1 || pos > static_cast<int>(fields.size())) {
    fail(kArgument, "no such field");
    return {};
  }
  const FieldSlot& f = fields[static_cast<std::size_t>(pos - 1)];
  std::string_view raw = std::string_view(buf_).substr(1 + f.offset, static_cast<std::size_t>(f.field.length));
  switch (f.field.type) {
    case 'C': return Value::text(std::string(raw));
    case 'N':
    case 'F': {
      std::string t = trim_right(raw);
      return Value::number(std::strtod(t.c_str(), nullptr), f.field.decimals);
    }
    case 'D': {
      Date d;
      if (raw.size() == 8 && std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        d.year = std::atoi(std::string(raw.substr(0, 4)).c_str());
        d.month = std::atoi(std::string(raw.substr(4, 2)).c_str());
        d.day = std::atoi(std::string(raw.substr(6, 2)).c_str());
      }
      return Value::date(d);
    }
    case 'L': return Value::logical(!raw.empty() && std::strchr("TtYy", raw[0]) != nullptr && raw[0] != '\0');
    case 'M': {
      std::string t = trim_right(raw);
      std::uint32_t block = static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 10));
      return Value::long_text(memo_read(block));
    }
  }
  return Value::text(std::string(raw));
}

int Table::put(int pos, const Value& v) {
  if (read_only) return fail(kReadOnly, path + " is open read-only");
  if (pos < 1 || pos > static_cast<int>(fields.size())) return fail(kArgument, "no such field in " + path);
  if (eof_) return fail(kArgument, "no current record in " + path);
  const FieldSlot& f = fields[static_cast<std::size_t>(pos - 1)];
  const std::size_t len = static_cast<std::size_t>(f.field.length);
  std::string out;
  switch (f.field.type) {
    case 'C':
      if (!v.is_text()) return fail(kDataType, "field " + f.field.name + " takes text");
      out = v.as_text();
      out.resize(len, ' ');
      break;
    case 'N':
    case 'F': {
      if (!v.is_number()) return fail(kDataType, "field " + f.field.name + " takes numbers");
      bool fits;
      out = format_number(v.as_number(), f.field.length, f.field.decimals, fits);
      if (!fits) return fail(kDataWidth, "number too wide for field " + f.field.name);
      break;
    }
    case 'D': {
      if (!v.is_date()) return fail(kDataType, "field " + f.field.name + " takes dates");
      Date d = v.as_date();
      if (d.empty()) {
        out.assign(8, ' ');
      } else {
        char b[32];
        std::snprintf(b, sizeof b, "%04d%02d%02d", d.year, d.month, d.day);
        out = b;
        if (out.size() != 8) return fail(kDataWidth, "date out of range for field " + f.field.name);
      }
      break;
    }
    case 'L':
      if (!v.is_logical()) return fail(kDataType, "field " + f.field.name + " takes logical values");
      out = v.as_logical() ? "T" : "F";
      break;
    case 'M': {
      if (!v.is_text()) return fail(kDataType, "field " + f.field.name + " takes text");
      std::string t = trim_right(std::string_view(buf_).substr(1 + f.offset, len));
      std::uint32_t old = static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 10));
      std::uint32_t block = 0;
      int code = memo_write(v.as_text(), old, block);
      if (code != kOk) return code;
      char b[16];
      if (block) std::snprintf(b, sizeof b, "%10u", block);
      out = block ? std::string(b) : std::string(10, ' ');
      break;
    }
  }
  // A field whose stored length differs from its type's usual one (a
  // logical of 8 bytes in another writer's file) keeps its length.
  out.resize(len, ' ');
  buf_.replace(1 + f.offset, len, out);
  dirty_ = true;
  return shared ? store() : kOk;
}

int Table::put_raw(std::string_view record) {
  if (read_only) return fail(kReadOnly, path + " is open read-only");
  if (eof_ || record.size() != rec_len_) return fail(kArgument, "no current record in " + path);
  buf_.assign(record);
  dirty_ = true;
  return shared ? store() : kOk;
}

int Table::set_deleted(bool on) {
  if (read_only) return fail(kReadOnly, path + " is open read-only");
  if (eof_) return kOk;
  buf_[0] = on ? '*' : ' ';
  dirty_ = true;
  return store();
}

// The emptied files are written beside the table and renamed over it (the
// data file first: an empty data file reads no memo).
int Table::zap() {
  if (read_only) return fail(kReadOnly, path + " is open read-only");
  if (shared) return fail(kLock, path + " must be open exclusively to be emptied");
  int code = store();
  if (code != kOk) return code;
  std::string head(header_len_, '\0');
  if (!dbf_.read_at(0, head.data(), head.size())) return fail(kRead, "cannot read " + path);
  stamp_date(&head[1]);
  put32(&head[4], 0);
  head += '\x1A';
  DataFile out, memo_out;
  std::string temp, temp_memo;
  if (!create_beside(path, has_memo(), out, memo_out, temp, temp_memo))
    return fail(kCreate, "cannot create a new file beside " + path);
  const std::string memo_head = memo_header();
  const bool ok = out.write_at(0, head.data(), head.size()) && out.sync() &&
                  (!has_memo() || (memo_out.write_at(0, memo_head.data(), memo_head.size()) && memo_out.sync()));
  out.close();
  memo_out.close();
  if (!ok) {
    remove_quietly(temp);
    remove_quietly(temp_memo);
    return fail(kWrite, "cannot write " + temp);
  }
  std::vector<Move> moves{{temp, path, &dbf_}};
  if (has_memo()) moves.push_back({temp_memo, memo_path, &memo_});
  code = replace_files(s_, std::move(moves), &Session::fail);
  const int reopened = reopen();
  if (code != kOk) return code;
  if (reopened != kOk) return reopened;
  pending_.clear();
  dirty_ = false;
  disk_count_ = count_ = 0;
  if (index) index->clear();
  return go_top();
}

// The files now under the table's names are new files: hold them as the
// old ones were held.
int Table::reopen() {
  window_n_ = 0;
  const auto hold = shared ? DataFile::Hold::Shared : DataFile::Hold::Exclusive;
  if (!dbf_.open(path, !read_only, hold)) return fail(kOpen, "cannot open " + path);
  if (!memo_path.empty() && !memo_.open(memo_path, !read_only, hold)) return fail(kOpen, "cannot open " + memo_path);
  return kOk;
}

// The kept records are written to a new file beside the table, which then
// replaces it: a failure leaves the table as it was.
int Table::pack() {
  if (read_only) return fail(kReadOnly, path + " is open read-only");
  if (shared) return fail(kLock, path + " must be open exclusively to be packed");
  int code = commit();
  if (code != kOk) return code;
  std::string head(header_len_, '\0');
  if (!dbf_.read_at(0, head.data(), head.size())) return fail(kRead, "cannot read " + path);
  DataFile out, unused;
  std::string temp, no_memo;
  if (!create_beside(path, false, out, unused, temp, no_memo))
    return fail(kCreate, "cannot create a new file beside " + path);
  std::string chunk;
  std::uint32_t kept = 0;
  std::uint64_t at = header_len_;
  bool ok = true;
  for (std::uint32_t r = 1; r <= disk_count_ && ok; ++r) {
    if ((code = load(r)) != kOk) {
      ok = false;
      break;
    }
    if (buf_[0] == '*') continue;
    chunk += buf_;
    ++kept;
    if (chunk.size() >= kWindow) {
      ok = out.write_at(at, chunk.data(), chunk.size());
      at += chunk.size();
      chunk.clear();
    }
  }
  chunk += '\x1A';
  stamp_date(&head[1]);
  put32(&head[4], kept);
  std::error_code ec;
  if (!ok || !out.write_at(at, chunk.data(), chunk.size()) || !out.write_at(0, head.data(), head.size())) {
    out.close();
    fs::remove(temp, ec);
    return code != kOk ? code : fail(kWrite, "cannot write " + temp);
  }
  const bool synced = out.sync();
  out.close();
  if (!synced) {
    fs::remove(temp, ec);
    return fail(kWrite, "cannot write " + temp);
  }
  code = replace_files(s_, {{temp, path, &dbf_}}, &Session::fail);
  const int reopened = reopen();
  if (code != kOk) return code;
  if (reopened != kOk) return reopened;
  disk_count_ = count_ = kept;
  window_n_ = 0;
  if (index) {
    std::string all;
    for (std::uint32_t r = 1; r <= kept; ++r) {
      if ((code = load(r)) != kOk) return code;
      all += index->expression.key_of(buf_);
    }
    index->build(std::move(all), kept);
  }
  return go_top();
}

// The new table is written beside the old one through a second table
// object; its memo file starts as a copy of the old one, so memo fields are
// carried over by their block numbers and the new memo file holds every
// block the old data file points at. That is why the memo file is renamed
// first: until the data file follows, the old data file reads the same
// memos from the new memo file.
int Table::restructure(Structure s) {
  if (read_only || shared) return fail(kLock, path + " must be open exclusively to change its structure");
  int code = commit();
  if (code != kOk) return code;
  std::string why;
  if (!normalise(s, why)) return fail(kArgument, path + ": " + why);
  const bool memo = has_memo_field(s);
  DataFile out, memo_out;
  std::string temp, temp_memo;
  if (!create_beside(path, memo, out, memo_out, temp, temp_memo))
    return fail(kCreate, "cannot create a new file beside " + path);
  const std::string head = header_bytes(s);
  bool ok = out.write_at(0, head.data(), head.size());
  if (memo && has_memo()) {
    std::string chunk(kWindow, '\0');
    long long got;
    for (std::uint64_t at = 0; ok && (got = memo_.read_some(at, chunk.data(), chunk.size())) > 0; at += static_cast<std::uint64_t>(got))
      ok = memo_out.write_at(at, chunk.data(), static_cast<std::size_t>(got));
  } else if (memo) {
    const std::string mh = memo_header();
    ok = ok && memo_out.write_at(0, mh.data(), mh.size());
  }
  out.close();
  memo_out.close();
  auto drop = [&](int c, std::string text) {
    remove_quietly(temp);
    remove_quietly(temp_memo);
    return fail(c, std::move(text));
  };
  if (!ok) return drop(kWrite, "cannot write " + temp);
  // Fills the new table; the answer is the failure text ("" when it worked),
  // given once the new table is closed again.
  auto fill = [&]() -> std::string {
    Session local;
    Table dst(local);
    if ((code = dst.open(temp, {})) != kOk) return local.last_failure().text;
    std::vector<int> from(dst.fields.size());
    for (std::size_t j = 0; j < dst.fields.size(); ++j) from[j] = field_pos(dst.fields[j].field.name);
    std::vector<std::size_t> convert;
    for (std::uint32_t r = 1; r <= disk_count_; ++r) {
      if ((code = load(r)) != kOk) return s_.last_failure().text;
      std::string rec(dst.rec_len_, ' ');
      rec[0] = buf_[0];
      convert.clear();
      for (std::size_t j = 0; j < dst.fields.size(); ++j) {
        if (!from[j]) continue;
        const FieldSlot& a = fields[static_cast<std::size_t>(from[j] - 1)];
        const FieldSlot& b = dst.fields[j];
        if (a.field == b.field || (a.field.type == 'M' && b.field.type == 'M'))
          rec.replace(1 + b.offset, static_cast<std::size_t>(b.field.length), buf_, 1 + a.offset,
                      static_cast<std::size_t>(a.field.length));
        else
          convert.push_back(j);
      }
      if ((code = dst.append_blank()) != kOk || (code = dst.put_raw(rec)) != kOk) return local.last_failure().text;
      for (std::size_t j : convert)
        if ((code = dst.put(static_cast<int>(j + 1), get(from[j]))) != kOk)
          return "record " + std::to_string(r) + " of " + path + ": " + local.last_failure().text;
    }
    if ((code = dst.close()) != kOk) return local.last_failure().text;
    return {};
  };
  std::string failed = fill();
  if (code != kOk) return drop(code, failed);
  std::vector<Move> moves;
  if (memo) moves.push_back({temp_memo, has_memo() ? memo_path : memo_path_of(path), has_memo() ? &memo_ : nullptr});
  moves.push_back({temp, path, &dbf_});
  code = replace_files(s_, std::move(moves), &Session::fail);
  dbf_.close();
  memo_.close();
  if (code == kOk && !memo && !memo_path.empty()) remove_quietly(memo_path);  // no memo field is left
  return code;
}

int Table::seek(const Value& key, bool soft) {
  if (!index) return fail(kNoOrder, "no index open on " + alias);
  int code = store();
  if (code != kOk) return code;
  count();
  bof_ = false;
  bool match = false;
  std::size_t at = index->lower_bound(index->expression.seek_key(key), match);
  while (at < index->order().size() && s_.hide_deleted()) {
    if ((code = load(index->order()[at])) != kOk) return code;
    if (visible()) break;
    ++at;
    bool m2;
    match = false;
    if (at < index->order().size()) {
      std::string want = index->expression.seek_key(key);
      m2 = index->key(index->order()[at]).substr(0, want.size()) == want;
      match = m2;
    }
  }
  found = match;
  if (at >= index->order().size() || (!match && !soft)) {
    set_eof();
    return kOk;
  }
  index_pos_ = at;
  return load(index->order()[at]);
}

int Table::create_index(const std::string& file, const std::string& expr, const Progress& progress,
                        std::uint32_t every) {
  int code = commit();
  if (code != kOk) return code;
  auto fresh = std::make_unique<Index>();
  fresh->path = resolve(file, ".NTX", ".ntx", false);
  if (is_table_file(fresh->path) || same_file(fresh->path, path) || same_file(fresh->path, memo_path_of(path)))
    return fail(kArgument, "an index cannot be written to " + fresh->path + ": that is a table's data or memo file");
  std::string why;
  if ((code = fresh->expression.compile(expr, fields, why)) != kOk) return fail(code, why);
  const std::size_t ks = static_cast<std::size_t>(fresh->expression.key_length());
  std::string keys;
  keys.reserve(static_cast<std::size_t>(disk_count_) * ks);
  if (every == 0) every = 1;
  for (std::uint32_t r = 1; r <= disk_count_; ++r) {
    if ((code = load(r)) != kOk) return code;
    keys += fresh->expression.key_of(buf_);
    if (progress && (r - 1) % every == 0 && !progress(r)) return fail(kArgument, "indexing stopped");
  }
  fresh->build(std::move(keys), disk_count_);
  if ((code = fresh->write(why)) != kOk) return fail(code, why);
  fresh->dirty = false;
  index = std::move(fresh);
  return go_top();
}

int Table::open_index(const std::string& file) {
  int code = commit();
  if (code != kOk) return code;
  auto in = std::make_unique<Index>();
  in->path = resolve(file, ".NTX", ".ntx", true);
  std::string why;
  if ((code = in->read(fields, count(), why)) != kOk) return fail(code, why);
  index = std::move(in);
  return go_top();
}

int Table::close_index() {
  int code = commit();
  if (code == kOk && index && index->dirty && !read_only) {
    std::string why;
    if ((code = index->write(why)) != kOk) fail(code, why);
  }
  index.reset();
  return code;
}

// ---------------------------------------------------------------------------
// Session

Session::Session() : areas_(kAreas + 1) {}
Session::~Session() { close_all(); }

Session& session() {
  static Session s;
  return s;
}

void Session::report_damage(std::string text) {
  damage_ = std::move(text);
  if (damage_handler_) damage_handler_(damage_);
}

int Session::restructure(const std::string& file, const Structure& structure) {
  Session local;
  local.set_damage_handler(damage_handler_);
  int code = local.use(file, {true, "", false, false});
  if (code == kOk) code = local.table()->restructure(structure);
  if (code != kOk) {
    Failure f = local.last_failure();
    local.close_all();
    return fail(code, f.text);
  }
  local.close_all();
  return kOk;
}

int Session::fail(int code, std::string text) {
  failure_ = {code, std::move(text)};
  return code;
}

Table* Session::table() const { return areas_[static_cast<std::size_t>(current_)].get(); }

int Session::select(int area) {
  if (area == 0) area = free_area();
  if (area < 1 || area > kAreas) return fail(kArgument, "no work area " + std::to_string(area));
  current_ = area;
  return kOk;
}

int Session::select(std::string_view alias) {
  int area = area_of(alias);
  if (area == 0) return fail(kNoAlias, "no table open as " + std::string(alias));
  current_ = area;
  return kOk;
}

int Session::area_of(std::string_view alias) const {
  std::string a = upper(trim_right(alias));
  while (!a.empty() && a[0] == ' ') a.erase(0, 1);
  if (a.empty()) return 0;
  for (int i = 1; i <= kAreas; ++i)
    if (areas_[static_cast<std::size_t>(i)] && areas_[static_cast<std::size_t>(i)]->alias == a) return i;
  return 0;
}

int Session::free_area() const {
  for (int i = 1; i <= kAreas; ++i)
    if (!areas_[static_cast<std::size_t>(i)]) return i;
  return 0;
}

bool Session::used() const { return table() != nullptr; }
std::string Session::alias() const { return table() ? table()->alias : std::string(); }

// The new files are written beside the old ones and renamed over them only
// when complete and when nobody holds the old ones open: a refused or failed
// create leaves an existing table as it was. With a memo file beside an old
// table the data file goes first (a new, empty data file reads no memo);
// without one the memo file goes first (the old data file reads none).
int Session::create(const std::string& file, const Structure& structure) {
  Structure s = structure;
  std::string why;
  const std::string path = resolve(file, ".DBF", ".dbf", false);
  if (!normalise(s, why)) return fail(kArgument, path + ": " + why);
  const bool memo = has_memo_field(s);
  std::string memo_path;
  bool old_memo = false;
  if (memo) {
    memo_path = memo_path_of(path);
    std::error_code ec;
    old_memo = fs::exists(memo_path, ec);
  }
  return write_and_replace(*this, path, header_bytes(s), memo_path, memo ? memo_header() : std::string(), !old_memo,
                           &Session::fail);
}

int Session::create_description(const std::string& file) {
  return create(file, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0},
                       {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
}

int Session::create_from(const std::string& file, const std::string& description) {
  Session local;
  int code = local.use(description, {true, "", true, true});
  if (code != kOk) return fail(code, local.last_failure().text);
  Structure s;
  for (local.go_top(); !local.eof(); local.skip(1)) {
    Field f;
    f.name = trim_right(local.get("FIELD_NAME").as_text());
    std::string t = local.get("FIELD_TYPE").as_text();
    f.type = t.empty() ? ' ' : t[0];
    f.length = static_cast<int>(local.get("FIELD_LEN").as_number());
    f.decimals = static_cast<int>(local.get("FIELD_DEC").as_number());
    s.push_back(f);
  }
  local.close_all();
  return create(file, s);
}

int Session::use(const std::string& file, const OpenOptions& options) {
  if (options.new_area) {
    int area = free_area();
    if (area == 0) return fail(kArgument, "no free work area");
    current_ = area;
  } else if (table()) {
    close();
  }
  auto t = std::make_unique<Table>(*this);
  OpenOptions o = options;
  int code = t->open(file, o);
  if (code != kOk) return code;
  int holder = area_of(t->alias);
  if (holder != 0 && holder != current_) return fail(kDuplicateAlias, "alias " + t->alias + " is in use");
  areas_[static_cast<std::size_t>(current_)] = std::move(t);
  return kOk;
}

int Session::close() {
  auto& slot = areas_[static_cast<std::size_t>(current_)];
  if (!slot) return kOk;
  int code = slot->close();
  slot.reset();
  return code;
}

void Session::close_all() {
  for (auto& slot : areas_)
    if (slot) {
      slot->close();
      slot.reset();
    }
}

#define NEED_TABLE(result)                                                 \
  Table* t = table();                                                      \
  if (!t) {                                                                \
    fail(kNoTable, "work area " + std::to_string(current_) + " is empty"); \
    return result;                                                         \
  }

Structure Session::structure() const {
  Structure s;
  if (Table* t = table())
    for (const FieldSlot& f : t->fields) s.push_back(f.field);
  return s;
}

std::uint32_t Session::record_count() {
  NEED_TABLE(0)
  return t->count();
}
std::uint32_t Session::recno() const { return table() ? table()->recno() : 0; }
bool Session::eof() const { return table() ? table()->eof() : true; }
bool Session::bof() const { return table() ? table()->bof() : true; }
bool Session::deleted() const { return table() ? table()->deleted() : false; }
bool Session::found() const { return table() ? table()->found : false; }
int Session::field_pos(std::string_view name) const { return table() ? table()->field_pos(name) : 0; }

int Session::go_top() {
  NEED_TABLE(kNoTable)
  return t->go_top();
}
int Session::go_bottom() {
  NEED_TABLE(kNoTable)
  return t->go_bottom();
}
int Session::go_to(std::uint32_t record) {
  NEED_TABLE(kNoTable)
  return t->go_to(record);
}
int Session::skip(long count) {
  NEED_TABLE(kNoTable)
  return t->skip(count);
}
int Session::append_blank() {
  NEED_TABLE(kNoTable)
  return t->append_blank();
}
Value Session::get(std::string_view field) {
  NEED_TABLE(Value())
  int pos = t->field_pos(field);
  if (pos == 0) {
    fail(kArgument, "no field " + std::string(field) + " in " + t->alias);
    return {};
  }
  return t->get(pos);
}
Value Session::get(int field_pos) {
  NEED_TABLE(Value())
  return t->get(field_pos);
}
int Session::put(std::string_view field, const Value& value) {
  NEED_TABLE(kNoTable)
  int pos = t->field_pos(field);
  if (pos == 0) return fail(kArgument, "no field " + std::string(field) + " in " + t->alias);
  return t->put(pos, value);
}
int Session::put(int field_pos, const Value& value) {
  NEED_TABLE(kNoTable)
  return t->put(field_pos, value);
}
int Session::mark_deleted() {
  NEED_TABLE(kNoTable)
  return t->set_deleted(true);
}
int Session::recall() {
  NEED_TABLE(kNoTable)
  return t->set_deleted(false);
}
int Session::commit() {
  NEED_TABLE(kNoTable)
  return t->commit();
}
int Session::zap() {
  NEED_TABLE(kNoTable)
  return t->zap();
}
int Session::pack() {
  NEED_TABLE(kNoTable)
  return t->pack();
}
int Session::seek(const Value& key, bool soft) {
  NEED_TABLE(kNoTable)
  return t->seek(key, soft);
}
int Session::create_index(const std::string& file, const std::string& key_expression,
                          const Progress& progress, std::uint32_t every) {
  NEED_TABLE(kNoTable)
  return t->create_index(file, key_expression, progress, every);
}
int Session::open_index(const std::string& file) {
  NEED_TABLE(kNoTable)
  return t->open_index(file);
}
int Session::close_index() {
  NEED_TABLE(kNoTable)
  return t->close_index();
}

int Session::for_each(const std::function<int()>& action) {
  NEED_TABLE(kNoTable)
  int code = t->go_top();
  while (code == kOk && !t->eof()) {
    code = action();
    if (code != kOk) break;
    code = t->skip(1);
  }
  return code;
}

int Session::append_from(const std::string& file) {
  NEED_TABLE(kNoTable)
  Session source;
  int code = source.use(file, {true, "", true, true});
  if (code != kOk) return fail(code, source.last_failure().text);
  Table* from = source.table();
  // Field pairs by name; the same layout copies raw bytes, anything else
  // goes through the values (and may be refused by the target's types).
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < from->fields.size(); ++i) {
    int to = t->field_pos(from->fields[i].field.name);
    if (to) pairs.emplace_back(static_cast<int>(i + 1), to);
  }
  for (code = from->go_top(); code == kOk && !from->eof(); code = from->skip(1)) {
    if (hide_deleted_ && from->deleted()) continue;
    if ((code = t->append_blank()) != kOk) break;
    for (auto [a, b] : pairs) {
      const Field& fa = from->fields[static_cast<std::size_t>(a - 1)].field;
      const Field& fb = t->fields[static_cast<std::size_t>(b - 1)].field;
      Value v = from->get(a);
      if (fa.type == 'C' && fb.type == 'C') v = Value::text(trim_right(v.as_text()));
      if ((code = t->put(b, v)) != kOk) break;
      (void)fb;
    }
    if (code != kOk) break;
    if (from->deleted() && (code = t->set_deleted(true)) != kOk) break;
  }
  if (code != kOk) return code;
  return t->commit();
}

int Session::append_lines(const std::string& file) {
  NEED_TABLE(kNoTable)
  std::optional<std::string> text = os::read_file(native_path(file));
  if (!text) return fail(kOpen, "cannot open " + file);
  std::string_view rest(*text);
  if (!rest.empty() && rest.back() == '\x1A') rest.remove_suffix(1);
  int code = kOk;
  while (!rest.empty() && code == kOk) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if ((code = t->append_blank()) != kOk) break;
    std::size_t at = 0;
    for (std::size_t i = 0; i < t->fields.size() && code == kOk; ++i) {
      const Field& f = t->fields[i].field;
      std::string piece(at < line.size() ? line.substr(at, static_cast<std::size_t>(f.length)) : std::string_view());
      at += static_cast<std::size_t>(f.length);
      if (f.type == 'C') code = t->put(static_cast<int>(i + 1), Value::text(piece));
      else if ((f.type == 'N' || f.type == 'F') && !trim_right(piece).empty())
        code = t->put(static_cast<int>(i + 1), Value::number(std::strtod(piece.c_str(), nullptr), f.decimals));
    }
  }
  if (code != kOk) return code;
  return t->commit();
}

}  // namespace xr::table
