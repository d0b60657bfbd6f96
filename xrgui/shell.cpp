#include "xrgui/shell.h"

#include "platform/desktop/shell.h"
#include "platform/toolkit/toolkit.h"
#include "xrlib/log.h"
#include "xrlib/values.h"

namespace xr {

std::string XREXECUTEMESSAGE(long code) {
  switch (code) {
    case 0: return "Windows no tiene suficiente memoria para abrir el archivo";
    case 2: return "Windows no encuentra el archivo seleccionado";
    case 3: return "Windows no encuentra el directorio de la aplicacion seleccionada";
    case 5: return "El sistema operativo nego el acceso al archivo solicitado";
    case 8: return "Windows no tiene suficiente memoria para satisfascer el requerimiento";
    case 11: return "El archivo seleccionado no es un ejecutable v\xdflido para Windows";
    case 26: return "Error al interntar compartir el recurso o archivo";
    case 27: return "El archivo esta asociado a una aplicacion inv\xdflida";
    case 28: return "El Dynamic Data Exchange (DDE) cancelo por Time Out";
    case 29: return "El Dynamic Data Exchange (DDE) fall\xbe";
    case 30: return "El Dynamic Data Exchange (DDE) no se puede completar porque otra transaccion esta siendo procesada";
    case 31: return "Este tipo de archivo no tiene programa asociado";
    case 32: return "La libreria de llamada Dinamica no fue encontrada";
    default:
      return "Funcion XR_EXECUTE: Error desconocido al intentar ver el Reporte, RC=" +
             XR_TODOSTR(Value::number(static_cast<double>(code)));
  }
}

int XR_EXECUTE(const std::string& file, const std::string& parameters) {
  Frame frame("XR_EXECUTE");
  const std::size_t dot = file.rfind('.');
  const std::string ext = dot == std::string::npos ? file : file.substr(dot + 1);
  long rc;
  if (ext == "TXT") rc = shell::execute("open", "notepad", file, "", 1);
  else rc = shell::execute("open", file, parameters, "", 1);
  if (rc > 32) return 0;
  XR_LOG(Value(XREXECUTEMESSAGE(rc)), true);
  return -1;
}

std::string XRHELPPARAMETERS(const std::string& help_file, const Value& topic) {
  if (topic.is_number()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", topic.as_number());
    return std::string("-mapid ") + buf + " " + help_file;
  }
  if (topic.is_text()) {
    std::string t = topic.as_text();
    const std::size_t b = t.find_first_not_of(' ');
    t = b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
    return "\"" + help_file + "::/" + t + ".htm\"";
  }
  return "\"" + help_file + "\"";
}

HelpSettings& XRHELPSETTINGS() {
  static HelpSettings settings;
  return settings;
}

void XR_DISPLAYHELPTOPIC(const std::string& help_file, const Value& topic, const Value& method) {
  if (help_file.empty()) return;
  XRHELPSETTINGS() = {topic, method};
  shell::execute("Open", "HH.exe", XRHELPPARAMETERS(help_file, topic), "", 5);
}

}  // namespace xr
