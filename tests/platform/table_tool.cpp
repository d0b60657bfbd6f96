// Test helper around the table engine, for the interoperability checks:
//   table_tool write TABLE LINES   builds TABLE from tab-separated lines
//                                  (deleted flag, NAME, QTY, BORN, OK, NOTE,
//                                  CODE; "\n" in NOTE is a line break) and the
//                                  indexes TABLE_NAME.NTX and TABLE_CODE.NTX
//   table_tool dump TABLE          prints the structure and every record
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/table/table.h"

using namespace xr;
using namespace xr::table;

namespace {

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

int fail(Session& s, const char* what) {
  std::fprintf(stderr, "table_tool: %s: %d %s\n", what, s.last_failure().code, s.last_failure().text.c_str());
  return 1;
}

int write(const std::string& table, const std::string& lines) {
  Session s;
  if (s.create(table, {{"NAME", 'C', 20, 0}, {"QTY", 'N', 10, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0},
                       {"NOTE", 'M', 10, 0}, {"CODE", 'N', 6, 0}}) != kOk)
    return fail(s, "create");
  if (s.use(table) != kOk) return fail(s, "use");
  std::ifstream in(lines, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto f = split(line, '\t');
    if (f.size() != 7) return 2;
    Date born;
    if (!f[3].empty()) born = {std::stoi(f[3].substr(0, 4)), std::stoi(f[3].substr(4, 2)), std::stoi(f[3].substr(6, 2))};
    if (s.append_blank() || s.put("NAME", Value(f[1])) || s.put("QTY", Value::number(std::stod(f[2]), 2)) ||
        s.put("BORN", Value::date(born)) || s.put("OK", Value(f[4] == "T")) ||
        s.put("NOTE", Value::long_text(unescape(f[5]))) || s.put("CODE", Value(std::stoi(f[6]))))
      return fail(s, "append");
    if (f[0] == "*" && s.mark_deleted()) return fail(s, "delete");
  }
  std::string base = table.substr(0, table.rfind('.'));
  if (s.create_index(base + "_CODE.NTX", "CODE") != kOk) return fail(s, "index");
  if (s.create_index(base + "_NAME.NTX", "NAME") != kOk) return fail(s, "index");
  return s.close() == kOk ? 0 : fail(s, "close");
}

int dump(const std::string& table) {
  Session s;
  if (s.use(table, {true, "", true, true}) != kOk) return fail(s, "use");
  for (const Field& f : s.structure())
    std::cout << "F " << f.name << ' ' << f.type << ' ' << f.length << ' ' << f.decimals << '\n';
  const Structure st = s.structure();
  for (s.go_top(); !s.eof(); s.skip()) {
    std::cout << "R " << (s.deleted() ? '*' : ' ');
    for (std::size_t i = 0; i < st.size(); ++i) {
      Value v = s.get(static_cast<int>(i + 1));
      std::cout << '|';
      if (v.is_number()) {
        char b[64];
        std::snprintf(b, sizeof b, "%.*f", v.decimals(), v.as_number());
        std::cout << b;
      } else if (v.is_date()) {
        Date d = v.as_date();
        if (!d.empty()) std::cout << d.year * 10000 + d.month * 100 + d.day;
      } else if (v.is_logical()) {
        std::cout << (v.as_logical() ? 'T' : 'F');
      } else {
        std::cout << escape(v.as_text());
      }
    }
    std::cout << '\n';
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "write") return write(a[1], a[2]);
  if (a.size() == 2 && a[0] == "dump") return dump(a[1]);
  std::fprintf(stderr, "usage: table_tool write TABLE LINES | dump TABLE\n");
  return 2;
}
