// The runner's options, as one table (kOptions in runner_options.cc): the
// parser, the --help text and the defaults all come from its rows, so an
// option is one row there plus its field here. `program --help` lists them.
//
//   program [options] [command] [options]
//
// A word that starts with '-' is an option (-h and -V are the short forms
// of --help and --version); the first other word names the
// command, and any further ones are the command's operands (a command that
// takes none refuses them). An option with a value takes
// it as the next argument or after '='. Pure functions; nothing here
// touches process state.
#ifndef RUNNER_RUNNER_OPTIONS_H_
#define RUNNER_RUNNER_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/locale.h"
#include "host/base/time_zone.h"
#include "host/log/log_level.h"

// Where the log goes (--log-target).
enum class RunnerLogTarget {
  automatic,      // the journal when the error stream is a journal stream, else the error stream
  errorStream,    // lines on the error stream
  journal,        // native journal entries, the error stream taking what the journal refuses
};

// How check and preview write what they find (--format).
enum class RunnerOutputFormat { text, json, html };

struct RunnerOptions {
  std::string command;                // the command word; empty when none was given
  std::vector<std::string> operands;  // the words after the command word
  std::optional<std::string> bundle;  // none: beside the executable, else installed (command.h)
  std::vector<std::string> bundles;   // every --bundle, in order (preview compares them)
  std::optional<HostLocale> locale;   // none: from the environment
  std::vector<HostLocale> locales;    // every --locale, in order (preview shows each)
  std::optional<HostTimeZone> timeZone;  // none: TZ, else the system's zone
  RunnerOutputFormat format = RunnerOutputFormat::text;
  bool strict = false;                // check: warnings fail too
  HostLogLevel logLevel{};
  RunnerLogTarget logTarget = RunnerLogTarget::automatic;
  double timeLimitSeconds = 0;
  double idleTimeoutSeconds = 0;      // serve on a socket: 0 never ends the connection
  std::size_t maxLineBytes = 0;
  std::size_t maxDepth = 0;
  std::size_t maxBodyBytes = 0;
  std::size_t maxTableBytes = 0;
  std::optional<HostLocale> developmentLanguage;  // check: a folder of tables without Info.json
  std::size_t lengthBudget = 0;       // check and preview: characters a body may have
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

// One option as the table describes it, for texts made from the table (the
// manual page, shell completion). Views into the table, which lives for
// the whole process.
struct RunnerOptionDescription {
  std::string_view name;          // "--time-limit"
  std::string_view shortName;     // "-h"; empty for none
  std::string_view valueName;     // "SECONDS"; empty for an option without a value
  std::string_view help;          // what it is
  std::string_view shownDefault;  // the default as --help tells it; empty: none
  std::string_view choices;       // the words it takes, space-separated; empty: any value
};

// Every option, in the table's order (the order of --help).
[[nodiscard]] std::vector<RunnerOptionDescription> runnerOptionDescriptions();

// Appends the options' part of the --help text: one entry per option, each
// with its default, in lines ending in a newline.
void appendRunnerOptionsHelp(std::string& out);

// Appends `text` as a --help entry: `label` in the left column, `text`
// wrapped in the right one.
void appendRunnerHelpEntry(std::string_view label, std::string_view text, std::string& out);

#endif  // RUNNER_RUNNER_OPTIONS_H_
