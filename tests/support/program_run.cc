/*
 * Runs runHost on in-memory streams inside a scoped HostEnvironment, reading the user locale
 * before that scope ends and the streams after it.
 */
#include "tests/support/program_run.h"

#include <sstream>
#include <utility>

#include "runner/runner.h"
#include "tests/support/host_environment.h"

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  // getline drops each newline: "a\nb" and "a\nb\n" both give {"a", "b"}, and empty text gives
  // none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> ProgramRun::outputLines() const { return splitLines(output); }
std::vector<std::string> ProgramRun::errorLines() const { return splitLines(error); }

ProgramRun runProgram(std::vector<std::string> arguments, std::string_view input,
                      std::string program) {
  // The program name becomes argument zero.
  arguments.insert(arguments.begin(), std::move(program));
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  ProgramRun run;
  {
    HostEnvironment environment;
    run.status = runHost(arguments, in, out, err);
    // Must be read inside the scope, since the environment's destructor puts the locale back.
    run.userLocaleAfter = HostLocale::userLocale().tag();
  }
  run.output = out.str();
  run.error = err.str();
  return run;
}
