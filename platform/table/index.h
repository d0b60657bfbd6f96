// Inside the table engine: key expressions and the index kept in memory
// while a table has it open, read from and written to the ".NTX" layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/table/table.h"
#include "platform/table/file.h"

namespace xr::table {

struct FieldSlot {
  Field field;
  std::uint32_t offset = 0;  // within the record, after the deleted flag byte
};

// A compiled key expression: a concatenation of terms, each a field's text
// taken through a chain of text functions.
class KeyExpression {
 public:
  // kOk, or kArgument / kUnsupported with the reason in `error`.
  int compile(std::string_view text, const std::vector<FieldSlot>& fields, std::string& error);
  // The key of a record buffer (deleted flag byte first), key_length() bytes.
  std::string key_of(std::string_view record) const;
  // The key a seek value stands for; may be shorter than key_length().
  std::string seek_key(const Value& value) const;
  int key_length() const { return length_; }
  int key_decimals() const { return decimals_; }
  char key_type() const { return type_; }
  const std::string& text() const { return text_; }

 private:
  struct Step {
    enum Kind { Upper, Left, Substr } kind;
    int a = 0, b = 0;
  };
  struct Term {
    const FieldSlot* slot = nullptr;
    enum Base { Raw, Str } base = Raw;
    int str_length = 10, str_decimals = 0;
    std::vector<Step> steps;  // innermost first
    int length = 0;
  };
  std::string term_text(const Term& t, std::string_view record) const;

  std::string text_;
  std::vector<Term> terms_;
  int length_ = 0;
  int decimals_ = 0;
  char type_ = 'C';
};

// Numbers as the index stores them: zero-filled digits, and for negative
// numbers the digits mirrored behind a "," so that they sort below zero and
// the larger magnitude first.
std::string numeric_key(double value, int length, int decimals);

class Index {
 public:
  KeyExpression expression;
  std::string path;

  // Position of record r's key in keys_: (r - 1) * key length.
  bool has(std::uint32_t record) const;
  void set(std::uint32_t record, std::string key);   // insert or move
  void remove_from(std::uint32_t first_record);        // records cut off the table
  void clear() { keys_.clear(); order_.clear(); present_.clear(); dirty = true; }

  const std::vector<std::uint32_t>& order() const { return order_; }
  std::string_view key(std::uint32_t record) const;
  // Position in order() of the first key >= the given (prefix) key, and
  // whether that key starts with it.
  std::size_t lower_bound(std::string_view key, bool& match) const;
  std::size_t position_of(std::uint32_t record) const;  // order().size() when absent

  // Builds the order from keys given for records 1..n, sorting once.
  void build(std::string keys, std::uint32_t n);
  int write(std::string& error) const;   // beside the file, then renamed over it
  // Entries for records beyond `records` (the table's count) are damage.
  int read(const std::vector<FieldSlot>& fields, std::uint32_t records, std::string& error);

  bool dirty = false;

 private:
  bool less(std::uint32_t a, std::uint32_t b) const;
  std::string keys_;                 // flat, by record
  std::vector<char> present_;        // by record - 1
  std::vector<std::uint32_t> order_; // records in key order
};

}  // namespace xr::table
