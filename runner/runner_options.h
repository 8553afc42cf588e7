// The runner's options, as one table (kOptions in runner_options.cc): the
// parser, the --help text and the defaults all come from its rows, so an
// option is one row there plus its field here. `program --help` lists them.
//
//   program [options] [command] [options]
//
// A word that starts with '-' is an option; the first other word names the
// command, and any further one is an error. An option with a value takes
// it as the next argument or after '='. Pure functions; nothing here
// touches process state.
#ifndef RUNNER_RUNNER_OPTIONS_H_
#define RUNNER_RUNNER_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/locale.h"
#include "host/log_level.h"

struct RunnerOptions {
  std::string command;                // the command word; empty when none was given
  std::optional<std::string> bundle;  // none: "<program>.bundle" beside the executable
  std::optional<HostLocale> locale;   // none: from the environment
  HostLogLevel logLevel{};
  double timeLimitSeconds = 0;
  std::size_t maxLineBytes = 0;
  std::size_t maxDepth = 0;
  std::size_t maxBodyBytes = 0;
  std::size_t maxTableBytes = 0;
  bool help = false;
  bool version = false;
};

// The options as they are when none is given.
[[nodiscard]] RunnerOptions defaultRunnerOptions();

// Reads the options after the program path (`arguments` without its first
// element), starting from the defaults. On a bad command line returns
// std::nullopt and sets `error` to one line saying what is wrong ("unknown
// option: --foo", "--time-limit needs a number of seconds, not 'abc'", ...).
[[nodiscard]] std::optional<RunnerOptions> parseRunnerOptions(
    std::span<const std::string> arguments, std::string& error);

// Appends the options' part of the --help text: one entry per option, each
// with its default, in lines ending in a newline.
void appendRunnerOptionsHelp(std::string& out);

// Appends `text` as a --help entry: `label` in the left column, `text`
// wrapped in the right one.
void appendRunnerHelpEntry(std::string_view label, std::string_view text, std::string& out);

#endif  // RUNNER_RUNNER_OPTIONS_H_
