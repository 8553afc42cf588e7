/*
 * Picks the sink a run logs through. runnerLogsToJournal settles the logTarget choice, and
 * runnerLogSink wraps the given error-stream sink in a journal sink only when that choice is the
 * journal.
 */
#include "runner/log_target.h"

#include <string>
#include <utility>

#include "host/log/journal_log_sink.h"
#include "runner/descriptor_io.h"

bool runnerLogsToJournal(const RunnerContext& context) {
  switch (context.options.logTarget) {
    case RunnerLogTarget::journal: return true;
    case RunnerLogTarget::errorStream: return false;
    case RunnerLogTarget::automatic:
      // A run on other streams (a test's, say) keeps its log there, whatever
      // descriptor 2 is.
      return dynamic_cast<RunnerDescriptorIo*>(&context.io) != nullptr &&
             hostStandardErrorIsJournal();
  }
  // Reached only if logTarget holds a value outside the three cases; the run then logs to its
  // error stream.
  return false;
}

std::shared_ptr<HostLogSink> runnerLogSink(const RunnerContext& context,
                                           std::shared_ptr<HostLogSink> errorStreamSink) {
  if (!runnerLogsToJournal(context)) return errorStreamSink;
  return std::make_shared<HostJournalLogSink>(std::string(context.program),
                                              std::move(errorStreamSink));
}
