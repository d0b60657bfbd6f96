#include "xrlib/splitfile.h"

#include <vector>

#include "platform/os/os.h"
#include "xrlib/filenames.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {
namespace {

constexpr size_t kBlock = 32767;
constexpr const char* kCrLf = "\r\n";

struct Texts {
  const char* stop;
  const char* too_small_1;
  const char* too_small_2;
  const char* no_args;
  const char* batch;
  const char* no_access_1;
  const char* no_access_2;
  const char* not_found_1;
  const char* not_found_2;
  const char* piece;
};

constexpr Texts kSpanish = {
    "STOP de usuario",
    "ERROR !!!: Archivo de entrada (",
    "es menor que la longitud de salida (",
    "ERROR !!!: Funcion llamada sin parametros",
    "ERROR en creacion de Archivo para rearmar el file: ",
    "ERROR !!!: archivo de entrada '",
    "' no puede ser accedido",
    "ERROR !!!: archivo de entrada '",
    "' no existe o no puede ser accedido",
    "ERROR en creacion de Archivo de Salida: ",
};

constexpr Texts kEnglish = {
    "User STOP",
    "ERROR !!!: Input file (",
    "less what lenght of out (",
    "ERROR !!!: Function without Parameters",
    "ERROR in create Bat file for build the original file: ",
    "ERROR !!!: Input file '",
    "' not be acceded",
    "ERROR !!!: Input file '",
    "' not found or not be acceded",
    "ERROR in create output file: ",
};

std::string name_only(std::string_view path) {
  for (size_t i = path.size(); i-- > 0;)
    if (XRFISSEP(path[i])) return std::string(path.substr(i + 1));
  return std::string(path);
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string join_command(const std::vector<std::string>& names, std::string_view target) {
  std::string line = "COPY /B ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) line += '+';
    line += quoted(names[i]);
  }
  return line + " " + quoted(target);
}

bool is_stopped(const Value* stop) { return stop && stop->is_logical() && stop->as_logical(); }

}  // namespace

std::string XRSPLITBROWSERNAME(std::string_view name) {
  std::string out(name);
  const size_t dot = out.find('.');
  out.insert(dot == std::string::npos ? out.size() : dot, "[1]");
  return out;
}

std::string XRSPLITBATCH(const std::vector<std::string>& names, std::string_view target) {
  std::vector<std::string> browser, zip;
  for (const std::string& n : names) browser.push_back(XRSPLITBROWSERNAME(n));
  zip = browser;
  if (!zip.empty()) zip.front() += ".ZIP";
  const std::string first = names.empty() ? std::string() : names.front();
  const std::string first_browser = browser.empty() ? std::string() : browser.front();
  const std::vector<std::string> lines = {
      "@ECHO OFF",
      "if exist " + quoted(first) + " GOTO Normal",
      "if exist " + quoted(first_browser) + " GOTO Explorer",
      "if exist " + quoted(first_browser + ".ZIP") + " GOTO ZipExplorer",
      "GOTO ERROR",
      ":Normal",
      join_command(names, target),
      "GOTO END",
      ":Explorer",
      join_command(browser, target),
      "GOTO END",
      ":ZipExplorer",
      join_command(zip, target),
      "GOTO END",
      ":ERROR",
      "ECHO ERROR, files for rebuild not found in directory",
      "Pause",
      ":END",
  };
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += kCrLf;
    text += lines[i];
  }
  return text;
}

long XR_SPLITFILE(std::optional<std::string> input, long long piece_size, Value* pieces, Value* stop,
                  int language, std::string* message_out, SplitProgressFn progress,
                  SplitPieceFn on_piece, bool equal_pieces, std::optional<std::string> target) {
  std::string local_message;
  std::string& message = message_out ? *message_out : local_message;
  if (stop && !stop->is_logical()) *stop = Value(false);
  message = "ok";
  if (language != 0 && language != 1) {
    message = "Idioma Invalido - Bad Language";
    return -30;
  }
  const Texts& tx = language == 1 ? kEnglish : kSpanish;
  if (!input) {
    message = tx.no_args;
    return -4;
  }
  const std::string& in_path = *input;
  if (!XRFILEEXISTS(in_path)) {
    message = tx.not_found_1 + in_path + tx.not_found_2;
    return -16;
  }
  const os::FileHandle in = os::open_file(os::native_path(in_path), os::Access::Read);
  if (in < 0) {
    message = tx.no_access_1 + in_path + tx.no_access_2;
    return -8;
  }

  const long long S = os::seek_file(in, 0, os::Whence::End);
  os::seek_file(in, 0, os::Whence::Start);
  long long P = piece_size == 0 ? kDisketteBytes : piece_size;
  if (P > S) {
    os::close_file(in);
    message = tx.too_small_1 + std::to_string(S) + " bytes) " + kCrLf + tx.too_small_2 +
              std::to_string(P) + " bytes)";
    return -2;
  }
  long long N = 0, L = 0;
  // A piece size below zero cannot cut the file; it fails the check below
  // instead of running the copy with negative counts.
  if (P > 0) {
    N = S / P + (S % P != 0 ? 1 : 0);
    L = S % P != 0 ? S - P * (N - 1) : P;
    if (equal_pieces) {
      P = (S + N - 1) / N;
      L = S % P != 0 ? S - P * (N - 1) : P;
    }
  }
  if (P <= 0 || N < 1 || P * (N - 1) + L != S) {
    os::close_file(in);
    message = "Error en calculo de longitud de salida, Ver Log";
    XR_LOG(Value::array({"Homogeneo         : " + XR_TODOSTR(Value(equal_pieces)),
                         "Longitud de entrad: " + XR_TODOSTR(Value(S)),
                         "Longitud de salida: " + XR_TODOSTR(Value(P)),
                         "cant arch         : " + XR_TODOSTR(Value(N)),
                         "Longitud last     : " + XR_TODOSTR(Value(L))}),
           false);
    return -100;
  }

  std::vector<char> buffer(kBlock);
  std::vector<std::string> names;
  const std::string in_name = name_only(in_path);
  long piece = 0;
  long long total = 0, in_piece = 0;
  bool new_piece_due = true;
  os::FileHandle out = -1;
  std::string piece_path;
  auto fail_piece = [&]() {
    if (out >= 0) os::close_file(out);
    os::close_file(in);
    message = tx.piece + piece_path;
    return -20L;
  };
  while (true) {
    const long long got = os::read_bytes(in, buffer.data(), buffer.size());
    if (got <= 0) {
      // The file ended before its size was reached (it shrank while it was
      // cut) or cannot be read on: the pieces cannot make up the file.
      if (out >= 0) os::close_file(out);
      os::close_file(in);
      message = tx.no_access_1 + in_path + tx.no_access_2;
      return -8;
    }
    if (new_piece_due) {
      ++piece;
      const std::string suffix = "." + std::to_string(piece) + "-" + std::to_string(N) + ".XRS";
      piece_path = in_path + suffix;
      names.push_back(in_name + suffix);
      if (pieces) {
        if (!pieces->is_array()) *pieces = Value::array();
        pieces->items().push_back(Value(piece_path));
      }
      out = os::create_file(os::native_path(piece_path));
      if (out < 0) return fail_piece();
      new_piece_due = false;
      in_piece = 0;
    }
    const long long size = piece == N ? L : P;
    const long long need = size - in_piece;
    const long long put = got < need ? got : need;
    // A write that fails (a full disk) fails the piece rather than leaving
    // it short under a result that claims the split worked.
    if (os::write_bytes(out, buffer.data(), static_cast<size_t>(put)) != put) return fail_piece();
    in_piece += put;
    total += put;
    if (put == need) {
      if (!os::close_file(out)) {
        out = -1;
        return fail_piece();
      }
      out = -1;
      if (got > put) os::seek_file(in, put - got, os::Whence::Current);
      new_piece_due = true;
    }
    if (progress) progress(total, static_cast<double>(total) * 100 / static_cast<double>(S));
    if (on_piece)
      on_piece(piece, piece_path, in_piece, static_cast<double>(in_piece) * 100 / static_cast<double>(size));
    if (total == S || is_stopped(stop)) {
      if (out >= 0) os::close_file(out);
      out = -1;
      break;
    }
  }
  os::close_file(in);
  if (is_stopped(stop)) {
    message = tx.stop;
    return -1;
  }

  const std::string batch_path = in_path + ".0.XRS.BAT";
  const std::string text = XRSPLITBATCH(names, target ? *target : in_name);
  const os::FileHandle batch = os::create_file(os::native_path(batch_path));
  if (batch < 0) {
    message = tx.batch + batch_path;
    return -6;
  }
  const bool written = os::write_bytes(batch, text.data(), text.size()) == static_cast<long long>(text.size());
  if (!os::close_file(batch) || !written) {
    message = tx.batch + batch_path;
    return -6;
  }
  if (pieces) {
    if (!pieces->is_array()) *pieces = Value::array();
    pieces->items().push_back(Value(batch_path));
  }
  return N;
}

}  // namespace xr
