// The runner's command line: what each option means, its default, and how a
// bad command line is reported.
//
//   --bundle DIR          the extension bundle (default: "<program>.bundle"
//                         beside the executable)
//   --locale TAG          the user's locale (default: from LC_ALL,
//                         LC_MESSAGES, LANG, else "en")
//   --log-level LEVEL     debug, info, default or error (default: default)
//   --time-limit SECONDS  how long a request may take, fractions allowed
//                         (default: 30)
//   --max-line-bytes N    the longest request line (default: 1048576)
//   --max-depth N         the deepest JSON nesting of a request, at most
//                         kHostJsonMaxDepthLimit (default: 64)
//   --help, --version
// Each option with a value takes it as the next argument or after '='.
// Pure functions; nothing here touches process state.
#ifndef RUNNER_RUNNER_OPTIONS_H_
#define RUNNER_RUNNER_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/json_reader.h"
#include "host/locale.h"
#include "host/system_log.h"

struct RunnerOptions {
  std::optional<std::string> bundle;
  std::optional<HostLocale> locale;
  HostLogLevel logLevel = HostLogLevel::default_;
  double timeLimitSeconds = 30;
  std::size_t maxLineBytes = 1048576;
  std::size_t maxDepth = kHostDefaultJsonMaxDepth;
  bool help = false;
  bool version = false;
};

// Reads the options after the program path (`arguments` without its first
// element). On a bad command line returns std::nullopt and sets `error` to
// one line saying what is wrong ("unknown option: --foo",
// "--time-limit needs a number of seconds, not 'abc'", ...).
std::optional<RunnerOptions> parseRunnerOptions(std::span<const std::string> arguments,
                                                        std::string& error);

// The usage text for `program`, several lines ending in a newline.
std::string runnerUsage(std::string_view program);

#endif  // RUNNER_RUNNER_OPTIONS_H_
