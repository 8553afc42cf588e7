#include "runner/runner_options.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Longer lines than this are refused outright: the reader holds a whole line
// in memory.
constexpr std::size_t kMaxLineBytesLimit = std::size_t{1} << 30;

std::string quoted(std::string_view text) {
  std::string out = "'";
  out.append(text);
  out.push_back('\'');
  return out;
}

std::optional<std::size_t> parseCount(std::string_view text, std::size_t minimum,
                                      std::size_t maximum) {
  std::size_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || value < minimum || value > maximum) return std::nullopt;
  return value;
}

std::optional<double> parseSeconds(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || p != end || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<RunnerOptions> parseRunnerOptions(std::span<const std::string> arguments,
                                                        std::string& error) {
  RunnerOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--help") {
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (const auto equals = argument.find('='); argument.starts_with("--") &&
                                                equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const bool takesValue = name == "--bundle" || name == "--locale" || name == "--log-level" ||
                            name == "--time-limit" || name == "--max-line-bytes" ||
                            name == "--max-depth";
    if (!takesValue) {
      error = "unknown option: " + std::string(argument);
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == arguments.size()) {
        error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      value = arguments[++i];
    }

    if (name == "--bundle") {
      if (value->empty()) {
        error = "--bundle needs a directory";
        return std::nullopt;
      }
      options.bundle = std::string(*value);
    } else if (name == "--locale") {
      options.locale = HostLocale::fromTag(*value);
      if (!options.locale) {
        error = "--locale needs a well-formed language tag, not " + quoted(*value);
        return std::nullopt;
      }
    } else if (name == "--log-level") {
      auto level = hostLogLevelFromName(*value);
      if (!level) {
        error = "--log-level needs debug, info, default or error, not " + quoted(*value);
        return std::nullopt;
      }
      options.logLevel = *level;
    } else if (name == "--time-limit") {
      auto seconds = parseSeconds(*value);
      if (!seconds) {
        error = "--time-limit needs a number of seconds, not " + quoted(*value);
        return std::nullopt;
      }
      options.timeLimitSeconds = *seconds;
    } else if (name == "--max-line-bytes") {
      auto bytes = parseCount(*value, 1, kMaxLineBytesLimit);
      if (!bytes) {
        error = "--max-line-bytes needs a whole number from 1 to " +
                std::to_string(kMaxLineBytesLimit) + ", not " + quoted(*value);
        return std::nullopt;
      }
      options.maxLineBytes = *bytes;
    } else {
      auto depth = parseCount(*value, 1, kHostJsonMaxDepthLimit);
      if (!depth) {
        error = "--max-depth needs a whole number from 1 to " +
                std::to_string(kHostJsonMaxDepthLimit) + ", not " + quoted(*value);
        return std::nullopt;
      }
      options.maxDepth = *depth;
    }
  }
  return options;
}

std::string runnerUsage(std::string_view program) {
  std::string usage = "Usage: ";
  usage.append(program);
  usage.append(
      " [options]\n"
      "Reads one JSON notification request per line from standard input and\n"
      "writes one JSON answer per line to standard output.\n"
      "\n"
      "Options:\n"
      "  --bundle DIR          the extension bundle (default: <program>.bundle\n"
      "                        beside the program)\n"
      "  --locale TAG          the user's locale, a language tag such as de-DE\n"
      "                        (default: LC_ALL, LC_MESSAGES or LANG, else en)\n"
      "  --log-level LEVEL     debug, info, default or error (default: default)\n"
      "  --time-limit SECONDS  time a request may take (default: 30)\n"
      "  --max-line-bytes N    longest request line (default: 1048576)\n"
      "  --max-depth N         deepest JSON nesting of a request (default: 64)\n"
      "  --help                show this text\n"
      "  --version             show the program's version\n");
  return usage;
}
