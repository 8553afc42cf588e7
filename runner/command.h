// What the runner's commands share: the context each is run with, the exit
// statuses, and the row that names a command in the runner's command table
// (kCommands in runner/command_table.cc). A new command is one row there and
// one function.
#ifndef RUNNER_COMMAND_H_
#define RUNNER_COMMAND_H_

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "runner/runner_io.h"
#include "runner/runner_options.h"

class HostResourceBundle;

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

// A command: its word, its line in --help, the operands it takes as the
// usage shows them ("[FILE]"; empty for none), how many that is at most
// (the words after its own; more are a usage error), and what runs it
// (returning the exit status).
struct RunnerCommand {
  std::string_view name;
  std::string_view summary;
  std::string_view operandsUsage;
  std::size_t maxOperands;
  int (*run)(const RunnerContext& context);
};

// Writes "<program>: <what>" as one line to the error stream; a failed
// write is not reported further.
void runnerDiagnose(std::string_view program, std::string_view what, RunnerIo& io);

// Reports a bad command line ("<program>: <problem>" and a pointer to
// --help) on the error stream; returns kRunnerStatusUsage.
int runnerUsageError(std::string_view program, std::string_view problem, RunnerIo& io);

// Writes `text` whole to the output; kRunnerStatusOk, or
// kRunnerStatusWriteFailed when the output fails.
[[nodiscard]] int runnerWriteOutput(RunnerIo& io, std::string_view text);

// The bundle a run uses: --bundle, else "<program>.bundle" beside the
// executable when that is a directory, else the installed bundle
// (runnerInstalledBundleDirectory) when that is one, else the one beside
// the executable (which a start-up error then names).
[[nodiscard]] std::filesystem::path runnerBundleDirectory(const RunnerContext& context);

// The time an extension is given for one notification: `seconds`, taken
// as at most 1e7 (about 115 days) so that deadline arithmetic cannot
// overflow.
[[nodiscard]] std::chrono::steady_clock::duration runnerTimeLimit(double seconds);

// The bundle's ShortVersionString, or "UnknownVersion" when `bundle` is
// null or has no non-empty text there.
[[nodiscard]] std::string runnerBundleVersion(const HostResourceBundle* bundle);

// Where the install puts the bundle of the program at `program`, found from
// the program's own folder so that a moved prefix still works:
// "<bin>/<data-from-bin>/<program>/<program>.bundle", <data-from-bin> being
// the install's data folder as seen from its program folder ("../share").
[[nodiscard]] std::filesystem::path runnerInstalledBundleDirectory(
    const std::filesystem::path& program);

#endif  // RUNNER_COMMAND_H_
