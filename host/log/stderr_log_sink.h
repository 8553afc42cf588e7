// The sink that writes each message as one line on the standard error
// stream, as hostRenderLogLine renders it. It is the process's sink until
// another is installed, and again after hostInstallLogSink(nullptr).
//
// Safe from several threads at once: each line is handed to stdio in one
// call, which locks the stream for it, so lines never interleave.
#ifndef HOST_LOG_STDERR_LOG_SINK_H_
#define HOST_LOG_STDERR_LOG_SINK_H_

#include <memory>

#include "host/log/log_record.h"

class HostStderrLogSink final : public HostLogSink {
 public:
  void receive(const HostLogRecord& record) override;
};

// The process's one stderr sink, made on first use and never destroyed, so
// that messages logged while the process exits still have somewhere to go.
[[nodiscard]] const std::shared_ptr<HostLogSink>& hostStderrLogSink();

#endif  // HOST_LOG_STDERR_LOG_SINK_H_
