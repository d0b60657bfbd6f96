// The dBASE table engine: data files (".DBF") and memo files (".DBT") in the
// published dBASE III layout, numbered work areas 1 to 255 known by aliases,
// shared / exclusive / read-only opens held with real file locks, and one
// index per table on one key expression in the published ".NTX" layout.
//
// Every operation answers a generic error code (0 = success); the text of the
// last failure stays readable until the next failure. Nothing throws.
//
// Writes keep the files whole: records are written before the record count
// that covers them, a write that fails is cut back off the file, and files
// that are rewritten as a whole (create, zap, pack, restructure, index) are
// built beside the original and renamed over it once complete and only when
// nobody else holds it open. A refusal, a failure or a killed process
// therefore leaves either the old files or the new ones, and the header's
// record count always matches the records on disk.
//
// Every count, offset and record number read from a file is checked against
// the file before it is used. Damage the engine can step round (a memo
// file's next free block beyond its end) is reported to the damage handler
// and the operation goes on; damage it cannot (an index entry for a record
// the table does not have) fails the operation with kCorruption.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

namespace xr::table {

// Generic error codes, one per kind of failure.
enum Code : int {
  kOk = 0,
  kArgument = 1,        // a bad argument (unknown field, bad structure)
  kNoAlias = 15,        // no open table under that alias
  kDuplicateAlias = 18, // the alias is in use in another area
  kCreate = 20,         // a file could not be created
  kOpen = 21,           // a file could not be opened (missing, locked by another)
  kClose = 22,          // pending writes failed at close
  kRead = 23,           // a read failed
  kWrite = 24,          // a write failed (full disk, size limit)
  kUnsupported = 30,    // a key expression or layout the engine does not handle
  kCorruption = 32,     // the file contradicts its own header
  kDataType = 33,       // a value of the wrong type for the field
  kDataWidth = 34,      // a number too wide for its field
  kNoTable = 35,        // the current area holds no table
  kNoOrder = 36,        // seek without an index
  kReadOnly = 39,       // a write to a table opened read-only
  kLock = 41,           // the shared write lock could not be taken
};

struct Field {
  std::string name;   // upper case, at most 10 characters
  char type = 'C';    // C N D L M
  int length = 0;
  int decimals = 0;
  bool operator==(const Field&) const = default;
};
using Structure = std::vector<Field>;

struct OpenOptions {
  bool new_area = true;   // false: in the current area (closing what is there)
  std::string alias;      // empty: the file name without extension
  bool shared = false;    // false: exclusive
  bool read_only = false;
};

struct Failure {
  int code = kOk;
  std::string text;  // what failed and on which file
};

// Called with the current record number every `every` records while an index
// is built; answering false stops the build (the index is then not written).
using Progress = std::function<bool(std::uint32_t record)>;

// Called at the named steps of a replacement ("written": the new files are
// complete; "between": the first of two files is renamed; "replaced"), so
// that tests can stop a process at each of them.
using Checkpoint = std::function<void(std::string_view step)>;
void set_checkpoint(Checkpoint step);

// The OEM code page of the OEM/ANSI conversions: 850 (the default) or 437.
void set_oem_code_page(int page);
int oem_code_page();
// Byte-for-byte conversion between the OEM code page and 1252. Characters
// without an equal on the other side take the nearest look-alike, else "?".
std::string oem_to_ansi(std::string_view text);
std::string ansi_to_oem(std::string_view text);

class Table;  // one open table

class Session {
 public:
  static constexpr int kAreas = 255;
  Session();
  ~Session();  // closes every area
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Work areas. select(0) selects the lowest free area.
  int select(int area);
  int select(std::string_view alias);  // kNoAlias when no area holds it
  int current_area() const { return current_; }
  int free_area() const;               // 0 when all are taken
  int area_of(std::string_view alias) const;  // 0 when none
  bool used() const;
  std::string alias() const;           // "" when the area is empty

  // Files. A name without extension gets ".DBF" (or ".NTX" for indexes);
  // "\" separates folders as "/" does.
  int create(const std::string& file, const Structure& structure);
  // The empty description table: FIELD_NAME C10, FIELD_TYPE C1, FIELD_LEN N3,
  // FIELD_DEC N3; one record per field of the table create_from builds.
  int create_description(const std::string& file);
  int create_from(const std::string& file, const std::string& description);
  int use(const std::string& file, const OpenOptions& options = {});
  int close();      // the current area
  void close_all();

  // The table of the current area.
  Structure structure() const;
  std::uint32_t record_count();
  std::uint32_t recno() const;
  bool eof() const;
  bool bof() const;
  bool deleted() const;
  bool found() const;
  int field_pos(std::string_view name) const;  // 1-based, 0 when missing
  int go_top();
  int go_bottom();
  int go_to(std::uint32_t record);
  int skip(long count = 1);
  int append_blank();
  Value get(std::string_view field);
  Value get(int field_pos);
  int put(std::string_view field, const Value& value);
  int put(int field_pos, const Value& value);
  int mark_deleted();
  int recall();
  int commit();
  int zap();
  int pack();
  // Rebuilds a table that is not open anywhere with a new structure: fields
  // are matched by name and every record (deleted flags too) is carried
  // over, values converted to the new definitions; memo texts keep their
  // blocks. A value the new field cannot hold fails the whole change and the
  // table stays as it was.
  int restructure(const std::string& file, const Structure& structure);
  // Every record of another table, fields matched by name, deleted flags kept.
  int append_from(const std::string& file);
  // Every line of a text file as one record, cut into the fields by width.
  int append_lines(const std::string& file);
  // The action for every record from the first on; stops at the first code
  // that is not 0 and answers it.
  int for_each(const std::function<int()>& action);

  // Index. Key expressions: field names, UPPER(), STR(field[,len[,dec]]),
  // DTOS(), LEFT(,n), SUBSTR(,start[,len]), joined by "+".
  int create_index(const std::string& file, const std::string& key_expression,
                   const Progress& progress = {}, std::uint32_t every = 1);
  int open_index(const std::string& file);
  int close_index();
  int seek(const Value& key, bool soft = false);

  // Hides records marked deleted from skip and go_top (off by default).
  void set_hide_deleted(bool hide) { hide_deleted_ = hide; }
  bool hide_deleted() const { return hide_deleted_; }

  const Failure& last_failure() const { return failure_; }

  // Damage that was stepped round: each report names the file and what was
  // wrong. The handler (when set) hears every report; the last one stays.
  void set_damage_handler(std::function<void(const std::string&)> handler) { damage_handler_ = std::move(handler); }
  const std::string& last_damage() const { return damage_; }
  void report_damage(std::string text);

 private:
  Table* table() const;
  int fail(int code, std::string text);
  friend class Table;

  std::vector<std::unique_ptr<Table>> areas_;  // index 0 unused
  int current_ = 1;
  bool hide_deleted_ = false;
  Failure failure_;
  std::string damage_;
  std::function<void(const std::string&)> damage_handler_;
};

// The program-wide work areas the library functions share.
Session& session();

}  // namespace xr::table
