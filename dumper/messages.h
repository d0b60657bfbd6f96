// Message codes and the one reporting path for warnings, errors and fatal
// errors. A code carries its severity (bits 31-30), whether the number is an
// index into the message table (bit 29) or an operating-system error number,
// a fatal bit (15) and the number (bits 14-0).
#pragma once
#include <cstdint>

#include "dumper/output.h"

namespace binspy {

using MessageCode = std::uint32_t;

inline constexpr MessageCode kSeverityWarning = 0x80000000u;
inline constexpr MessageCode kSeverityError = 0xC0000000u;
inline constexpr MessageCode kFromTable = 0x20000000u;
inline constexpr MessageCode kFatal = 0x8000u;

// Message-table indices.
enum MessageIndex : std::uint32_t {
    kMsgPrefix = 0,
    kMsgFileNotFound = 4,
    kMsgBadDebugArg = 6,
    kMsgBadLinkerMemberArg = 7,
    kMsgBadRawDataArg = 8,
    kMsgBadResourcesArg = 9,
    kMsgBadSymbolsArg = 10,
    kMsgNoArgument = 11,
    kMsgUnknownOption = 12,
    kMsgUnexpectedLinkerMember = 13,
    kMsg16Bit = 14,
    kMsgUnrecognizedFormat = 15,
    kMsgInternalError = 16,
    kMsgAborted = 17,
    // Our own: the text is one line that says what is damaged and where.
    kMsgDamaged = 18,
};

constexpr MessageCode table_error(std::uint32_t index) { return kSeverityError | kFromTable | index; }
constexpr MessageCode table_warning(std::uint32_t index) { return kSeverityWarning | kFromTable | index; }
constexpr MessageCode table_fatal(std::uint32_t index) { return kFromTable | kFatal | index; }
constexpr MessageCode system_fatal(std::uint32_t error_number) { return kFatal | (error_number & 0x7FFFu); }

// Prints the message line; a fatal code ends the run with exit code 1, an
// error code adds one to the error count. Returns the code's severity bits.
MessageCode report_message(MessageCode code, ...);

// Reports damaged input as an error (counted, so the run ends with exit code
// 1): one line formatted from fmt, through message kMsgDamaged.
void report_damage(const char* fmt, ...) BINSPY_PRINTF(1, 2);

// Number of errors reported so far in this run.
unsigned error_count();
void reset_error_count();

// The message table's text for an index; "* message not found *" for an index
// the table does not hold.
const char* message_text(std::uint32_t index);

}  // namespace binspy
