// The program's bash completion script, made from the command and option
// tables (runner/command_table.h, runner/runner_options.h): it completes
// command words, options (long and short), the words an option takes
// (--log-level, --format, ...), folders after --bundle and files after
// preview. The build writes it with the runner's document generator
// (runner/docs_main.cc) and the install puts it under
// share/bash-completion/completions, named for the program.
#ifndef RUNNER_BASH_COMPLETION_H_
#define RUNNER_BASH_COMPLETION_H_

#include <string>
#include <string_view>

// The whole script for the program named `program`; it defines the
// function _<program> (characters other than letters, digits and '_'
// made '_') and registers it with `complete -F`.
[[nodiscard]] std::string runnerBashCompletion(std::string_view program);

#endif  // RUNNER_BASH_COMPLETION_H_
