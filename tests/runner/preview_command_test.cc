#include "runner/preview_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/base/escaping.h"
#include "host/base/json_reader.h"
#include "kit/notification_payload.h"
#include "runner/display_width.h"
#include "runner/payload_preview.h"
#include "runner/preview_page.h"
#include "runner/runner.h"
#include "tests/support/program_run.h"

namespace {

// The bundle that ships with the product, given as a build-time path.
const std::string kShippedBundle = ZVK_SHIPPED_BUNDLE;
// An older fixture bundle, version 0.9.0, placed ahead of the shipped bundle where a test compares
// versions.
const std::string kOldBundle = ZVK_TEST_FIXTURES "/preview/old.bundle";
// The example request file, one JSON request per line, two directories above the fixtures.
const std::string kExampleRequests = ZVK_TEST_FIXTURES "/../../examples/requests.jsonl";

struct CommandRun {
  int status;
  std::vector<std::string> lines;
  std::string error;
};

// The input becomes the program's standard input; an empty string gives it nothing to read.
CommandRun run(std::vector<std::string> arguments, const std::string& input) {
  const ProgramRun ran = runProgram(std::move(arguments), input);
  return {ran.status, ran.outputLines(), ran.error};
}

// A line that is not a JSON object records a failure but yields an empty dictionary, so later
// lookups find nothing instead of crashing.
HostDictionary object(const std::string& line) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(line, error);
  EXPECT_TRUE(value && value->asDictionary()) << line << ": " << error;
  return value && value->asDictionary() ? *value->asDictionary() : HostDictionary();
}

std::string textOf(const HostDictionary& dictionary, std::string_view key) {
  const HostValue* value = dictionary.find(key);
  return value && value->asText() ? *value->asText() : std::string("<none>");
}

// Each example request, previewed for its own locale, gives the body that
// serving it gives, under the default limits and under limits that cut
// bodies short or leave the larger tables out.
TEST(PreviewCommandTest, GivesTheBodyThatServingGives) {
  std::ifstream file(kExampleRequests);
  std::vector<std::string> requests;
  // Each line of the example file is one request.
  for (std::string line; std::getline(file, line);) requests.push_back(line);
  ASSERT_FALSE(requests.empty());
  std::string all;
  // Serve takes all requests on one input and answers each on its own line.
  for (const std::string& request : requests) all += request + "\n";
  // Each limit set is tried in turn: no options, a body limit of 12 bytes that cuts bodies short,
  // and a table limit of 850 bytes that leaves the larger tables out.
  const std::vector<std::string> kLimits[] = {
      {}, {"--max-body-bytes", "12"}, {"--max-table-bytes", "850"}};
  for (const std::vector<std::string>& limits : kLimits) {
    SCOPED_TRACE(limits.empty() ? "default limits" : limits[0]);
    std::vector<std::string> serve = {"--bundle", kShippedBundle, "--locale", "en", "serve"};
    // The limit options go in front of --bundle, ahead of the command word.
    serve.insert(serve.begin(), limits.begin(), limits.end());
    const CommandRun served = run(serve, all);
    // One answer line per request, in request order, so answer i belongs to request i.
    ASSERT_EQ(served.lines.size(), requests.size());

    for (std::size_t i = 0; i < requests.size(); ++i) {
      SCOPED_TRACE(requests[i]);
      // Each request names its own locale, and the preview is run for that locale.
      const std::string locale = textOf(object(requests[i]), "locale");
      std::vector<std::string> preview = {"--bundle", kShippedBundle, "--locale", locale,
                                          "--format", "json",          "preview"};
      preview.insert(preview.begin(), limits.begin(), limits.end());
      // Only this one request is previewed, with the same limits as the serve run.
      const CommandRun previewed = run(preview, requests[i]);
      ASSERT_EQ(previewed.status, 0) << previewed.error;
      ASSERT_EQ(previewed.lines.size(), 1u);
      const HostDictionary outcome = object(previewed.lines[0]);
      const HostDictionary answer = object(served.lines[i]);
      EXPECT_EQ(textOf(outcome, "locale"), locale);
      const HostValue* content = answer.find("content");
      ASSERT_TRUE(content && content->asDictionary());
      // For a suppressed answer, the test asks only that the preview also says so, not that the
      // two reasons match.
      if (answer.find("suppressed")) {
        EXPECT_NE(outcome.find("suppressed"), nullptr);
      } else {
        EXPECT_EQ(textOf(outcome, "body"), textOf(*content->asDictionary(), "body"));
      }
    }
  }
}

// Each row tells which table supplied its text: the locale's own, the
// development language's for a language without a table (marked as
// untranslated in JSON and in the text table), and the development
// language's rewritten for a pseudo-locale, whose body serving gives too,
// its argument intact.
TEST(PreviewCommandTest, TellsTheTableThatSuppliedEachText) {
  // A new-message key with one argument, "Ana".
  const std::string payload =
      R"({"ZVKUserNotificationFormatStringKey": "NotificationNewMessageFormat", )"
      R"("ZVKUserNotificationFormatStringArgsKey": ["Ana"]})";
  // Each case gives the locale, the table expected to supply its text, whether the row is marked
  // untranslated, whether the locale is a pseudo-locale, and a body to compare or null to skip
  // that comparison.
  const struct {
    const char* locale;
    const char* table;
    bool untranslated;
    bool pseudo;
    const char* body;
  } kCases[] = {
      {"en-US", "strings/en.json", false, false, "New message from Ana"},
      {"pt-BR", "strings/pt-BR.json", false, false, nullptr},
      {"ru", "strings/en.json", true, false, "New message from Ana"},
      {"en-XA", "strings/en.json", false, true, "[Ñéŵ ɱéššåğé ƒŕöɱ Ana one two]"},
      {"ar-XB", "strings/en.json", false, true, nullptr},
  };
  // All five locales go into one run, which prints one JSON line per locale, in the order given.
  std::vector<std::string> arguments = {"--bundle", kShippedBundle, "--format", "json"};
  for (const auto& c : kCases) {
    arguments.push_back("--locale");
    arguments.push_back(c.locale);
  }
  arguments.push_back("preview");
  const CommandRun previewed = run(arguments, payload);
  ASSERT_EQ(previewed.status, 0) << previewed.error;
  ASSERT_EQ(previewed.lines.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.locale);
    const HostDictionary outcome = object(previewed.lines[i]);
    EXPECT_EQ(textOf(outcome, "table"), c.table);
    const HostValue* untranslated = outcome.find("untranslated");
    // Every row carries "untranslated" as a boolean, true only for ru, which has no table of its
    // own.
    ASSERT_TRUE(untranslated && untranslated->asBoolean());
    EXPECT_EQ(*untranslated->asBoolean(), c.untranslated);
    EXPECT_EQ(textOf(outcome, "pseudo"), c.pseudo ? c.locale : "<none>");
    if (c.body) {
      EXPECT_EQ(textOf(outcome, "body"), c.body);
    }
    if (c.pseudo) {
      // The pseudo rewrite leaves the argument as it is; only the table's own text is changed.
      EXPECT_NE(textOf(outcome, "body").find("Ana"), std::string::npos);
      // Serving a request in the pseudo-locale gives the same body.
      const CommandRun served = run({"--bundle", kShippedBundle},
                                    std::string(R"({"identifier":"p","locale":")") + c.locale +
                                        R"(","content":{"userInfo":)" + payload + "}}\n");
      ASSERT_EQ(served.lines.size(), 1u);
      const HostDictionary answer = object(served.lines[0]);
      const HostValue* content = answer.find("content");
      ASSERT_TRUE(content && content->asDictionary());
      EXPECT_EQ(textOf(*content->asDictionary(), "body"), textOf(outcome, "body"));
    }
  }

  // Elements 2 and 3 are "--format" and "json", so removing them gives the text table instead.
  arguments.erase(arguments.begin() + 2, arguments.begin() + 4);
  const CommandRun table = run(arguments, payload);
  ASSERT_EQ(table.status, 0) << table.error;
  // The text table has a header, one row per locale and a legend line.
  ASSERT_EQ(table.lines.size(), std::size(kCases) + 2);
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(table.lines[i + 1]);
    // Only the untranslated row carries the "[from en]" mark after its key.
    EXPECT_EQ(table.lines[i + 1].find("NotificationNewMessageFormat [from en]") != std::string::npos,
              kCases[i].untranslated);
  }
}

// An ICU bundle's rows tell the case each plural took; a body longer than
// the length budget is flagged.
TEST(PreviewCommandTest, TellsTheIcuCasesTakenAndTheLengthBudget) {
  // The plural arguments are 21 and 3. In ru, 21 takes "one" because it ends in 1 but not 11, and
  // 3 takes "few"; in en both take "other", as kWant expects.
  const CommandRun previewed =
      run({"--bundle", ZVK_EXAMPLES "/icu", "--locale", "ru", "--locale", "en", "--format", "json",
           "--length-budget", "30", "preview"},
          R"({"ZVKUserNotificationFormatStringKey": "NotificationMediaSummaryFormat",
              "ZVKUserNotificationFormatStringArgsKey": [21, 3, "Ana"]})");
  ASSERT_EQ(previewed.status, 0) << previewed.error;
  ASSERT_EQ(previewed.lines.size(), 2u);
  const char* kWant[] = {
      R"("cases":[{"argument":"{0}","construct":"plural","case":"one"},)"
      R"({"argument":"{1}","construct":"plural","case":"few"}])",
      R"("cases":[{"argument":"{0}","construct":"plural","case":"other"},)"
      R"({"argument":"{1}","construct":"plural","case":"other"}])"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(previewed.lines[i]);
    EXPECT_NE(previewed.lines[i].find(kWant[i]), std::string::npos);
    const HostDictionary outcome = object(previewed.lines[i]);
    const HostValue* characters = outcome.find("characters");
    ASSERT_TRUE(characters && characters->asNumber());
    // "overLengthBudget" is present exactly when the body is longer than the budget of 30
    // characters.
    EXPECT_EQ(outcome.find("overLengthBudget") != nullptr,
              characters->asNumber()->integerValue() > 30);
  }
  // In text form with a budget of 10, the output is a header, one row and a warning line.
  const CommandRun table = run({"--bundle", ZVK_EXAMPLES "/icu", "--locale", "en",
                                "--length-budget", "10", "preview"},
                               R"({"ZVKUserNotificationFormatStringKey": "NotificationNewMessageFormat",
                                   "ZVKUserNotificationFormatStringArgsKey": ["Ana"]})");
  ASSERT_EQ(table.lines.size(), 3u);
  // "New message from Ana" is 3 + 1 + 7 + 1 + 4 + 1 + 3 = 20 characters, over the budget of 10.
  EXPECT_EQ(table.lines[2],
            "warning: en: the body is 20 characters, over the length budget of 10; a "
            "notification may cut it");
}

// The primary key takes the count 7; the single fallback key takes an Arabic name, which shows how
// right-to-left arguments are wrapped.
constexpr std::string_view kStreakWithFallback =
    R"({"ZVKUserNotificationFormatStringKey": "NotificationStreakFormat",
        "ZVKUserNotificationFormatStringArgsKey": [7],
        "ZVKUserNotificationFallbackFormatStringKeysKey": ["NotificationNewMessageFormat"],
        "ZVKUserNotificationFallbackFormatStringArgsKey": [["ليلى"]]})";

TEST(PreviewCommandTest, TellsTheKeyUsedPerVersion) {
  // Two bundles and two locales give four rows, grouped by bundle and then by locale.
  const CommandRun previewed = run({"--bundle", kOldBundle, "--bundle", kShippedBundle, "--locale", "en",
                             "--locale", "ja", "--format", "json", "preview"},
                            std::string(kStreakWithFallback));
  ASSERT_EQ(previewed.status, 0) << previewed.error;
  // "fallback" is 0 for the primary key and 1 for the first fallback key. The 0.9.0 rows use the
  // fallback, with the argument wrapped in U+2068 and U+2069 isolates, and the 1.0.0 ja row shows
  // the English streak text.
  const struct {
    const char* version;
    const char* locale;
    const char* key;
    std::int64_t fallback;
    const char* body;
  } kExpected[] = {
      {"0.9.0", "en", "NotificationNewMessageFormat", 1, "New message from \u2068ليلى\u2069"},
      {"0.9.0", "ja", "NotificationNewMessageFormat", 1, "\u2068ليلى\u2069さんから新着メッセージ"},
      {"1.0.0", "en", "NotificationStreakFormat", 0, "You're on a 7-day streak. Keep it going!"},
      {"1.0.0", "ja", "NotificationStreakFormat", 0, "You're on a 7-day streak. Keep it going!"},
  };
  ASSERT_EQ(previewed.lines.size(), std::size(kExpected));
  for (std::size_t i = 0; i < previewed.lines.size(); ++i) {
    SCOPED_TRACE(previewed.lines[i]);
    const HostDictionary outcome = object(previewed.lines[i]);
    EXPECT_EQ(textOf(outcome, "version"), kExpected[i].version);
    EXPECT_EQ(textOf(outcome, "locale"), kExpected[i].locale);
    EXPECT_EQ(textOf(outcome, "key"), kExpected[i].key);
    EXPECT_EQ(outcome.find("fallback")->asNumber()->integerValue(), kExpected[i].fallback);
    EXPECT_EQ(textOf(outcome, "body"), kExpected[i].body);
  }
}

// The key is the one the host was asked to render, not one read back from
// the log, which shows a key only up to its first NUL: here the first
// fallback key is missing and the body comes from the second.
TEST(PreviewCommandTest, NamesTheFallbackKeyRenderedPastANul) {
  namespace fs = std::filesystem;
  // A temporary bundle with the shipped Info.json and an en table that holds only the key "K".
  const fs::path bundle =
      fs::temp_directory_path() / ("preview-nul-" + std::to_string(::getpid()) + ".bundle");
  fs::remove_all(bundle);
  fs::create_directories(bundle / "strings");
  std::ifstream info(kShippedBundle + "/Info.json");
  std::ofstream(bundle / "Info.json") << info.rdbuf();
  std::ofstream(bundle / "strings/en.json") << R"({"K": "from K: %@"})";
  const CommandRun previewed =
      run({"--bundle", bundle.string(), "--locale", "en", "--format", "json", "preview"},
          R"({"ZVKUserNotificationFormatStringKey": "Missing",
              "ZVKUserNotificationFallbackFormatStringKeysKey": ["K\u0000x", "K"],
              "ZVKUserNotificationFallbackFormatStringArgsKey": [["a"], ["b"]]})");
  // The bundle is removed before the assertions, so it goes away even if one of them fails.
  fs::remove_all(bundle);
  ASSERT_EQ(previewed.status, 0) << previewed.error;
  ASSERT_EQ(previewed.lines.size(), 1u);
  const HostDictionary outcome = object(previewed.lines[0]);
  EXPECT_EQ(textOf(outcome, "key"), "K");
  // Fallback 2 shows that the second key was rendered, although a log cut off at the NUL would
  // show "K" for the first key too.
  EXPECT_EQ(outcome.find("fallback")->asNumber()->integerValue(), 2);
  EXPECT_EQ(textOf(outcome, "body"), "from K: b");
}

TEST(PreviewCommandTest, SuppressedShowsTheLogsReason) {
  // The input is a whole request, whose payload sits in content.userInfo; neither key is in any
  // table.
  const CommandRun previewed =
      run({"--bundle", kShippedBundle, "--locale", "de", "preview"},
          R"({"identifier": "r-9", "content": {"userInfo": {"ZVKUserNotificationFormatStringKey": "Nope", "ZVKUserNotificationFallbackFormatStringKeysKey": ["Nah"]}}})");
  ASSERT_EQ(previewed.status, 0) << previewed.error;
  ASSERT_EQ(previewed.lines.size(), 2u);
  // The second line is the de row: its locale, "suppressed" and the reason from the log, which
  // names the request and the fallback list.
  EXPECT_EQ(previewed.lines[1],
            "de      suppressed  Notification r-9 missing supported format string keys in "
            "fallback list: [\"Nah\"]");
}

// The text table keeps its columns: every row's cells start at the same
// terminal column, wide characters counting two and isolates none.
TEST(PreviewCommandTest, TextTableStaysAligned) {
  // The same two versions as above, now with an ar row as well, in the text table.
  const CommandRun previewed = run({"--bundle", kOldBundle, "--bundle", kShippedBundle, "--locale", "en",
                             "--locale", "ja", "--locale", "ar", "preview"},
                            std::string(kStreakWithFallback));
  ASSERT_EQ(previewed.status, 0) << previewed.error;
  // The header, three rows and the legend of the untranslated mark.
  ASSERT_EQ(previewed.lines.size(), 5u);
  // The header starts with the locale column followed by each version's key column.
  EXPECT_EQ(previewed.lines[0].find("locale  0.9.0 key"), 0u);
  // The last line explains the untranslated mark.
  EXPECT_EQ(previewed.lines[4].find("[from TAG]: "), 0u);
  std::set<std::size_t> starts;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string& line = previewed.lines[i];
    SCOPED_TRACE(line);
    // The last key cell: the header's, or the shipped bundle's primary key.
    const std::size_t at = line == previewed.lines[0] ? line.find("1.0.0 key")
                                                      : line.rfind("NotificationStreakFormat");
    ASSERT_NE(at, std::string::npos);
    // The position is measured in terminal columns, not bytes, so wide or right-to-left text
    // before the cell does not shift the result.
    starts.insert(runnerDisplayWidth(line.substr(0, at)));
  }
  // A single distinct start means every row lines up with the header.
  EXPECT_EQ(starts.size(), 1u);
  // A body holding right-to-left text is isolated in its cell.
  EXPECT_NE(previewed.lines[3].find("\u2068New message from \u2068ليلى\u2069\u2069"),
            std::string::npos);
}

TEST(PreviewCommandTest, DisplayWidth) {
  // Each CJK or fullwidth character counts 2, so 3 × 2 = 6 and 5 × 2 = 10. A combining accent and
  // the isolate marks count 0, leaving 4 for the Arabic name, and an invalid byte counts 1.
  const struct {
    const char* text;
    std::size_t width;
  } kCases[] = {
      {"abc", 3},
      {"日本語", 6},
      {"Ｌａｉｌａ", 10},      // fullwidth
      {"e\u0301", 1},          // a combining accent
      {"\u2068ليلى\u2069", 4}, // isolates take no column
      {"\xff", 1},             // a bad byte
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(runnerDisplayWidth(c.text), c.width);
  }
}

TEST(PreviewCommandTest, HtmlEscapesOutsideText) {
  std::string out;
  // All five characters that are special in HTML are escaped: less-than, greater-than, ampersand,
  // double quote and apostrophe.
  hostAppendHtmlText("<b a='1'>Tom & \"Jerry\"</b>", out);
  EXPECT_EQ(out, "&lt;b a=&#39;1&#39;&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;");
}

TEST(PreviewCommandTest, UsageAndInputErrors) {
  // Two positional arguments after preview are a usage error, status 2.
  EXPECT_EQ(run({"--bundle", kShippedBundle, "preview", "a", "b"}, "").status, 2);
  // Empty input, a JSON list and a missing file are input errors, status 1.
  EXPECT_EQ(run({"--bundle", kShippedBundle, "preview"}, "").status, 1);
  EXPECT_EQ(run({"--bundle", kShippedBundle, "preview"}, "[1]").status, 1);
  EXPECT_EQ(run({"--bundle", kShippedBundle, "preview", "/nonexistent/payload.json"}, "").status,
            1);
  // A file that never ends is refused after the line limit, not read whole.
  const CommandRun endless =
      run({"--bundle", kShippedBundle, "--max-line-bytes", "1000", "preview", "/dev/zero"}, "");
  EXPECT_EQ(endless.status, 1);
  EXPECT_NE(endless.error.find("/dev/zero: longer than 1000 bytes"), std::string::npos)
      << endless.error;
}

// A table that links out of the bundle is neither read nor shown: its
// language gets no row of its own, and no row shows its text.
TEST(PreviewCommandTest, TableLinkedOutsideTheBundleIsNotRead) {
  namespace fs = std::filesystem;
  // Like the check test: the copied bundle's ru.json is linked to a file outside the bundle that
  // holds a visible "SECRET" text.
  const fs::path root = fs::temp_directory_path() / ("preview-link-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(kShippedBundle, root / "b.bundle", fs::copy_options::recursive);
  std::ofstream(root / "secret.json") << R"({"NotificationNewMessageFormat": "SECRET %1$s"})";
  fs::create_symlink(root / "secret.json", root / "b.bundle/strings/ru.json");
  const std::string payload =
      R"({"ZVKUserNotificationFormatStringKey": "NotificationNewMessageFormat", )"
      R"("ZVKUserNotificationFormatStringArgsKey": ["Ana"]})";
  // Two runs: one with the default locales and one that asks for ru by name.
  for (const std::vector<std::string>& locales :
       {std::vector<std::string>{}, std::vector<std::string>{"--locale", "ru"}}) {
    std::vector<std::string> arguments = {"--bundle", (root / "b.bundle").string(), "--format",
                                          "json"};
    arguments.insert(arguments.end(), locales.begin(), locales.end());
    arguments.push_back("preview");
    const CommandRun previewed = run(arguments, payload);
    EXPECT_EQ(previewed.status, 0) << previewed.error;
    for (const std::string& line : previewed.lines) {
      // No line, whatever its locale, shows the linked file's text.
      EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
      if (locales.empty()) {
        // With the default locales, the linked table gives ru no row at all.
        EXPECT_NE(textOf(object(line), "locale"), "ru") << line;
      }
    }
  }
  fs::remove_all(root);
}

// A principal class this program cannot make is named with its control
// characters escaped: the name comes from the bundle, not from us.
TEST(PreviewCommandTest, UnknownClassIsNamedEscaped) {
  namespace fs = std::filesystem;
  const fs::path bundle =
      fs::temp_directory_path() / ("preview-test-" + std::to_string(::getpid()) + ".bundle");
  fs::remove_all(bundle);
  fs::create_directories(bundle / "strings");
  std::ofstream(bundle / "Info.json")
      << R"({"ShortVersionString": "1.0", "PrincipalClass": "Evil\u001b[2J\nClass", )"
      << R"("DevelopmentLanguage": "en"})";
  std::ofstream(bundle / "strings/en.json") << "{}";
  const CommandRun previewed = run({"--bundle", bundle.string(), "--locale", "en", "preview"},
                                   R"({"ZVKUserNotificationFormatStringKey": "K"})");
  // A class the program cannot make is an error, status 1.
  EXPECT_EQ(previewed.status, 1);
  // The message shows the escape character as \e and the newline as \n, so the name cannot change
  // the terminal or split the message.
  EXPECT_NE(previewed.error.find("names principal class \"Evil\\e[2J\\nClass\", which is not "
                                 "part of this program"),
            std::string::npos)
      << previewed.error;
  fs::remove_all(bundle);
}

}  // namespace
