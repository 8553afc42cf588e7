// The serve command, the runner's default: the JSON-lines serve loop.
//
// Opens the extension bundle (runnerBundleDirectory), makes one instance of
// the class that Info.json names under "PrincipalClass", and then reads one
// JSON request per line from the input and writes exactly one JSON answer
// line per input line, in input order (the wire format is in
// runner/request_line.h). Output is flushed whenever no further input is
// waiting, and at the end. A line that memory runs out for is answered
// with an error; the bundle gets the run's body and table limits.
//
// The error stream carries the program's diagnostics (start-up errors, late
// handler calls, string tables that cannot be used), each as
// "<program>: <what>", and the log unless it goes to the journal, all in the
// order they happened.
#ifndef RUNNER_SERVE_COMMAND_H_
#define RUNNER_SERVE_COMMAND_H_

#include "runner/command.h"

// Serves until the end of the input; returns kRunnerStatusOk then,
// kRunnerStatusCannotStart when the extension cannot be made,
// kRunnerStatusWriteFailed when the output fails, kRunnerStatusReadFailed
// when the input fails, and kRunnerStatusSignalBase plus the signal when a
// stop was asked (runner/runner_io.h); in the last two cases after writing
// the answers to every line read. Sets the process's bundle, user locale,
// log level and log sink (the error stream or the journal, as
// runner/log_target.h chooses) for the run, and restores the sink
// afterwards.
[[nodiscard]] int runServeCommand(const RunnerContext& context);

#endif  // RUNNER_SERVE_COMMAND_H_
