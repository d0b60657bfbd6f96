// File names, file information, splitting, copying, deletion and search,
// callable by name from action texts.
//
// A callback argument is an action text (a text or an action value): it is
// evaluated each time the callback fires, after the values the callback
// receives have been stored, in order, as the array variable XR_CBARGS. A
// callback whose text fails to evaluate is ignored, as a code block that
// raises no error would be. Lists and stop flags passed as @name are the
// caller's variables themselves.
#include <cmath>

#include "platform/eval/eval.h"
#include "platform/os/os.h"
#include "xrlib/filecopy.h"
#include "xrlib/filenames.h"
#include "xrlib/splitfile.h"

namespace {

using xr::Value;
using xr::eval::Args;

// The action text of callback argument n, or nullopt when none was given.
std::optional<std::string> action_text(const Args& a, std::size_t n) {
  const Value& v = a(n);
  if (v.is_text() || v.is_action()) return v.as_text();
  if (!v.is_absent()) a.fail(n, "an action text expected");
  return std::nullopt;
}

void fire(const std::string& text, std::vector<Value> args) {
  xr::eval::variables().set("XR_CBARGS", Value::array(std::move(args)));
  xr::eval::evaluate(text);
}

// A by-reference argument, or a local stand-in when it was passed by value.
Value* ref_or(Args& a, std::size_t n, Value& local) {
  if (Value* r = a.ref(n)) return r;
  local = a(n);
  return &local;
}

Value number(double n) { return Value::number(n, 0); }

}  // namespace

XR_EVAL_FUNCTIONS(files) {
  using namespace xr;
  using eval::define;

  // ---- Names and information.
  define("XR_FILENAMEONLYPATH", [](Args& a) { return Value(XR_FILENAMEONLYPATH(a.text(1))); });
  define("XR_FILENAMEONLYNAME", [](Args& a) { return Value(XR_FILENAMEONLYNAME(a.text(1))); });
  define("XR_FILENAMEONLYEXT", [](Args& a) { return Value(XR_FILENAMEONLYEXT(a.text(1))); });
  define("XR_FILENAMEONLYPATHANDNAME", [](Args& a) { return Value(XR_FILENAMEONLYPATHANDNAME(a.text(1))); });
  define("XR_FILENAMEONLYNAMEANDEXT", [](Args& a) { return Value(XR_FILENAMEONLYNAMEANDEXT(a.text(1))); });
  define("XR_USLASH", [](Args& a) { return Value(XR_USLASH(a.text(1))); });
  define("XR_WSLASH", [](Args& a) { return Value(XR_WSLASH(a.text(1))); });
  define("XR_FILENAMECASE", [](Args& a) { return Value(XR_FILENAMECASE(a.text(1))); });
  define("XR_ISDIRECTORY", [](Args& a) { return Value(XR_ISDIRECTORY(a.text(1))); });
  define("MYISDIRECTORY", [](Args& a) { return Value(MYISDIRECTORY(a.text(1))); });
  define("XRAUX_GETSHORTPATHNAME", [](Args& a) {
    std::string out;
    const long len = XRAUX_GETSHORTPATHNAME(a.text(1), out);
    if (Value* r = a.ref(2)) *r = Value(out);
    return number(len);
  });
  define("XR_GETSHORTFILENAME", [](Args& a) { return Value(XR_GETSHORTFILENAME(a.text(1))); });
  define("XR_GETSHORTFULLFILENAME", [](Args& a) { return Value(XR_GETSHORTFULLFILENAME(a.text(1))); });
  define("XR_GETSHORTPATHNAME", [](Args& a) { return Value(XR_GETSHORTPATHNAME(a.text(1))); });
  define("XR_SHORTNAME", [](Args& a) { return Value(XR_SHORTNAME(a.text(1))); });
  define("XR_PATHSHORTNAME", [](Args&) { return Value(XR_PATHSHORTNAME()); });
  define("XR_FILESIZE", [](Args& a) { return number(static_cast<double>(XR_FILESIZE(a.text(1)))); });
  define("XR_FILEDATE", [](Args& a) { return XR_FILEDATE(a.text(1)); });
  define("XR_FILETIME", [](Args& a) { return XR_FILETIME(a.text(1)); });
  define("XR_FILEDATETIME", [](Args& a) { return Value(XR_FILEDATETIME(a.text(1))); });
  define("XR_FILETYPE", [](Args& a) { return Value(XR_FILETYPE(a.text(1))); });
  define("XR_FILEINUSE", [](Args& a) { return Value(XR_FILEINUSE(a.text(1))); });
  define("XR_MEMOZAP", [](Args& a) { return number(XR_MEMOZAP(a.text(1))); });
  // The end-of-file signal goes to the caller's variable ENDOF_FILE.
  define("XR_FREADLINE2", [](Args& a) {
    bool eof = false;
    const std::string line = XR_FREADLINE2(static_cast<os::FileHandle>(a.integer(1, -1)), &eof);
    if (eof) eval::variables().set("ENDOF_FILE", Value(true));
    return Value(line);
  });
  define("XR_CURDISK", [](Args&) { return Value(XR_CURDISK()); });
  define("XR_DISKSPACE", [](Args& a) { return number(static_cast<double>(XR_DISKSPACE(a.text(1)))); });
  define("XR_DIRWRITE", [](Args& a) { return Value(XR_DIRWRITE(a.text(1))); });
  define("XR_DISKOK", [](Args& a) { return Value(XR_DISKOK(a.text(1), a.text(2, "W"))); });
  define("XR_HDSERIAL", [](Args& a) { return Value(XR_HDSERIAL(a.text(1))); });
  define("HDGETSERIAL", [](Args& a) { return number(HDGETSERIAL(a.text(1))); });
  define("DISKFREE", [](Args& a) { DISKFREE(a.text(1)); });
  define("XR_NAMERANDOM", [](Args&) { return Value(XR_NAMERANDOM()); });
  define("XR_FILETMP", [](Args& a) { return Value(XR_FILETMP(a.text(1))); });
  define("XR_ISLOCALFILE", [](Args& a) { return Value(XR_ISLOCALFILE(a.text(1))); });
  define("XR_ISURL", [](Args& a) { return number(XR_ISURL(a(1), a(2), a(3))); });
  define("XR_ISISBN", [](Args& a) { return number(XR_ISISBN(a(1), a(2), a(3))); });

  // ---- Splitting.
  define("XR_SPLITFILE", [](Args& a) {
    Value local_pieces, local_stop;
    Value* pieces = ref_or(a, 3, local_pieces);
    Value* stop = ref_or(a, 4, local_stop);
    std::string message;
    SplitProgressFn progress;
    SplitPieceFn on_piece;
    if (auto text = action_text(a, 7))
      progress = [t = *text](long long total, double pct) {
        fire(t, {number(static_cast<double>(total)), Value::number(pct, 2)});
      };
    if (auto text = action_text(a, 8))
      on_piece = [t = *text](long n, const std::string& path, long long bytes, double pct) {
        fire(t, {number(n), Value(path), number(static_cast<double>(bytes)), Value::number(pct, 2)});
      };
    const long n = XR_SPLITFILE(a.opt_text(1), static_cast<long long>(a.number(2, 0)), pieces, stop,
                                static_cast<int>(a.integer(5, 0)), &message, progress, on_piece,
                                a.logical(9, false), a.opt_text(10));
    if (Value* r = a.ref(6)) *r = Value(message);
    return number(n);
  });

  // ---- Copying, deletion and search.
  define("XR_FILECOPY", [](Args& a) {
    return number(static_cast<double>(XR_FILECOPY(a.text(1), a.text(2))));
  });
  define("XR_COPYFILEMULTI", [](Args& a) { return Value(XR_COPYFILEMULTI(a.text(1), a.text(2))); });
  define("XR_COPYFILETREE", [](Args& a) { return Value(XR_COPYFILETREE(a.text(1), a.text(2))); });
  define("XR_DELETEFILEMULTI", [](Args& a) { XR_DELETEFILEMULTI(a.text(1)); });
  define("XR_DIRREMOVE", [](Args& a) { return Value(XR_DIRREMOVE(a.text(1))); });
  define("XR_DIRREMOVELOOP", [](Args& a) {
    return Value(XR_DIRREMOVELOOP(a.text(1), a.number(2, 0)));
  });
  define("XR_SEEKFILE", [](Args& a) {
    auto arg = [&](std::size_t n) { return n <= a.count() ? std::optional<Value>(a(n)) : std::nullopt; };
    Value local_results, local_stop;
    Value* results = ref_or(a, 1, local_results);
    Value* stop = a.count() >= 7 ? ref_or(a, 7, local_stop) : nullptr;
    std::optional<SeekFolderFn> on_folder;
    std::optional<SeekFileFn> on_file;
    if (a.count() >= 5) {
      on_folder = SeekFolderFn();
      if (auto text = action_text(a, 5))
        on_folder = [t = *text](const std::string& folder) { fire(t, {Value(folder)}); };
    }
    if (a.count() >= 6) {
      on_file = SeekFileFn();
      if (auto text = action_text(a, 6))
        on_file = [t = *text](const std::string& path) { fire(t, {Value(path)}); };
    }
    return number(XR_SEEKFILE(results, arg(2), arg(3), arg(4), on_folder, on_file, stop));
  });

  // ---- Plain file access for action texts, so the functions above have
  // files to work on from the command line.
  define("MEMOWRIT", [](Args& a) { return Value(os::write_file(os::native_path(a.text(1)), a.text(2))); });
  define("MEMOREAD", [](Args& a) {
    return Value(os::read_file(os::native_path(a.text(1))).value_or(std::string()));
  });
  define("MAKEDIR", [](Args& a) { return number(os::make_folder(os::native_path(a.text(1))) ? 0 : -1); });
  define("FOPEN", [](Args& a) {
    const long mode = a.integer(2, 0) & 3;
    const os::Access access = mode == 1 ? os::Access::Write : mode == 2 ? os::Access::ReadWrite : os::Access::Read;
    return number(static_cast<double>(os::open_file(os::native_path(a.text(1)), access)));
  });
  define("FCLOSE", [](Args& a) { return Value(os::close_file(static_cast<os::FileHandle>(a.integer(1, -1)))); });
}
