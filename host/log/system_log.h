// The host's structured system log: the handle every message is written
// through, and the process-wide minimum level and sink behind it.
//
// A HostSystemLog handle is made from a subsystem and a category. Each
// message is a constant format with `%s` (text) and `%ld` (signed 64-bit)
// placeholders and its arguments, encoded as bytes (see log_arguments.h).
// Constant means a string literal, or any text whose address holds the same
// bytes for as long as the process runs: a renderer may keep what it learned
// of a format by its address (HostLogRecord::constantFormat).
// The handle decodes them into a HostLogRecord (log_record.h) and hands it
// to the process's sink: by default the stderr sink, one line per message
// (see log_render.h for the line). A text argument ends at its first NUL
// byte.
//
// Level gate: messages below the process's minimum level are disabled
// (default: `default_`, so debug and info are off). Ask `isEnabled` first
// and encode arguments only when it says yes.
//
// The level and the sink are process-wide and owned by the host; set them
// before requests are served, and replace the sink only while no other
// thread writes (HostScopedLogSink in scoped_log_sink.h does it for a
// scope). The level may be read and set from any thread. `write` may be
// called from several threads only if the installed sink allows it (the
// stderr sink does).
#ifndef HOST_LOG_SYSTEM_LOG_H_
#define HOST_LOG_SYSTEM_LOG_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/log/log_arguments.h"
#include "host/log/log_level.h"
#include "host/log/log_record.h"

namespace host_log {
// The process's minimum enabled level, which every message's gate reads
// inline (set through hostSetMinimumLogLevel).
extern std::atomic<std::uint8_t> minimumLevel;
}  // namespace host_log

// Installs the process's sink and returns the previous one. nullptr restores
// the stderr sink.
std::shared_ptr<HostLogSink> hostInstallLogSink(std::shared_ptr<HostLogSink> sink);
// Sets the minimum enabled level.
void hostSetMinimumLogLevel(HostLogLevel level);
[[nodiscard]] HostLogLevel hostMinimumLogLevel();

class HostSystemLog {
 public:
  HostSystemLog(std::string subsystem, std::string category);

  HostSystemLog(const HostSystemLog&) = delete;
  HostSystemLog& operator=(const HostSystemLog&) = delete;

  // True when messages at `level` reach the sink: `level` is at or above
  // the process's minimum.
  [[nodiscard]] bool isEnabled(HostLogLevel level) const {
    return static_cast<std::uint8_t>(level) >=
           host_log::minimumLevel.load(std::memory_order_relaxed);
  }
  // Decodes `arguments` and records one message, if `level` is enabled.
  // Text arguments must stay valid until this returns. Bytes that do not
  // decode still make a record, marked malformed, with what did decode.
  void write(HostLogLevel level, std::string_view format,
             std::span<const std::uint8_t> arguments) const;
  // The same for a terminated format; null stands for the empty one.
  void write(HostLogLevel level, const char* format,
             std::span<const std::uint8_t> arguments) const {
    write(level, format != nullptr ? std::string_view(format) : std::string_view(), arguments);
  }

  [[nodiscard]] const std::string& subsystem() const { return subsystem_; }
  [[nodiscard]] const std::string& category() const { return category_; }

 private:
  std::string subsystem_;
  std::string category_;
  // Each level's line header (hostRenderLogHeader), rendered once.
  std::array<std::string, 4> headers_;
};

#endif  // HOST_LOG_SYSTEM_LOG_H_
