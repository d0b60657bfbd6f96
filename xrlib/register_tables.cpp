// Table helpers and the table engine's own operations, callable by name from
// action texts, so tables can be made, filled and read from the command line.
#include "platform/eval/eval.h"
#include "platform/table/table.h"
#include "xrlib/tables.h"

namespace {

using xr::Value;
using xr::eval::Args;
namespace tb = xr::table;

Value count(double n) { return Value::number(n); }

// An engine failure is a run error carrying the engine's text and code.
void check(const Args& a, int code) {
  if (code != tb::kOk)
    throw xr::eval::Error(a.function() + ": " + tb::session().last_failure().text + " (code " +
                          std::to_string(code) + ")");
}

int field_arg(const Args& a, std::size_t n) {
  if (a(n).is_number()) return static_cast<int>(a(n).as_number());
  int pos = tb::session().field_pos(a.text(n));
  if (pos == 0) a.fail(n, "no such field");
  return pos;
}

}  // namespace

XR_EVAL_FUNCTIONS(tables) {
  using namespace xr;
  using eval::define;
  define("XR_DBUSEAREA", [](Args& a) { return Value(XR_DBUSEAREA(a(1), a(2), a(3), a(4), a(5), a(6))); });
  define("XR_DBSKIP", [](Args& a) { return Value(XR_DBSKIP(a(1))); });
  define("XR_DBCLOSE", [](Args& a) { XR_DBCLOSE(a(1)); });
  define("XR_DBCLOSEAREA", [](Args& a) { XR_DBCLOSEAREA(a(1)); });
  define("XR_GETAREAFREE", [](Args&) { return count(XR_GETAREAFREE()); });
  define("XR_ISDBF", [](Args& a) { return count(XR_ISDBF(a.text(1))); });
  define("XR_OKDBF", [](Args& a) { return count(XR_OKDBF(a.text(1))); });
  define("XR_DB_CMP", [](Args& a) { return count(XR_DB_CMP(a(1), a(2), a(3), a(4), a(5), a(6))); });
  define("XR_DB_CODEPAGE", [](Args& a) { return Value(XR_DB_CODEPAGE(a(1), a(2))); });
  define("XR_DB_SUBSTR",
         [](Args& a) { return Value(XR_DB_SUBSTR(a.text(1), a.integer(2, 1), a.integer(3))); });

  // The engine's operations under their usual names.
  define("DBCREATE", [](Args& a) {
    tb::Structure s;
    for (const Value& f : a(2).items()) {
      const auto& p = f.items();
      if (p.size() < 3) a.fail(2, "{name, type, length, decimals} expected");
      s.push_back({p[0].as_text(), p[1].as_text().empty() ? ' ' : p[1].as_text()[0],
                   static_cast<int>(p[2].as_number()), p.size() > 3 ? static_cast<int>(p[3].as_number()) : 0});
    }
    check(a, tb::session().create(a.text(1), s));
  });
  define("DBUSEAREA", [](Args& a) {
    check(a, tb::session().use(a.text(3), {a.logical(1), a.text(4), a.logical(5), a.logical(6)}));
  });
  define("DBSTRUCT", [](Args&) {
    std::vector<Value> out;
    for (const tb::Field& f : tb::session().structure())
      out.push_back(Value::array({Value(f.name), Value(std::string(1, f.type)), count(f.length), count(f.decimals)}));
    return Value::array(out);
  });
  define("DBAPPEND", [](Args& a) { check(a, tb::session().append_blank()); });
  define("DBGOTOP", [](Args& a) { check(a, tb::session().go_top()); });
  define("DBGOBOTTOM", [](Args& a) { check(a, tb::session().go_bottom()); });
  define("DBGOTO", [](Args& a) { check(a, tb::session().go_to(static_cast<std::uint32_t>(a.integer(1)))); });
  define("DBSKIP", [](Args& a) { check(a, tb::session().skip(a.integer(1, 1))); });
  define("DBDELETE", [](Args& a) { check(a, tb::session().mark_deleted()); });
  define("DBRECALL", [](Args& a) { check(a, tb::session().recall()); });
  define("DBCOMMIT", [](Args& a) { check(a, tb::session().commit()); });
  define("DBCLOSEAREA", [](Args& a) { check(a, tb::session().close()); });
  define("DBCLOSEALL", [](Args&) { tb::session().close_all(); });
  define("DBSELECTAREA", [](Args& a) {
    check(a, a(1).is_number() ? tb::session().select(static_cast<int>(a.integer(1))) : tb::session().select(a.text(1)));
  });
  define("DBCREATEINDEX", [](Args& a) { check(a, tb::session().create_index(a.text(1), a.text(2))); });
  define("DBSETINDEX", [](Args& a) { check(a, tb::session().open_index(a.text(1))); });
  define("DBSEEK", [](Args& a) {
    check(a, tb::session().seek(a(1), a.logical(2)));
    return Value(tb::session().found());
  });
  define("DBZAP", [](Args& a) { check(a, tb::session().zap()); });
  define("DBPACK", [](Args& a) { check(a, tb::session().pack()); });
  define("FIELDPOS", [](Args& a) { return count(tb::session().field_pos(a.text(1))); });
  define("FIELDGET", [](Args& a) {
    Value v = tb::session().get(field_arg(a, 1));
    if (v.is_absent()) check(a, tb::session().last_failure().code);
    return v;
  });
  define("FIELDPUT", [](Args& a) {
    check(a, tb::session().put(field_arg(a, 1), a(2)));
    return a(2);
  });
  define("RECCOUNT", [](Args&) { return count(tb::session().record_count()); });
  define("RECNO", [](Args&) { return count(tb::session().recno()); });
  define("EOF", [](Args&) { return Value(tb::session().eof()); });
  define("BOF", [](Args&) { return Value(tb::session().bof()); });
  define("DELETED", [](Args&) { return Value(tb::session().deleted()); });
  define("FOUND", [](Args&) { return Value(tb::session().found()); });
  define("ALIAS", [](Args&) { return Value(tb::session().alias()); });
  define("SELECT", [](Args& a) {
    return count(a.given(1) ? tb::session().area_of(a.text(1)) : tb::session().current_area());
  });
  define("USED", [](Args&) { return Value(tb::session().used()); });
  define("SET_DELETED", [](Args& a) { tb::session().set_hide_deleted(a.logical(1)); });
}
