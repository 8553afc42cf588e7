// Installs a log sink for the lifetime of a scope and puts back the one it
// replaced on every path out: what a test, or a run that logs somewhere of
// its own, uses instead of pairing hostInstallLogSink calls by hand.
//
// Scopes nest and must end in the reverse order of their start. Like
// hostInstallLogSink, start and end one only while no other thread writes
// to the log.
#ifndef HOST_LOG_SCOPED_LOG_SINK_H_
#define HOST_LOG_SCOPED_LOG_SINK_H_

#include <memory>

#include "host/log/log_record.h"

class HostScopedLogSink {
 public:
  // Installs `sink`; nullptr installs the stderr sink.
  [[nodiscard]] explicit HostScopedLogSink(std::shared_ptr<HostLogSink> sink);
  // Reinstalls the sink that was installed when this scope started.
  ~HostScopedLogSink();

  HostScopedLogSink(const HostScopedLogSink&) = delete;
  HostScopedLogSink& operator=(const HostScopedLogSink&) = delete;

 private:
  std::shared_ptr<HostLogSink> previous_;
};

#endif  // HOST_LOG_SCOPED_LOG_SINK_H_
