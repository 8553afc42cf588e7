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
#include "runner/check_command.h"
#include "runner/command.h"
#include "runner/descriptor_io.h"
#include "runner/preview_command.h"
#include "runner/runner_options.h"
#include "runner/serve_command.h"
#include "runner/stream_io.h"

namespace {

// The commands, the first being the one run when none is named.
constexpr RunnerCommand kCommands[] = {
    {"serve", "serve requests from the input (the default)", 0, runServeCommand},
    {"check", "check the bundle's Info.json and string tables; --strict fails on warnings", 0,
     runCheckCommand},
    {"preview", "[FILE] show what one payload becomes in every language (or each --locale), "
     "for each --bundle", 1, runPreviewCommand},
};

const RunnerCommand* findCommand(std::string_view name) {
  if (name.empty()) return &kCommands[0];
  for (const RunnerCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

std::string programName(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments[0].empty()) return "notification-service-extension";
  std::string name = std::filesystem::path(arguments[0]).filename().string();
  return name.empty() ? arguments[0] : name;
}

std::string usage(std::string_view program) {
  std::string text = "Usage: ";
  text.append(program);
  text.append(
      " [options] [command]\n"
      "Reads one JSON notification request per line from standard input and\n"
      "writes one JSON answer per line to standard output; other commands\n"
      "check a bundle or preview a payload.\n"
      "\n"
      "Commands:\n");
  for (const RunnerCommand& command : kCommands) {
    appendRunnerHelpEntry(command.name, command.summary, text);
  }
  text.append("\nOptions:\n");
  appendRunnerOptionsHelp(text);
  return text;
}

int printVersion(const RunnerContext& context) {
  std::string line(context.program);
  line.push_back(' ');
  std::string ignored;
  const std::shared_ptr<HostResourceBundle> bundle =
      HostResourceBundle::open(runnerBundleDirectory(context), ignored);
  const std::string version = runnerBundleVersion(bundle.get());
  // The version is the bundle's text: escaped for the terminal, so that it
  // stays one line of printable text.
  hostAppendTerminalName(version, line);
  line.push_back('\n');
  return runnerWriteOutput(context.io, line);
}

}  // namespace

int runHost(std::span<const std::string> arguments, RunnerIo& io) {
  const std::string program = programName(arguments);
  std::string problem;
  const std::optional<RunnerOptions> options =
      parseRunnerOptions(arguments.empty() ? arguments : arguments.subspan(1), problem);
  if (!options) return runnerUsageError(program, problem, io);
  if (options->help) return runnerWriteOutput(io, usage(program));
  const RunnerContext context{arguments, program, *options, io};
  if (options->version) return printVersion(context);
  const RunnerCommand* command = findCommand(options->command);
  if (command == nullptr) return runnerUsageError(program, "unknown command: " + options->command, io);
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
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.empty()) arguments.emplace_back();
  std::error_code ec;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !executable.empty()) arguments[0] = executable.string();

  int status = 0;
  {
    RunnerDescriptorIo io;
    status = runHost(arguments, io);
  }
  std::exit(status);
}
