/*
 * Parses the runner's command line against one table of option rows. Each row carries its names,
 * value placeholder, help text, default and a reader that stores the value into RunnerOptions.
 * Defaults are made by running each row's reader on its default text, so a default passes the same
 * checks as a given value. parseRunnerOptions starts from those defaults and applies the arguments
 * in order, so a later value replaces an earlier one, while --bundle and --locale also collect
 * every value in a list. The same rows produce the wrapped --help listing and the descriptions
 * used for completion.
 */
#include "runner/runner_options.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "host/base/json_reader.h"

namespace {

// Larger limits than this are refused outright: the reader holds a whole
// line in memory, a body and a table are built whole.
constexpr std::size_t kMaxBytesLimit = std::size_t{1} << 30;

// --help entries: the label from column 2, the text from kHelpColumn, no
// line longer than kHelpWidth unless one word is.
constexpr std::size_t kHelpColumn = 24;
// With entries starting at column 24, a help text gets 48 columns per line before it wraps.
constexpr std::size_t kHelpWidth = 72;

// Reads an option's value into `options`; false with `error` set when the
// value will not do. `name` is the option's, for the message.
using ReadOption = bool (*)(std::string_view name, std::string_view value, RunnerOptions& options,
                            std::string& error);

// One row per option; the order of kOptions is the order of --help and of
// runnerOptionDescriptions.
struct OptionRow {
  std::string_view name;          // "--time-limit"
  std::string_view shortName;     // "-h"; empty for none
  std::string_view valueName;     // "SECONDS"; empty for an option without a value
  std::string_view help;          // what it is, for --help
  std::string_view defaultValue;  // read like a given value to make the default; empty: none
  std::string_view defaultNote;   // the default as --help tells it, when it is found at run time
  std::string_view choices;       // the words it takes, space-separated, for completion; empty: any
  ReadOption read;
};

// No escaping: a value that holds a quote is shown as it is.
std::string quoted(std::string_view text) {
  std::string out = "'";
  out.append(text);
  out.push_back('\'');
  return out;
}

bool readCount(std::string_view name, std::string_view text, std::size_t maximum,
               std::size_t& out, std::string& error) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars must consume the whole text, so "12k" fails where parsing stops at 'k', and ""
  // fails as invalid. "-1" is refused because the unsigned parse takes no sign, and "0" is refused
  // by the lower bound.
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || value < 1 || value > maximum) {
    error = std::string(name) + " needs a whole number from 1 to " + std::to_string(maximum) +
            ", not " + quoted(text);
    return false;
  }
  out = value;
  return true;
}

// A number of seconds, 0 or more, written as a decimal.
bool readSeconds(std::string_view name, std::string_view text, double& out, std::string& error) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  // The fixed format takes "30" and "1.5" but not "1e3". "inf" and "nan" do parse, which is why
  // isfinite is checked as well.
  auto [p, ec] = std::from_chars(text.data(), end, seconds, std::chars_format::fixed);
  if (ec != std::errc() || p != end || !std::isfinite(seconds) || seconds < 0) {
    error = std::string(name) + " needs a number of seconds, not " + quoted(text);
    return false;
  }
  out = seconds;
  return true;
}

// One word an option takes, and what it stands for.
template <typename T>
struct Choice {
  std::string_view word;
  T value;
};

// Reads one of `choices` by its word; the error lists them in their order
// ("needs a, b or c, not 'x'").
template <typename T>
bool readChoice(std::string_view name, std::string_view text,
                std::initializer_list<Choice<T>> choices, T& out, std::string& error) {
  // The match is exact and case-sensitive, so "Text" does not select text.
  for (const Choice<T>& choice : choices) {
    if (choice.word == text) {
      out = choice.value;
      return true;
    }
  }
  // Lists the words with ", " between them and " or " before the last. For --format given "pdf",
  // index 1 gets ", " and index 2 (the last of 3) gets " or ", giving "--format needs text, json
  // or html, not 'pdf'".
  error = std::string(name) + " needs ";
  std::size_t index = 0;
  for (const Choice<T>& choice : choices) {
    if (index > 0) error.append(index + 1 == choices.size() ? " or " : ", ");
    error.append(choice.word);
    ++index;
  }
  error.append(", not " + quoted(text));
  return false;
}

// Each reader gets the row's long name even when the short name was typed, so every message names
// the long form.
constexpr OptionRow kOptions[] = {
    {"--bundle", "", "DIR", "the extension bundle", "",
     // ZVK_DATADIR_FROM_BINDIR: the install's data folder from its program
     // folder, set by the build.
     "<program>.bundle beside the program, else " ZVK_DATADIR_FROM_BINDIR
     "/<program>/<program>.bundle from there",
     "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       // Catches "--bundle=" and "--bundle ''", which would otherwise name an empty directory.
       if (value.empty()) {
         error = std::string(name) + " needs a directory";
         return false;
       }
       // bundle ends up with the last directory given; bundles keeps every one in order.
       options.bundle = std::string(value);
       options.bundles.emplace_back(value);
       return true;
     }},
    {"--locale", "", "TAG", "the user's locale, a language tag such as de-DE", "",
     "LC_ALL, LC_MESSAGES or LANG, else en", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       // A malformed tag clears options.locale here, but the failed read ends the whole parse, so
       // the cleared field is never used.
       options.locale = HostLocale::fromTag(value);
       if (!options.locale) {
         error = std::string(name) + " needs a well-formed language tag, not " + quoted(value);
         return false;
       }
       // locales gets each valid tag, in order, alongside the last one in locale.
       options.locales.push_back(*options.locale);
       return true;
     }},
    {"--log-level", "", "LEVEL", "debug, info, default or error", "default", "",
     "debug info default error",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       const std::optional<HostLogLevel> level = hostLogLevelFromName(value);
       if (!level) {
         error = std::string(name) + " needs debug, info, default or error, not " + quoted(value);
         return false;
       }
       options.logLevel = *level;
       return true;
     }},
    {"--log-target", "", "TARGET",
     "stderr, journal, or auto: the journal when standard error is a journal stream", "auto", "",
     "auto stderr journal",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readChoice<RunnerLogTarget>(name, value,
                                          {{"auto", RunnerLogTarget::automatic},
                                           {"stderr", RunnerLogTarget::errorStream},
                                           {"journal", RunnerLogTarget::journal}},
                                          options.logTarget, error);
     }},
    {"--time-zone", "", "ZONE", "the user's time zone, an IANA name such as America/Sao_Paulo",
     "", "TZ, else the system's zone", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       // This row has no defaultValue, so timeZone stays unset unless the option is given; the
       // note only tells --help that the zone is found at run time.
       options.timeZone = HostTimeZone::fromName(value);
       if (!options.timeZone) {
         error = std::string(name) + " needs a time zone name, not " + quoted(value);
         return false;
       }
       return true;
     }},
    {"--time-limit", "", "SECONDS",
     "time from reading a request to telling the extension its time expires", "30", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readSeconds(name, value, options.timeLimitSeconds, error);
     }},
    {"--idle-timeout", "", "SECONDS",
     "when the input is a socket: no complete line for this long ends the connection, after "
     "answering every line; 0 never ends it (a pipe or file is never cut)",
     "60", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readSeconds(name, value, options.idleTimeoutSeconds, error);
     }},
    {"--max-line-bytes", "", "N", "longest request line", "1048576", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readCount(name, value, kMaxBytesLimit, options.maxLineBytes, error);
     }},
    {"--max-depth", "", "N", "deepest JSON nesting of a request", "64", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       // The nesting limit cannot exceed the JSON reader's own ceiling, kHostJsonMaxDepthLimit.
       return readCount(name, value, kHostJsonMaxDepthLimit, options.maxDepth, error);
     }},
    {"--max-body-bytes", "", "N", "longest body text; a longer one is cut", "65536", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readCount(name, value, kMaxBytesLimit, options.maxBodyBytes, error);
     }},
    {"--max-table-bytes", "", "N", "largest string table file; a larger one counts as empty",
     "4194304", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readCount(name, value, kMaxBytesLimit, options.maxTableBytes, error);
     }},
    {"--format", "", "FORMAT", "how check and preview write: text, json, or html (preview only)",
     "text", "", "text json html",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readChoice<RunnerOutputFormat>(name, value,
                                             {{"text", RunnerOutputFormat::text},
                                              {"json", RunnerOutputFormat::json},
                                              {"html", RunnerOutputFormat::html}},
                                             options.format, error);
     }},
    {"--strict", "", "", "check: warnings fail too", "", "", "",
     [](std::string_view, std::string_view, RunnerOptions& options, std::string&) {
       // A flag takes no value: "--strict=yes" is refused as an unknown option before this reader
       // runs.
       options.strict = true;
       return true;
     }},
    {"--development-language", "", "TAG",
     "check: the tables' development language; the folder then needs no Info.json", "", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       options.developmentLanguage = HostLocale::fromTag(value);
       if (!options.developmentLanguage) {
         error.assign(name);
         error.append(" needs a well-formed language tag, not ");
         error.append(quoted(value));
         return false;
       }
       return true;
     }},
    {"--length-budget", "", "N",
     "check and preview: warn of a body longer than N characters (a banner shows about 150)",
     "150", "", "",
     [](std::string_view name, std::string_view value, RunnerOptions& options,
        std::string& error) {
       return readCount(name, value, kMaxBytesLimit, options.lengthBudget, error);
     }},
    {"--help", "-h", "", "show this text", "", "", "",
     [](std::string_view, std::string_view, RunnerOptions& options, std::string&) {
       options.help = true;
       return true;
     }},
    {"--version", "-V", "",
     "show the program's version and its bundle's; status 1 when the bundle cannot be read", "",
     "", "",
     [](std::string_view, std::string_view, RunnerOptions& options, std::string&) {
       options.version = true;
       return true;
     }},
};

// Matches the long name or, when a row has one, the short name exactly; combined short flags such
// as "-hV" match no row.
const OptionRow* findOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if (row.name == name || (!row.shortName.empty() && row.shortName == name)) return &row;
  }
  return nullptr;
}

}  // namespace

// Only rows with a defaultValue run here, and their results are ignored; the fields of the other
// rows keep RunnerOptions' own initial values.
RunnerOptions defaultRunnerOptions() {
  RunnerOptions options;
  std::string ignored;
  for (const OptionRow& row : kOptions) {
    // The rows' defaults are known good: a test reads them all.
    if (!row.defaultValue.empty()) (void)row.read(row.name, row.defaultValue, options, ignored);
  }
  return options;
}

std::optional<RunnerOptions> parseRunnerOptions(std::span<const std::string> arguments,
                                                std::string& error) {
  RunnerOptions options = defaultRunnerOptions();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Any argument not starting with '-' is positional: the first becomes the command, the rest
    // operands, so options may come before or after the command. A lone "-" starts with '-' and is
    // looked up as an option, which fails.
    if (!argument.starts_with('-')) {
      if (options.command.empty()) {
        options.command = argument;
      } else {
        options.operands.emplace_back(argument);
      }
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    // Only a long "--name=value" is split at the first '='; "-h=1" is looked up whole and refused.
    // "--time-limit=" gives an empty value, which the reader then refuses.
    if (const auto equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const OptionRow* row = findOption(name);
    // A known flag given a value with "=" is reported as an unknown option, quoting the whole
    // argument.
    if (row == nullptr || (row->valueName.empty() && value)) {
      error = "unknown option: " + std::string(argument);
      return std::nullopt;
    }
    // A valued option without "=" takes the next argument even when that starts with '-':
    // "--locale --strict" reads "--strict" as the tag and fails there.
    if (!row->valueName.empty() && !value) {
      if (i + 1 == arguments.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      value = arguments[++i];
    }
    // Flags are read with an empty value; a valued option always has one by now.
    if (!row->read(row->name, value.value_or(""), options, error)) return std::nullopt;
  }
  return options;
}

// Writes the label from column 2 and pads to kHelpColumn. "--bundle DIR" ends at column 14 and
// gets 10 spaces; "--development-language TAG" ends past column 24 and gets one space, so its text
// starts on the label's line.
void appendRunnerHelpEntry(std::string_view label, std::string_view text, std::string& out) {
  out.append("  ");
  out.append(label);
  std::size_t column = 2 + label.size();
  bool lineStart = true;
  while (!text.empty()) {
    // Splits on single spaces: two spaces in a row make an empty word, which adds one extra space
    // to the output.
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    // The wrap is only checked after a line's first word, so a word longer than the width is still
    // written whole on its own line.
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      out.push_back('\n');
      // After a wrap, column 0 gets the full indent of kHelpColumn spaces, aligning the
      // continuation under the text.
      column = 0;
      lineStart = true;
    }
    if (lineStart) {
      const std::size_t indent = column < kHelpColumn ? kHelpColumn - column : 1;
      out.append(indent, ' ');
      column += indent;
      lineStart = false;
    } else {
      out.push_back(' ');
      ++column;
    }
    out.append(word);
    column += word.size();
  }
  // An empty text leaves just the label and its newline.
  out.push_back('\n');
}

std::vector<RunnerOptionDescription> runnerOptionDescriptions() {
  std::vector<RunnerOptionDescription> descriptions;
  for (const OptionRow& row : kOptions) {
    // Offers the same default as --help shows: defaultValue when set, else the note.
    descriptions.push_back({row.name, row.shortName, row.valueName, row.help,
                            row.defaultValue.empty() ? row.defaultNote : row.defaultValue,
                            row.choices});
  }
  return descriptions;
}

void appendRunnerOptionsHelp(std::string& out) {
  std::string label;
  std::string text;
  for (const OptionRow& row : kOptions) {
    label.clear();
    // The short name comes first when there is one, as "-h, --help".
    if (!row.shortName.empty()) {
      label.append(row.shortName);
      label.append(", ");
    }
    label.append(row.name);
    if (!row.valueName.empty()) {
      label.push_back(' ');
      label.append(row.valueName);
    }
    text = row.help;
    const std::string_view shownDefault =
        row.defaultValue.empty() ? row.defaultNote : row.defaultValue;
    // Appends, for instance, " (default: 30)" to --time-limit's help; options with neither a value
    // nor a note get no default clause.
    if (!shownDefault.empty()) {
      text.append(" (default: ");
      text.append(shownDefault);
      text.push_back(')');
    }
    appendRunnerHelpEntry(label, text, out);
  }
}
