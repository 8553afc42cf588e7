#include "runner/runner_options.h"

#include "host/resource_bundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The defaults come from the option table's rows, through the same reading
// as a given value.
TEST(RunnerOptionsTest, Defaults) {
  std::string error;
  const std::optional<RunnerOptions> parsed = parseRunnerOptions({}, error);
  ASSERT_TRUE(parsed) << error;
  for (const RunnerOptions& options : {defaultRunnerOptions(), *parsed}) {
    EXPECT_EQ(options.command, "");
    EXPECT_EQ(options.bundle, std::nullopt);
    EXPECT_EQ(options.locale, std::nullopt);
    EXPECT_EQ(options.logLevel, HostLogLevel::default_);
    EXPECT_EQ(options.logTarget, RunnerLogTarget::automatic);
    EXPECT_EQ(options.timeLimitSeconds, 30);
    EXPECT_EQ(options.idleTimeoutSeconds, 60);
    EXPECT_EQ(options.maxLineBytes, 1048576u);
    EXPECT_EQ(options.maxDepth, 64u);
    // The host's own defaults, so that a bundle used without the runner
    // has the same limits.
    EXPECT_EQ(options.maxBodyBytes, kHostDefaultMaxBodyBytes);
    EXPECT_EQ(options.maxTableBytes, kHostDefaultMaxTableBytes);
    EXPECT_FALSE(options.help);
    EXPECT_FALSE(options.version);
  }
}

// The words a row offers for completion are the words its parser takes,
// and the shown default of a row with words is one of them.
TEST(RunnerOptionsTest, ChoicesAreWhatTheParserTakes) {
  for (const RunnerOptionDescription& option : runnerOptionDescriptions()) {
    if (option.choices.empty()) continue;
    SCOPED_TRACE(option.name);
    std::string_view words = option.choices;
    bool defaultIsOne = false;
    while (!words.empty()) {
      const std::string_view word = words.substr(0, words.find(' '));
      words.remove_prefix(std::min(words.size(), word.size() + 1));
      defaultIsOne = defaultIsOne || word == option.shownDefault;
      std::string error;
      EXPECT_TRUE(parseRunnerOptions(
          std::vector<std::string>{std::string(option.name), std::string(word)}, error))
          << word << ": " << error;
    }
    EXPECT_TRUE(defaultIsOne) << option.shownDefault;
  }
}

TEST(RunnerOptionsTest, ShortForms) {
  std::string error;
  const std::optional<RunnerOptions> help = parseRunnerOptions(std::vector<std::string>{"-h"}, error);
  ASSERT_TRUE(help) << error;
  EXPECT_TRUE(help->help);
  const std::optional<RunnerOptions> version =
      parseRunnerOptions(std::vector<std::string>{"check", "-V"}, error);
  ASSERT_TRUE(version) << error;
  EXPECT_TRUE(version->version);
  EXPECT_EQ(version->command, "check");
  // Only the two short forms there are; no bundling, no value after '='.
  for (const char* argument : {"-x", "-hV", "-h=1", "-V=1"}) {
    SCOPED_TRACE(argument);
    EXPECT_FALSE(parseRunnerOptions(std::vector<std::string>{argument}, error));
    EXPECT_EQ(error, std::string("unknown option: ") + argument);
  }
}

// Each option's --help entry tells the default it has.
TEST(RunnerOptionsTest, HelpTellsTheDefaults) {
  std::string help;
  appendRunnerOptionsHelp(help);
  for (const char* entry :
       {"  --log-level LEVEL     debug, info, default or error (default: default)\n",
        "  --log-target TARGET   stderr, journal, or auto: the journal when\n"
        "                        standard error is a journal stream (default:\n"
        "                        auto)\n",
        "  --time-limit SECONDS  time from reading a request to telling the\n"
        "                        extension its time expires (default: 30)\n",
        "  --max-body-bytes N    longest body text; a longer one is cut (default:\n"
        "                        65536)\n",
        "  --max-line-bytes N    longest request line (default: 1048576)\n",
        "  --max-depth N         deepest JSON nesting of a request (default: 64)\n",
        "  --bundle DIR          the extension bundle (default: <program>.bundle\n"
        "                        beside the program, else\n"
        "                        ../share/<program>/<program>.bundle from there)\n",
        "  -h, --help            show this text\n"}) {
    EXPECT_NE(help.find(entry), std::string::npos) << entry << "in\n" << help;
  }
}

TEST(RunnerOptionsTest, CommandIsTheFirstWordThatIsNoOption) {
  const struct {
    std::vector<std::string> arguments;
    const char* command;
  } kCases[] = {
      {{}, ""},
      {{"check"}, "check"},
      {{"--max-depth", "3", "check", "--locale=de"}, "check"},
      {{"--bundle", "serve"}, ""},  // a value, not a command
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    std::string error;
    const std::optional<RunnerOptions> options = parseRunnerOptions(c.arguments, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->command, c.command);
  }
}

// --time-zone takes a zone of the system's database; anything else is a bad
// command line, as a malformed --locale is.
TEST(RunnerOptionsTest, TimeZone) {
  std::string error;
  std::optional<RunnerOptions> options =
      parseRunnerOptions(std::vector<std::string>{"--time-zone", "America/Sao_Paulo"}, error);
  ASSERT_TRUE(options) << error;
  ASSERT_TRUE(options->timeZone);
  EXPECT_EQ(options->timeZone->name(), "America/Sao_Paulo");
  EXPECT_FALSE(parseRunnerOptions(std::vector<std::string>{"--time-zone=Mars/Base"}, error));
  EXPECT_EQ(error, "--time-zone needs a time zone name, not 'Mars/Base'");
}

}  // namespace
