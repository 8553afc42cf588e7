// What the runner's commands share: the context each is run with, the exit
// statuses, and the row that names a command in the runner's command table
// (kCommands in runner.cc). A new command is one row there and one function.
#ifndef RUNNER_COMMAND_H_
#define RUNNER_COMMAND_H_

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "runner/runner_io.h"
#include "runner/runner_options.h"

inline constexpr int kRunnerStatusOk = 0;
inline constexpr int kRunnerStatusCannotStart = 1;
inline constexpr int kRunnerStatusUsage = 2;
inline constexpr int kRunnerStatusWriteFailed = 3;
inline constexpr int kRunnerStatusReadFailed = 4;
// A run stopped by a signal ends with 128 plus the signal's number, as a
// shell reports a process that the signal ended (143 for SIGTERM).
inline constexpr int kRunnerStatusSignalBase = 128;

// One run of a command. Everything here is borrowed for the run.
struct RunnerContext {
  std::span<const std::string> arguments;  // as given; arguments[0] is the program's path
  std::string_view program;                // the program's name, which starts each diagnostic
  const RunnerOptions& options;
  RunnerIo& io;  // the input, output and error streams
};

// A command: its word, its line in --help, and what runs it (returning the
// exit status).
struct RunnerCommand {
  std::string_view name;
  std::string_view summary;
  int (*run)(const RunnerContext& context);
};

// The bundle a run uses: --bundle, else "<program>.bundle" beside the
// executable.
[[nodiscard]] std::filesystem::path runnerBundleDirectory(const RunnerContext& context);

#endif  // RUNNER_COMMAND_H_
