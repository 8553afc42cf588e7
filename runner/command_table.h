// The runner's commands, as one table (kCommands in command_table.cc): the
// dispatch, --help, `help COMMAND`, the manual page and shell completion
// all come from its rows. The first row is the command run when none is
// named. The table is constant and lives for the whole process.
#ifndef RUNNER_COMMAND_TABLE_H_
#define RUNNER_COMMAND_TABLE_H_

#include <span>
#include <string_view>

#include "runner/command.h"

// Every command, in the table's order.
[[nodiscard]] std::span<const RunnerCommand> runnerCommands();

// The command named `name`; the default command for an empty name; null
// when there is no such command.
[[nodiscard]] const RunnerCommand* findRunnerCommand(std::string_view name);

#endif  // RUNNER_COMMAND_TABLE_H_
