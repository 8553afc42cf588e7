// The process entry and the JSON-lines runner that feeds requests in.
//
//   program [--bundle DIR] [--locale TAG] [--log-level debug|info|default|error]
//           [--time-limit SECONDS] [--max-line-bytes N] [--max-depth N]
//           [--help] [--version]
//
// The runner opens the extension bundle (--bundle, else "<program>.bundle"
// beside the executable), makes one instance of the class that Info.json
// names under "PrincipalClass", and then reads one JSON request per line
// from the input and writes exactly one JSON answer line per input line, in
// input order:
//   request  {"identifier": "r-1", "locale": "de-DE", "content": {"title": ...,
//             "subtitle": ..., "body": ..., "sound": ..., "badge": 3,
//             "categoryIdentifier": ..., "threadIdentifier": ...,
//             "userInfo": {...}}}
//   answer   {"identifier": "r-1", "content": {...}} (+ "suppressed": true
//             when the delivered content is empty)
//   error    {"error": "<what is wrong>", "line": N} (+ "identifier" when
//             it could be read)
// Output is flushed whenever no further input is waiting, and at exit. Host
// diagnostics (start-up errors, late handler calls) go to the error stream.
#ifndef RUNNER_RUNNER_H_
#define RUNNER_RUNNER_H_

#include <iosfwd>
#include <span>
#include <string>

// The process entry: runs the host on the process's standard streams and
// exits with its status. Never returns.
[[noreturn]] void runHostedExtension(int argc, char** argv);

// The same host on the given streams; returns the exit status (0 at end of
// input, non-zero for a start-up error or a failed write). `arguments[0]` is
// the program's path. Sets the process's bundle, user locale, log level and
// log sink (to `error`) for the run and restores the sink afterwards.
int runHost(std::span<const std::string> arguments, std::istream& input,
            std::ostream& output, std::ostream& error);

#endif  // RUNNER_RUNNER_H_
