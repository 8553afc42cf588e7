/*
 * Builds the help output from the command table. The full usage puts each row through commandLabel
 * and appendRunnerHelpEntry, then lists the options. `help COMMAND` finds one row with
 * findRunnerCommand and prints its usage line and summary. Each text goes out through
 * runnerWriteOutput, so a failed write becomes the exit status.
 */
#include "runner/help_command.h"

#include "runner/command_table.h"
#include "runner/runner_options.h"

namespace {

// "<command> [FILE]", as --help and `help COMMAND` show a command.
std::string commandLabel(const RunnerCommand& command) {
  std::string label(command.name);
  if (!command.operandsUsage.empty()) {
    label.push_back(' ');
    label.append(command.operandsUsage);
  }
  return label;
}

}  // namespace

std::string runnerUsageText(std::string_view program) {
  std::string text = "Usage: ";
  text.append(program);
  text.append(
      " [options] [command]\n"
      "Reads one JSON notification request per line from standard input and\n"
      "writes one JSON answer per line to standard output; other commands\n"
      "check a bundle or preview a payload.\n"
      "\n"
      "Commands:\n");
  for (const RunnerCommand& command : runnerCommands()) {
    appendRunnerHelpEntry(commandLabel(command), command.summary, text);
  }
  text.append("\nOptions:\n");
  appendRunnerOptionsHelp(text);
  return text;
}

int runHelpCommand(const RunnerContext& context) {
  // With no operand, help prints the same text as --help.
  if (context.options.operands.empty()) {
    return runnerWriteOutput(context.io, runnerUsageText(context.program));
  }
  const std::string& name = context.options.operands.front();
  const RunnerCommand* command = findRunnerCommand(name);
  // findRunnerCommand maps an empty name to the default command, so an explicit empty operand is
  // rejected here instead of describing serve.
  if (command == nullptr || name.empty()) {
    return runnerUsageError(context.program, "unknown command: " + name, context.io);
  }
  std::string text = "Usage: ";
  text.append(context.program);
  text.append(" [options] ");
  text.append(commandLabel(*command));
  text.push_back('\n');
  appendRunnerHelpEntry("", command->summary, text);
  text.append("Options: '");
  text.append(context.program);
  text.append(" --help' lists them.\n");
  return runnerWriteOutput(context.io, text);
}
