// One log message as the host hands it on, and the interface of what
// receives it.
//
// A HostSystemLog handle (system_log.h) decodes each message it writes into
// a HostLogRecord and passes it to the process's one installed sink. A sink
// takes from the record what it needs: the stderr sink renders the whole
// line (hostRenderLogLine), a sink that stores fields apart takes the level,
// subsystem and category as they are and the message text from
// hostAppendVerbatimLogMessage (both in log_render.h).
#ifndef HOST_LOG_LOG_RECORD_H_
#define HOST_LOG_LOG_RECORD_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "host/log/log_arguments.h"
#include "host/log/log_level.h"

// Every view is borrowed from the writer and lives only until the sink's
// `receive` returns: a sink that keeps anything copies it.
struct HostLogRecord {
  HostLogLevel level;
  std::string_view subsystem;
  std::string_view category;
  std::string_view format;
  std::span<const HostLogArgument> arguments;  // decoded
  std::span<const std::uint8_t> encoded;       // the bytes as written
  bool malformed;  // the bytes did not decode; `arguments` holds what did
  // The line's header as hostRenderLogHeader gives it for this level,
  // subsystem and category, when the writer keeps it rendered; empty
  // otherwise, and the renderer builds it.
  std::string_view header = {};
  // The writer keeps `format` constant: the text at its address is the same
  // for as long as the process runs (a string literal), so a renderer may
  // keep what it learned of the format by its address and size.
  bool constantFormat = false;
};

// Receives every enabled message of the process once it is installed
// (hostInstallLogSink or HostScopedLogSink). `receive` is called on the
// writing thread with no lock held: a sink for a process that logs from
// several threads must allow concurrent calls (the stderr sink does).
class HostLogSink {
 public:
  virtual ~HostLogSink() = default;
  virtual void receive(const HostLogRecord& record) = 0;
};

#endif  // HOST_LOG_LOG_RECORD_H_
