// Runs the program in process, the one way the C++ tests do: runHost with
// the given command line, input in memory, output and error stream
// collected, inside its own HostEnvironment, so that the bundle, user
// locale and log level a run sets are put back and nothing leaks from one
// run into the next.
#ifndef TESTS_SUPPORT_PROGRAM_RUN_H_
#define TESTS_SUPPORT_PROGRAM_RUN_H_

#include <string>
#include <string_view>
#include <vector>

struct ProgramRun {
  int status = 0;
  std::string output;
  std::string error;
  // The user locale the run left behind, before it was put back.
  std::string userLocaleAfter;

  // The output and the error stream, one element per line, without the
  // newlines.
  std::vector<std::string> outputLines() const;
  std::vector<std::string> errorLines() const;
};

// Runs `program arguments...` on `input`.
ProgramRun runProgram(std::vector<std::string> arguments, std::string_view input = {},
                      std::string program = "program");

// `text` split at newlines; a last line without one counts.
std::vector<std::string> splitLines(std::string_view text);

#endif  // TESTS_SUPPORT_PROGRAM_RUN_H_
