// The program's manual page (section 1, roff for man(1)), made from the
// command and option tables (runner/command_table.h,
// runner/runner_options.h), so that it says what --help says. The build
// writes it with the runner's document generator (runner/docs_main.cc) and
// the install puts it under share/man/man1.
#ifndef RUNNER_MANUAL_PAGE_H_
#define RUNNER_MANUAL_PAGE_H_

#include <string>
#include <string_view>

// The whole page for the program named `program` at version `version`.
[[nodiscard]] std::string runnerManualPage(std::string_view program, std::string_view version);

#endif  // RUNNER_MANUAL_PAGE_H_
