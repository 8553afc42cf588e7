/*
 * Turns the command line into a run. runHost parses the options after the program name and answers
 * --help and --version itself. Otherwise it looks up the named command in the command table and
 * hands it a RunnerContext holding the arguments, program name, options and I/O. The stream
 * overload wraps C++ streams in RunnerStreamIo. runHostedExtension is the process entry: it builds
 * the argument vector, replaces argv[0] with the executable's resolved path when /proc/self/exe
 * can be read, and exits with the command's status.
 */
#include "runner/runner.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/escaping.h"
#include "host/resource_bundle.h"
#include "runner/command.h"
#include "runner/command_table.h"
#include "runner/descriptor_io.h"
#include "runner/help_command.h"
#include "runner/runner_options.h"
#include "runner/stream_io.h"

namespace {

// Falls back to a fixed name when there are no arguments or argv[0] is empty; otherwise it takes
// the last path component, so "/usr/bin/tool" gives "tool". A path ending in a separator has an
// empty filename, so the whole argument is kept then.
std::string programName(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments[0].empty()) return "notification-service-extension";
  std::string name = std::filesystem::path(arguments[0]).filename().string();
  return name.empty() ? arguments[0] : name;
}

// "<program> <version>" and "bundle <version>". A bundle that cannot be
// read is said on the error stream instead, with status 1, as serving
// would refuse to start.
int printVersion(const RunnerContext& context) {
  std::string text(context.program);
  text.push_back(' ');
  text.append(ZVK_PROGRAM_VERSION);
  text.push_back('\n');
  std::string problem;
  const std::shared_ptr<HostResourceBundle> bundle =
      HostResourceBundle::open(runnerBundleDirectory(context), problem);
  if (bundle) {
    text.append("bundle ");
    // The version is the bundle's text: escaped for the terminal, so that
    // it stays one line of printable text.
    hostAppendTerminalName(runnerBundleVersion(bundle.get()), text);
    text.push_back('\n');
  }
  const int status = runnerWriteOutput(context.io, text);
  // Returns the write's status when the bundle opened or the write failed; only a successful write
  // without a bundle goes on to the diagnostic, so the program's own version line is still written
  // first.
  if (bundle || status != kRunnerStatusOk) return status;
  runnerDiagnose(context.program, "cannot read the bundle: " + problem, context.io);
  return kRunnerStatusCannotStart;
}

}  // namespace

int runHost(std::span<const std::string> arguments, RunnerIo& io) {
  const std::string program = programName(arguments);
  std::string problem;
  const std::optional<RunnerOptions> options =
      parseRunnerOptions(arguments.empty() ? arguments : arguments.subspan(1), problem);
  if (!options) return runnerUsageError(program, problem, io);
  // Help is checked before the version and the command, so "--help --version" only writes the
  // usage.
  if (options->help) return runnerWriteOutput(io, runnerUsageText(program));
  const RunnerContext context{arguments, program, *options, io};
  if (options->version) return printVersion(context);
  const RunnerCommand* command = findRunnerCommand(options->command);
  if (command == nullptr) return runnerUsageError(program, "unknown command: " + options->command, io);
  // Surplus operands are refused by naming the first one past the limit: with maxOperands 1 and
  // operands {"a", "b"}, the message names "b".
  if (options->operands.size() > command->maxOperands) {
    return runnerUsageError(
        program, "unexpected argument: " + options->operands[command->maxOperands], io);
  }
  return command->run(context);
}

int runHost(std::span<const std::string> arguments, std::istream& input, std::ostream& output,
            std::ostream& error) {
  RunnerStreamIo io(input, output, error);
  return runHost(arguments, io);
}

void runHostedExtension(int argc, char** argv) {
  // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE, which runnerWriteAll returns
  // as a status, instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Keeps arguments[0] present even when argc is 0, so the override below and programName can
  // index it.
  if (arguments.empty()) arguments.emplace_back();
  std::error_code ec;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When /proc/self/exe cannot be read, argv[0] is kept as given.
  if (!ec && !executable.empty()) arguments[0] = executable.string();

  int status = 0;
  {
    // The inner scope destroys io before std::exit, which does not run destructors of automatic
    // objects, so whatever the descriptor I/O does on destruction happens before the process ends.
    RunnerDescriptorIo io;
    status = runHost(arguments, io);
  }
  std::exit(status);
}
