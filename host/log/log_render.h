// How a log message becomes text: the message with its placeholders filled,
// and the whole line the stderr sink (and the runner) writes,
//   <UTC time> <level> <subsystem> <category>: <message>
// for example
//   2026-01-01T12:00:00.000042Z default com.example.app service: 3 items
//
// Control characters and invalid UTF-8 in text arguments are escaped, so
// that one message stays one line. Every call is safe from several threads
// at once: the caches that make a line cheap (the calendar part of the time,
// the header before the message, the constant formats cut into their runs)
// are kept per thread.
#ifndef HOST_LOG_LOG_RENDER_H_
#define HOST_LOG_LOG_RENDER_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "host/log/log_arguments.h"
#include "host/log/log_record.h"

// Fills `%s` and `%ld` in `format` from `arguments`, in order; control
// characters and invalid UTF-8 in text arguments are escaped: \n \r \t \e,
// other C0 controls and DEL as \xHH, a backslash as \\, C1 controls and
// U+2028/U+2029 as \u{HH}, each invalid byte as \xHH. A placeholder without
// a matching argument renders as "<missing>"; one whose argument is of the
// other kind renders that argument as it is (integer in decimal, text
// escaped); arguments left over are not shown. `%%` renders as '%'; any
// other '%' is kept as written.
[[nodiscard]] std::string hostRenderLogMessage(std::string_view format,
                                               std::span<const HostLogArgument> arguments);

// The escaping itself is hostAppendLogEscaped (host/base/escaping.h).


// Appends the record's message to `out` as hostRenderLogMessage renders it,
// but with text arguments copied byte for byte, and " <malformed arguments>"
// after it when the record is malformed: for receivers that keep bytes
// rather than lines (the journal).
void hostAppendVerbatimLogMessage(const HostLogRecord& record, std::string& out);

// The part of a line between the time and the message,
// " <level> <subsystem> <category>: ", for a writer to keep and hand on in
// HostLogRecord::header, so that a line need not build it.
[[nodiscard]] std::string hostRenderLogHeader(HostLogLevel level, std::string_view subsystem,
                                              std::string_view category);

// Appends one rendered line to `out`, keeping what `out` already holds:
// the current UTC time to the microsecond, level, subsystem, category, the
// message as hostRenderLogMessage gives it, " <malformed arguments>" when
// the record is marked malformed, and a newline.
void hostRenderLogLine(const HostLogRecord& record, std::string& out);

// Writes the line hostRenderLogLine appends, at `to`, when it surely fits in
// `room` bytes and no text argument needs an escape (the usual case), and
// returns its size; otherwise returns 0, and what is at `to` is of no use.
// For a writer that collects lines in a block of its own, which it then
// fills without an intermediate copy; on 0 it takes hostRenderLogLine.
[[nodiscard]] std::size_t hostWritePlainLogLine(const HostLogRecord& record, char* to,
                                                std::size_t room);

#endif  // HOST_LOG_LOG_RENDER_H_
