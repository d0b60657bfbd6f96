#include "dumper/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "dumper/driver.h"
#include "dumper/output.h"
#include "dumper/system.h"

namespace binspy {

namespace {

constexpr const char* kMessageTable[] = {
    "%s: ",
    "fatal error: ",
    "error: ",
    "warning: ",
    "File not found: '%s'.",
    nullptr,
    "Invalid /DEBUG argument; use CV or CVALL.",
    "Invalid /LINKERMEMBER argument; use 1 or 2.",
    "Invalid /RAWDATA argument; use NONE, BYTES, SHORTS or LONGS.",
    "Invalid /RESOURCES argument; use HEADERS, DATA or ALL.",
    "Invalid /SYMBOLS argument; use NOAUX.",
    "No argument specified with option /%s.",
    "Unrecognized option '%s'; ignored.",
    "Unexpected special linker member.",
    "Sorry. No support for 16-bit executables.",
    "Unrecognized file format.",
    "Internal error (%s).",
    "%s: aborted by user.\n",
    "%s",
};

unsigned g_errors = 0;

}  // namespace

const char* message_text(std::uint32_t index) {
    if (index < std::size(kMessageTable) && kMessageTable[index]) return kMessageTable[index];
    return "* message not found *";
}

unsigned error_count() { return g_errors; }
void reset_error_count() { g_errors = 0; }

void report_damage(const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    report_message(table_error(kMsgDamaged), line);
}

MessageCode report_message(MessageCode code, ...) {
    if ((code & 0xFFFFu) == 0) return 0;
    const MessageCode severity = code & 0xC0000000u;
    Output& o = out();
    // A message is a line of its own: a dump stopped half way through a line
    // (a read outside the file in the middle of it) has that line ended first.
    if (!o.at_line_start()) o.put('\n');
    o.print(message_text(kMsgPrefix), "BINSPY");
    if (code & kFatal) o.write(message_text(1));
    if (severity == kSeverityError) o.write(message_text(2));
    else if (severity == kSeverityWarning) o.write(message_text(3));

    const std::uint32_t number = code & 0x7FFFu;
    if (code & kFromTable) {
        va_list ap;
        va_start(ap, code);
        o.vprint(message_text(number), ap);
        va_end(ap);
    } else {
        std::string text;
        if (sys::error_text(number, text)) {
            // The system's texts may end in a line break; a message is one line.
            for (std::size_t i = 0; (i = text.find("\r\n", i)) != std::string::npos;) text.replace(i, 2, "  ");
            o.write(text);
        } else {
            o.print("Severe system error %u", number);
        }
    }
    o.put('\n');
    if (code & kFatal) exit_dumper(1);
    if (severity == kSeverityError) ++g_errors;
    return severity;
}

}  // namespace binspy
