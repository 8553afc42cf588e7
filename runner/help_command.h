// The usage text (--help, -h, `help`) and the help command, `help
// COMMAND`, which says what one command does. Both are made from the
// command and option tables (runner/command_table.h,
// runner/runner_options.h).
#ifndef RUNNER_HELP_COMMAND_H_
#define RUNNER_HELP_COMMAND_H_

#include <string>
#include <string_view>

#include "runner/command.h"

// The whole usage text: what the program does, each command, each option
// with its default.
[[nodiscard]] std::string runnerUsageText(std::string_view program);

// `help` writes the usage text, `help COMMAND` the command's usage line and
// what it does; status 0, kRunnerStatusUsage for an unknown command,
// kRunnerStatusWriteFailed when the output fails.
[[nodiscard]] int runHelpCommand(const RunnerContext& context);

#endif  // RUNNER_HELP_COMMAND_H_
