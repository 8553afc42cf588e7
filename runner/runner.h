// The process entry: reads the command line and runs the command it names.
//
//   program [options] [command] [options]
//
// Commands (the command table, runner/command_table.h; `program --help`
// lists them):
//   serve     serves JSON-lines requests (runner/serve_command.h); the default
//   check     checks a bundle's tables (runner/check_command.h)
//   preview   shows a payload in every language (runner/preview_command.h)
//   help      the usage, or what one command does (runner/help_command.h)
// --help (-h) writes the usage; --version (-V) the program's version and
// its bundle's, or status 1 when the bundle cannot be read.
// Options: runner/runner_options.h. A bad command line is reported on the
// error stream as "<program>: <what is wrong>" with a pointer to --help,
// and ends the run with status 2.
#ifndef RUNNER_RUNNER_H_
#define RUNNER_RUNNER_H_

#include <iosfwd>
#include <span>
#include <string>

#include "runner/runner_io.h"

// The process entry: runs the host on the process's standard streams and
// exits with its status. Never returns.
[[noreturn]] void runHostedExtension(int argc, char** argv);

// The same on the given streams; returns the exit status (see
// runner/command.h: 0 when the command succeeded; non-zero for a bad
// command line, a start-up error, a failed write or read, or a stop
// signal). `arguments[0]` is the program's path.
int runHost(std::span<const std::string> arguments, RunnerIo& io);

// The same on C++ streams (runner/stream_io.h), for running in-process.
int runHost(std::span<const std::string> arguments, std::istream& input,
            std::ostream& output, std::ostream& error);

#endif  // RUNNER_RUNNER_H_
