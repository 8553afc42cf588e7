// The whole program in-process: runner, principal class, kit and host, on a
// fixture bundle, with answers and log lines read back as text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "host/base/json_reader.h"
#include "runner/runner.h"
#include "tests/support/program_run.h"

namespace {

// One parsed log line: the level word and the text after the category.
struct LogLine {
  std::string level;
  std::string message;
};

// What one run gave back: exit status, the stdout lines parsed as JSON, and the log lines.
struct RunResult {
  int status = -1;
  std::vector<HostValue> answers;
  std::vector<LogLine> log;  // the extension's own messages only

  // "<level>: <message>" per log line.
  std::vector<std::string> logLines() const {
    std::vector<std::string> out;
    for (const LogLine& l : log) out.push_back(l.level + ": " + l.message);
    return out;
  }
  // Expects answer i to be a dictionary whose "content" is a dictionary; at() throws when i is out
  // of range.
  const HostDictionary& content(std::size_t i) const {
    return *answers.at(i).asDictionary()->find("content")->asDictionary();
  }
  // std::nullopt when the content has no body, as in a suppressed answer whose content is empty.
  std::optional<std::string> body(std::size_t i) const {
    const HostValue* b = content(i).find("body");
    return b ? std::optional<std::string>(*b->asText()) : std::nullopt;
  }
};

// Passes the fixture bundle first, then the caller's options, then parses the program's stdout and
// stderr.
RunResult run(const std::string& input, std::vector<std::string> options = {}) {
  std::vector<std::string> args{"--bundle", std::string(ZVK_TEST_FIXTURES) + "/extension.bundle"};
  args.insert(args.end(), options.begin(), options.end());
  RunResult r;
  const ProgramRun ran = runProgram(std::move(args), input);
  r.status = ran.status;

  // A line that does not parse is reported as a non-fatal failure and skipped, so answers can hold
  // fewer entries than the output has lines.
  for (const std::string& line : ran.outputLines()) {
    std::string error;
    auto value = hostParseJson(line, error);
    EXPECT_TRUE(value) << line << ": " << error;
    if (value) r.answers.push_back(*value);
  }
  // "<time> <level> <subsystem> <category>: <message>"
  const std::string category = " ZVKNotificationExtensionCat: ";
  for (const std::string& line : ran.errorLines()) {
    const std::size_t at = line.find(category);
    if (at == std::string::npos) continue;
    // The text before the category splits on whitespace, with time first and level second; "T
    // default sub ZVKNotificationExtensionCat: hi" gives level "default" and message "hi".
    std::istringstream head(line.substr(0, at));
    std::string time, level;
    head >> time >> level;
    r.log.push_back({level, line.substr(at + category.size())});
  }
  return r;
}

// The locale is added only when it is not empty; request("r-2", "{}") gives {"identifier": "r-2",
// "content": {"body": "Sent body", "userInfo": {}}} and a newline.
std::string request(const std::string& id, const std::string& userInfo,
                    const std::string& locale = "") {
  std::string line = "{\"identifier\": \"" + id + "\", ";
  if (!locale.empty()) line += "\"locale\": \"" + locale + "\", ";
  return line + "\"content\": {\"body\": \"Sent body\", \"userInfo\": " + userInfo + "}}\n";
}

// The first message of every request; each test appends the identifier.
const char* const kReceived =
    "default: Notification request received. Extension version: 9.8.7, request identifier: ";

// Every content field except body must come back unchanged, including userInfo numbers such as
// 2.50 and -0.
TEST(EndToEndTest, SupportedKeyReplacesTheBodyAndNothingElse) {
  const std::string userInfo =
      R"({"ZVKUserNotificationFormatStringKey": "NewMessage", "ZVKUserNotificationFormatStringArgsKey": ["Ana"], "extra": [1, 2.50, -0]})";
  const RunResult r = run(
      R"({"identifier": "r-1", "content": {"title": "T", "subtitle": "S", "body": "B", "sound": "ping", "badge": 3, "categoryIdentifier": "chat", "threadIdentifier": "t-9", "userInfo": )" +
      userInfo + "}}\n");
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.answers.size(), 1u);
  std::string error;
  // The expected answer goes through the same parser, so the two are compared as values, not as
  // text.
  HostValue want = *hostParseJson(
      R"({"identifier": "r-1", "content": {"title": "T", "subtitle": "S", "body": "New message from Ana", "sound": "ping", "badge": 3, "categoryIdentifier": "chat", "threadIdentifier": "t-9", "userInfo": )" +
          userInfo + "}}",
      error);
  EXPECT_EQ(r.answers[0], want);
  EXPECT_EQ(r.logLines(),
            (std::vector<std::string>{
                std::string(kReceived) + "r-1",
                "default: Replacing notification body with localized content for r-1"}));
}

// At debug level the info and debug messages appear, between the received and the replacing
// message, in this order.
TEST(EndToEndTest, EveryMessageAtDebugLevelInOrder) {
  const RunResult r = run(
      request("r-1",
              R"({"ZVKUserNotificationFormatStringKey": "NewMessage", "ZVKUserNotificationFormatStringArgsKey": ["Ana"]})"),
      {"--log-level", "debug"});
  EXPECT_EQ(r.logLines(),
            (std::vector<std::string>{
                std::string(kReceived) + "r-1",
                "info: Notification r-1 missing fallback format string arguments in user info: "
                "<redacted>",
                "debug: Notification r-1 localizing number arguments in: <redacted>",
                "debug: Resolved notification r-1 format string key: NewMessage, arguments: "
                "<redacted>)",
                "default: Replacing notification body with localized content for r-1"}));
}

// An empty userInfo, a number as the key, and args without a key each lead to an answer with empty
// content and "suppressed": true.
TEST(EndToEndTest, MissingOrNonTextFormatKeyIsSuppressed) {
  for (const char* userInfo :
       {R"({})", R"({"ZVKUserNotificationFormatStringKey": 12})",
        R"({"ZVKUserNotificationFormatStringArgsKey": ["Ana"]})"}) {
    SCOPED_TRACE(userInfo);
    const RunResult r = run(request("r-2", userInfo));
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_TRUE(r.content(0).empty());
    EXPECT_EQ(*r.answers[0].asDictionary()->find("suppressed"), HostValue::boolean(true));
    EXPECT_EQ(r.logLines(),
              (std::vector<std::string>{
                  std::string(kReceived) + "r-2",
                  "error: Notification r-2 missing ZVKUserNotificationFormatStringKey in user "
                  "info: <redacted>",
                  "default: Unable to localize notification r-2. Suppressing notification."}));
  }
}

// Every one of the six log lines names the activity identifier instead of the request's, while the
// answer keeps "r-3".
TEST(EndToEndTest, ActivityIdentifierLabelsEveryMessage) {
  const RunResult r = run(
      request("r-3",
              R"({"ZVKUserNotificationFormatStringKey": "Unknown", "ZVKUserNotificationFallbackFormatStringKeysKey": ["NewMessage"], "ZVKUserNotificationFallbackFormatStringArgsKey": [["Bo"]], "ZVKActivityNotificationUniqueIdentifierString": "activity-7"})"),
      {"--log-level", "debug"});
  ASSERT_EQ(r.body(0), "New message from Bo");
  ASSERT_EQ(r.log.size(), 6u);
  for (const LogLine& l : r.log) {
    SCOPED_TRACE(l.message);
    EXPECT_NE(l.message.find("activity-7"), std::string::npos);
    EXPECT_EQ(l.message.find("r-3"), std::string::npos);
  }
  EXPECT_EQ(*r.answers[0].asDictionary()->find("identifier"), HostValue::text("r-3"));
}

// Fallback keys are tried in order: AlsoUnknown is skipped, and ItemsWaiting at index 1 is used
// with the arguments at index 1, ["Ana", 4], so NewMessage at index 2 and the primary arguments
// ["x"] go unused.
TEST(EndToEndTest, FallbackKeyIsUsedWithTheArgumentsAtItsPosition) {
  const RunResult r = run(request(
      "r-4",
      R"({"ZVKUserNotificationFormatStringKey": "Unknown", "ZVKUserNotificationFormatStringArgsKey": ["x"], "ZVKUserNotificationFallbackFormatStringKeysKey": ["AlsoUnknown", "ItemsWaiting", "NewMessage"], "ZVKUserNotificationFallbackFormatStringArgsKey": [["a"], ["Ana", 4], ["c"]]})",
      "de-DE"));
  EXPECT_EQ(r.body(0), "4 Artikel warten auf Ana");
  EXPECT_EQ(r.logLines(),
            (std::vector<std::string>{
                std::string(kReceived) + "r-4",
                "default: Notification r-4 has unsupported format string key: Unknown. Checking "
                "for fallback keys.",
                "default: Notification r-4 found fallback format string key: ItemsWaiting, "
                "arguments: <redacted>",
                "default: Replacing notification body with localized content for r-4"}));
}

// Each case's expected log is the received message, then its own lines, then the suppression
// message; noArgs comes first in the cases that lack a fallback arguments key.
TEST(EndToEndTest, UnusableFallbacksAreSuppressedWithTheirReason) {
  const std::string unsupported =
      "default: Notification r-5 has unsupported format string key: Unknown. Checking for "
      "fallback keys.";
  const std::string suppressed =
      "default: Unable to localize notification r-5. Suppressing notification.";
  const std::string noArgs =
      "info: Notification r-5 missing fallback format string arguments in user info: <redacted>";
  const struct {
    const char* name;
    const char* userInfo;
    std::vector<std::string> between;
  } kCases[] = {
      {"no fallback keys", R"({"ZVKUserNotificationFormatStringKey": "Unknown"})",
       {noArgs, unsupported,
        "error: Missing fallback format string keys in content for notification r-5"}},
      {"counts differ",
       R"({"ZVKUserNotificationFormatStringKey": "Unknown", "ZVKUserNotificationFallbackFormatStringKeysKey": ["NewMessage", "ItemsWaiting"], "ZVKUserNotificationFallbackFormatStringArgsKey": [["a"]]})",
       {unsupported,
        "error: Expected number of fallback arg lists (1)) to match the number of fallback "
        "format string keys (2 in notification r-5"}},
      {"no supported key",
       R"({"ZVKUserNotificationFormatStringKey": "Unknown", "ZVKUserNotificationFallbackFormatStringKeysKey": ["Nope", "Unknown"]})",
       {noArgs, unsupported,
        "error: Notification r-5 missing supported format string keys in fallback list: "
        "[\"Nope\", \"Unknown\"]"}},
  };
  // Log level info is passed so that the info-level noArgs line appears.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run(request("r-5", c.userInfo), {"--log-level", "info"});
    ASSERT_EQ(r.answers.size(), 1u);
    EXPECT_TRUE(r.content(0).empty());
    std::vector<std::string> want{std::string(kReceived) + "r-5"};
    want.insert(want.end(), c.between.begin(), c.between.end());
    want.push_back(suppressed);
    EXPECT_EQ(r.logLines(), want);
  }
}

// 1234567.5 shows as 1234568 in both locales, with Arabic-Indic digits for ar-EG; the text
// argument "42" is kept as it is.
TEST(EndToEndTest, NumbersAreLocalizedInTheBodyButKeptInUserInfo) {
  const std::string userInfo =
      R"({"ZVKUserNotificationFormatStringKey": "ItemsWaiting", "ZVKUserNotificationFormatStringArgsKey": ["Ana", 1234567.5]})";
  const std::string asText =
      R"({"ZVKUserNotificationFormatStringKey": "ItemsWaiting", "ZVKUserNotificationFormatStringArgsKey": ["Ana", "42"]})";
  const RunResult r = run(request("n-1", userInfo, "ar-EG") + request("n-2", userInfo, "en-US") +
                    request("n-3", asText, "ar-EG"));
  ASSERT_EQ(r.answers.size(), 3u);
  // A Latin name in an Arabic text is isolated; digits never are.
  EXPECT_EQ(r.body(0), "\u2068Ana\u2069، لديك ١٢٣٤٥٦٨ عناصر بانتظارك");
  EXPECT_EQ(r.body(1), "Ana, 1234568 items are waiting");
  EXPECT_EQ(r.body(2), "\u2068Ana\u2069، لديك 42 عناصر بانتظارك");
  std::string error;
  // Localized numbers go only into the body; userInfo keeps the original value 1234567.5.
  EXPECT_EQ(*r.content(0).find("userInfo"), *hostParseJson(userInfo, error));
}

// A de-AT request for a key that is expected to exist only in English gets the English text.
TEST(EndToEndTest, KeyMissingInTheUserLanguageComesFromTheDevelopmentLanguage) {
  const RunResult r = run(request(
      "r-6",
      R"({"ZVKUserNotificationFormatStringKey": "OnlyEnglish", "ZVKUserNotificationFormatStringArgsKey": ["x"]})",
      "de-AT"));
  EXPECT_EQ(r.body(0), "Only in English: x");
}

// The shipped tables on the shipped examples: the plural forms and isolated
// names that the README's bundle section shows.
TEST(EndToEndTest, ExampleRequestsGiveTheBodiesTheReadmeShows) {
  // Reads the whole examples file; the emptiness check turns a missing file into a clear failure.
  std::ifstream file(std::string(ZVK_TEST_FIXTURES) + "/../../examples/requests.jsonl",
                     std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(input.empty());
  // The shipped bundle is given as an option after the fixture bundle that run passes.
  const RunResult r = run(input, {"--bundle", ZVK_SHIPPED_BUNDLE});
  std::map<std::string, std::optional<std::string>> bodies;
  // Bodies are keyed by identifier, so the answer order does not matter.
  for (std::size_t i = 0; i < r.answers.size(); ++i) {
    bodies[*r.answers[i].asDictionary()->find("identifier")->asText()] = r.body(i);
  }
  // Only these identifiers are checked; other requests in the examples file are not.
  const std::map<std::string, std::string> kWant = {
      {"r-13", "Laila liked your post"},
      {"r-14", "Laila and 1 other liked your post"},
      {"r-15", "Léa et 2 autres personnes ont aimé votre publication"},
      {"r-16", "أُعجب ليلى بمنشورك"},
      {"r-17", "أُعجب ليلى وشخص آخر بمنشورك"},
      {"r-18", "أُعجب \u2068Laila\u2069 وشخصان آخران بمنشورك"},
      {"r-19", "أُعجب ليلى و٥ أشخاص آخرين بمنشورك"},
      {"r-20", "أُعجب ليلى و١١ شخصًا آخر بمنشورك"},
      {"r-21", "أُعجب ليلى و١٠٠ شخص آخر بمنشورك"},
      {"r-22", "Carla e outras 2 pessoas curtiram sua publicação"},
      {"r-23", "Jonas und einer weiteren Person gefällt dein Beitrag"},
      {"r-24", "Harutoさんと他1人があなたの投稿に「いいね！」しました"},
      {"r-25", "New message from \u2068ليلى\u2069"},
      // Typed arguments, in each request's locale and time zone.
      {"r-5", "Você recebeu R$\u00a050,00 de Carla"},
      {"r-6", "Atelier photo commence à 18:30"},
      {"r-26", "Your order of 1,250 items (€1,299.90) ships on Dec 18, 2026"},
      {"r-27", "Deine Bestellung über 1.250 Artikel (1.299,90\u00a0€) wird am 18. Dez. 2026 "
               "verschickt"},
      {"r-28", "سيتم شحن طلبك المكوّن من ١٬٢٥٠ عناصر (\u200f١٬٢٩٩٫٩٠\u00a0€) في ١٨ ديسمبر ٢٠٢٦، "
               "١١:٠٠ ص"},
      {"r-29", "1,250点のご注文（€1,299.90）は2026年12月18日 18:00に発送されます"},
      {"r-30", "Ann, Bob, and Cy ran 12.5 km 1 hour ago"},
      {"r-31", "Ann, Bob und Cy sind vor 1 Stunde 12,5 km gelaufen"},
      {"r-32", "ركض \u2068Ann وBob وCy\u2069 مسافة ١٢٫٥ كم قبل ساعة واحدة"},
      {"r-33", "Ann、Bob、Cyさんが1 時間前に12.5 km走りました"},
  };
  for (const auto& [identifier, body] : kWant) {
    SCOPED_TRACE(identifier);
    // operator[] gives std::nullopt for an identifier with no answer, so a missing answer fails
    // the comparison instead of crashing.
    EXPECT_EQ(bodies[identifier], body);
  }
}

}  // namespace
