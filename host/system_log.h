// The host's structured system log.
//
// A HostSystemLog handle is made from a subsystem and a category. Each
// message is a constant format with `%s` (text) and `%ld` (signed 64-bit)
// placeholders and its arguments, encoded as bytes (see log_arguments.h).
// The host decodes them, fills the placeholders and hands the message to the
// process's sink: by default one line per message on stderr,
//   <UTC time> <level> <subsystem> <category>: <message>
// with control characters and invalid UTF-8 in arguments escaped (\n, \t,
// \xHH, ...) so that one message stays one line. A text argument ends at
// its first NUL byte.
//
// Level gate: messages below the process's minimum level are disabled
// (default: `default_`, so debug and info are off). Ask `isEnabled` first
// and encode arguments only when it says yes.
//
// The level and the sink are process-wide and owned by the host; set them
// before requests are served, and replace the sink only while no other
// thread writes. `write` may be called from several threads
// only if the installed sink allows it (the stderr sink does).
#ifndef HOST_SYSTEM_LOG_H_
#define HOST_SYSTEM_LOG_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/log_arguments.h"

// `default_` is the level named "default" (a C++ keyword).
enum class HostLogLevel : std::uint8_t { debug, info, default_, error };

// "debug", "info", "default", "error".
std::string_view hostLogLevelName(HostLogLevel level);
std::optional<HostLogLevel> hostLogLevelFromName(std::string_view name);


// One message as a sink receives it. Views live until the sink returns.
struct HostLogRecord {
  HostLogLevel level;
  std::string_view subsystem;
  std::string_view category;
  std::string_view format;
  std::span<const HostLogArgument> arguments;  // decoded
  std::span<const std::uint8_t> encoded;       // the bytes as written
  bool malformed;  // the bytes did not decode; `arguments` holds what did
};

class HostLogSink {
 public:
  virtual ~HostLogSink() = default;
  virtual void receive(const HostLogRecord& record) = 0;
};

// Installs the process's sink and returns the previous one. nullptr restores
// the stderr sink.
std::shared_ptr<HostLogSink> hostInstallLogSink(std::shared_ptr<HostLogSink> sink);
// Sets the minimum enabled level.
void hostSetMinimumLogLevel(HostLogLevel level);
HostLogLevel hostMinimumLogLevel();

// Fills `%s` and `%ld` in `format` from `arguments`, in order; control
// characters and invalid UTF-8 in text arguments are escaped: \n \r \t \e,
// other C0 controls and DEL as \xHH, a backslash as \\, C1 controls and
// U+2028/U+2029 as \u{HH}, each invalid byte as \xHH. A placeholder without
// a matching argument renders as "<missing>"; one whose argument is of the
// other kind renders that argument as it is (integer in decimal, text
// escaped); arguments left over are not shown. `%%` renders as '%'; any
// other '%' is kept as written.
std::string hostRenderLogMessage(std::string_view format,
                                 std::span<const HostLogArgument> arguments);
// Appends the record's message to `out` as hostRenderLogMessage renders it,
// but with text arguments copied byte for byte, and " <malformed arguments>"
// after it when the record is malformed: for receivers that keep bytes
// rather than lines (the journal).
void hostAppendVerbatimLogMessage(const HostLogRecord& record, std::string& out);
// Appends one rendered line (time, level, subsystem, category, message and
// a newline) to `out`.
void hostRenderLogLine(const HostLogRecord& record, std::string& out);

class HostSystemLog {
 public:
  HostSystemLog(std::string subsystem, std::string category);

  HostSystemLog(const HostSystemLog&) = delete;
  HostSystemLog& operator=(const HostSystemLog&) = delete;

  bool isEnabled(HostLogLevel level) const;
  // Decodes `arguments` and records one message, if `level` is enabled.
  // Text arguments must stay valid until this returns.
  void write(HostLogLevel level, const char* format,
             std::span<const std::uint8_t> arguments) const;

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
};

#endif  // HOST_SYSTEM_LOG_H_
