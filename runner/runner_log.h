// The runner's own log records, apart from the extension's: under the
// program's name as subsystem and the category ZVKRunnerCat, through the
// process's log sink (so to the journal when the log goes there, with the
// record's priority). They never carry request content: a refused line is
// named by its number and the reason, which is one of the runner's fixed
// sentences.
//
// Records go through the process's log level and sink as they are when a
// method is called. Not copyable; thread-compatible.
#ifndef RUNNER_RUNNER_LOG_H_
#define RUNNER_RUNNER_LOG_H_

#include <cstddef>
#include <string_view>

#include "host/log/system_log.h"

class RunnerLog {
 public:
  static constexpr std::string_view kCategory = "ZVKRunnerCat";

  explicit RunnerLog(std::string_view program);

  // At error level: "Refused input line N: <reason>".
  void refusedLine(std::size_t lineNumber, std::string_view reason) const;

  // At default level: the connection is closed because no complete line came
  // for `seconds` (its text as given), after `answered` lines were answered.
  void idleLimitReached(std::string_view seconds, std::size_t answered) const;

  // At error level: a problem with the bundle's files ("<file>: <what>"),
  // for a log that goes to the journal.
  void bundleProblem(std::string_view message) const;

 private:
  HostSystemLog log_;
};

#endif  // RUNNER_RUNNER_LOG_H_
