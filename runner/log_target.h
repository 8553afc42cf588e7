// The sink a run logs through, as --log-target chooses it.
//
//   stderr   `errorStreamSink`: lines on the run's error stream
//   journal  a journal sink (host/log/journal_log_sink.h) with the program's
//            name as SYSLOG_IDENTIFIER, handing what the journal refuses to
//            `errorStreamSink`
//   auto     journal when the run's error stream is the process's standard
//            error and systemd connected that to the journal (JOURNAL_STREAM
//            names it), else stderr
//
// The caller installs the result (HostScopedLogSink) for the run.
#ifndef RUNNER_LOG_TARGET_H_
#define RUNNER_LOG_TARGET_H_

#include <memory>

#include "host/log/log_record.h"
#include "runner/command.h"

// Whether the run's log goes to the journal (journal, or auto with the error
// stream connected to it).
[[nodiscard]] bool runnerLogsToJournal(const RunnerContext& context);

[[nodiscard]] std::shared_ptr<HostLogSink> runnerLogSink(
    const RunnerContext& context, std::shared_ptr<HostLogSink> errorStreamSink);

#endif  // RUNNER_LOG_TARGET_H_
