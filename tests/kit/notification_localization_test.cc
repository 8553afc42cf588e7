/*
 * Tests how a notification's body is localized. The primary format string key is checked against a
 * resource bundle, where a lookup returning the unrecognized-key sentinel means absent. When it is
 * absent, the first supported fallback key and its matching argument list are chosen instead.
 * Number arguments are then replaced with formatter texts, and the result is both returned and
 * passed to the host in a deferred call. CountingBundle records each key looked up,
 * RecordingFormatter records each number it is asked for, and HostEnvironment supplies bundle,
 * locale, log capture and the record of deferred calls.
 */
#include "kit/notification_localization.h"

#include <gtest/gtest.h>

#include "kit/internal/notification_localization_steps.h"
#include "tests/support/host_environment.h"
#include "tests/support/host_fakes.h"
#include "tests/support/log_capture.h"

namespace {

using Steps = ZVKNotificationLocalizationSteps;

// The value a bundle lookup yields for an unknown key; a translation equal to it counts as missing
// too.
const std::string kSentinel = kZVKUnrecognizedFormatStringKeySentinel;

class LocalizationTest : public ::testing::Test {
 protected:
  // IsSentinelCanonically differs from the sentinel only by a Kelvin sign that is canonically
  // equivalent to K, and it is expected to count as missing, so the comparison is not plain byte
  // equality.
  LocalizationTest()
      : bundle_(std::make_shared<CountingBundle>(std::map<std::string, HostResourceBundle::Table>{
            {"en",
             {{"Greeting", "Hello %s, you have %s messages"},
              {"Plain", "Nothing to fill"},
              {"Empty", ""},
              {"One", "one %s"},
              {"Two", "two %s"},
              {"IsSentinel", kSentinel},
              // The same text with the Kelvin sign in place of the last "K".
              {"IsSentinelCanonically",
               kSentinel.substr(0, kSentinel.size() - 3) + "\u212A" + "ey"}}}})) {
    // recordDeferredCalls makes the host's deferred calls inspectable through deferredCalls.
    environment_.setBundle(bundle_).setLocale("en").recordDeferredCalls();
  }

  std::optional<ZVKNotificationLocalizedStringInfo> localize(const HostValue& userInfo,
                                                             const std::string& id = "r-1") {
    TestContent content(withUserInfo(userInfo));
    // Cleared on each call so lookups shows only this localization's bundle queries.
    bundle_->lookups.clear();
    return ZVKNotificationLocalization::localizedStringInfo(content, id, bundle_, formatter_);
  }

  std::shared_ptr<CountingBundle> bundle_;
  HostEnvironment environment_;
  RecordingFormatter formatter_;
};

// Builds the user-info dictionary; each optional field is added only when given, so tests can tell
// an absent field from an empty list.
HostValue payload(HostValue key, std::optional<HostValue> args = {},
                  std::optional<HostValue> fallbackKeys = {},
                  std::optional<HostValue> fallbackArgs = {}) {
  std::vector<std::pair<std::string, HostValue>> entries{
      {ZVKUserNotificationFormatStringKey, std::move(key)}};
  if (args) entries.emplace_back(ZVKUserNotificationFormatStringArgsKey, *args);
  if (fallbackKeys) entries.emplace_back(ZVKUserNotificationFallbackFormatStringKeysKey, *fallbackKeys);
  if (fallbackArgs) entries.emplace_back(ZVKUserNotificationFallbackFormatStringArgsKey, *fallbackArgs);
  return dictionary(std::move(entries));
}

TEST_F(LocalizationTest, OnlyTheSentinelMeansMissing) {
  const struct {
    const char* key;
    bool supported;
  } kCases[] = {{"Greeting", true},     {"Empty", true},
                {"Unknown", false},     {"IsSentinel", false},
                {"IsSentinelCanonically", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    bundle_->lookups.clear();
    EXPECT_EQ(Steps::isSupportedFormatStringKey(c.key, bundle_), c.supported);
    // Each check makes exactly one lookup, for the key itself.
    EXPECT_EQ(bundle_->lookups, std::vector<std::string>{c.key});
  }
  // With no bundle, no key is supported.
  EXPECT_FALSE(Steps::isSupportedFormatStringKey("Greeting", nullptr));
}

TEST_F(LocalizationTest, SupportedPrimaryKeyBuildsTheBodyWithLocalizedNumbers) {
  LogCapture& log = environment_.captureLog();
  const auto result = localize(payload(text("Greeting"), list({text("Ana"), integer(3)}),
                                       list({text("Two")}), list({list({}), list({})})));
  ASSERT_TRUE(result);
  // The integer 3 appears as #3, the formatter's text, while the text argument passes unchanged.
  EXPECT_EQ(result->localizedString(), "Hello Ana, you have #3 messages");
  EXPECT_EQ(result->formatStringKey(), "Greeting");
  EXPECT_EQ(result->formatStringArgs(), *list({text("Ana"), text("#3")}).asList());
  // Inconsistent fallback fields are never looked at.
  EXPECT_EQ(bundle_->lookups, std::vector<std::string>{"Greeting"});
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "debug: Notification r-1 localizing number arguments in: <redacted>",
                "debug: Resolved notification r-1 format string key: Greeting, arguments: "
                "<redacted>)"}));
  // The host receives the same final argument list as the result.
  ASSERT_EQ(environment_.deferredCalls.size(), 1u);
  EXPECT_EQ(environment_.deferredCalls[0].arguments, result->formatStringArgs());
}

TEST_F(LocalizationTest, AbsentAndEmptyArgumentListsStayDifferent) {
  {
    LogCapture& log = environment_.captureLog();
    const auto result = localize(payload(text("Plain")));
    ASSERT_TRUE(result);
    // A payload without an args field gives no list at all, not an empty one.
    EXPECT_FALSE(result->formatStringArgs().has_value());
    EXPECT_FALSE(environment_.deferredCalls.back().arguments.has_value());
    EXPECT_EQ(log.lines().back(),
              "debug: Resolved notification r-1 format string key: Plain, arguments: "
              "<redacted>)");
    EXPECT_EQ(log.lines().size(), 2u);  // reader's info, then the resolution
  }
  {
    LogCapture& log = environment_.captureLog();
    const auto result = localize(payload(text("Plain"), list({})));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->formatStringArgs(), HostList());
    EXPECT_EQ(environment_.deferredCalls.back().arguments, HostList());
    // An empty list holds no number for the formatter to be asked about.
    EXPECT_TRUE(formatter_.asked.empty());
    EXPECT_EQ(log.lines().size(), 3u);  // the number step still reports
  }
}

TEST_F(LocalizationTest, EmptyTranslationIsStillABody) {
  const auto result = localize(payload(text("Empty")));
  ASSERT_TRUE(result);
  // An empty translation is supported, unlike the sentinel, and yields an empty body.
  EXPECT_EQ(result->localizedString(), "");
}

TEST_F(LocalizationTest, RequestIdentifierOnlyLabelsMessages) {
  const HostValue p = payload(text("Greeting"), list({text("Ana"), integer(3)}));
  const auto a = localize(p, "first");
  const auto b = localize(p, "second");
  ASSERT_TRUE(a && b);
  // The identifier appears only in log text; the results are identical.
  EXPECT_EQ(a->localizedString(), b->localizedString());
  EXPECT_EQ(a->formatStringArgs(), b->formatStringArgs());
}

TEST_F(LocalizationTest, FallbackPicksTheFirstSupportedKeyAndItsArguments) {
  LogCapture& log = environment_.captureLog();
  const auto result =
      localize(payload(text("Unknown"), list({text("unused")}),
                       list({text("Missing"), text("One"), text("Two")}),
                       list({list({text("a")}), list({integer(1)}), list({text("c")})})));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->formatStringKey(), "One");
  // The argument list at the chosen key's index is used, and its number is formatted: one #1.
  EXPECT_EQ(result->localizedString(), "one #1");
  // Lookup stops at the first supported fallback, so Two is never queried.
  EXPECT_EQ(bundle_->lookups, (std::vector<std::string>{"Unknown", "Missing", "One"}));
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "default: Notification r-1 has unsupported format string key: Unknown. Checking "
                "for fallback keys.",
                "default: Notification r-1 found fallback format string key: One, arguments: "
                "<redacted>",
                "debug: Notification r-1 localizing number arguments in: <redacted>",
                "debug: Resolved notification r-1 format string key: One, arguments: <redacted>)"}));
}

TEST_F(LocalizationTest, FallbackWithoutArgumentListsUsesNoList) {
  // A fallback key without any fallback argument lists is accepted and yields a result with no
  // argument list.
  const auto result = localize(payload(text("Unknown"), {}, list({text("Plain")})));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->formatStringKey(), "Plain");
  EXPECT_FALSE(result->formatStringArgs().has_value());
  EXPECT_FALSE(environment_.deferredCalls.back().arguments.has_value());
}

TEST_F(LocalizationTest, FallbackFailuresLogOneReasonAndLookUpNothingNeedless) {
  const char* const kUnsupported =
      "default: Notification r-1 has unsupported format string key: Unknown. Checking for "
      "fallback keys.";
  // Absent keys and count mismatches fail before any fallback lookup, so only the primary key is
  // queried; when no fallback is supported, every listed key is looked up, the primary one again
  // included.
  const struct {
    const char* name;
    HostValue payload;
    std::vector<std::string> lookups;
    std::string reason;
  } kCases[] = {
      {"keys absent", payload(text("Unknown"), {}, {}, list({list({})})), {"Unknown"},
       "error: Missing fallback format string keys in content for notification r-1"},
      {"three keys, two lists",
       payload(text("Unknown"), {}, list({text("One"), text("Two"), text("Plain")}),
               list({list({}), list({})})),
       {"Unknown"},
       "error: Expected number of fallback arg lists (2)) to match the number of fallback "
       "format string keys (3 in notification r-1"},
      {"no key, one list", payload(text("Unknown"), {}, list({}), list({list({})})), {"Unknown"},
       "error: Expected number of fallback arg lists (1)) to match the number of fallback "
       "format string keys (0 in notification r-1"},
      {"no key, no lists", payload(text("Unknown"), {}, list({})), {"Unknown"},
       "error: Notification r-1 missing supported format string keys in fallback list: []"},
      {"no supported key, the primary one again",
       payload(text("Unknown"), {}, list({text("Nope"), text("Unknown")})),
       {"Unknown", "Nope", "Unknown"},
       "error: Notification r-1 missing supported format string keys in fallback list: "
       "[\"Nope\", \"Unknown\"]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LogCapture& log = environment_.captureLog();
    EXPECT_FALSE(localize(c.payload));
    EXPECT_EQ(bundle_->lookups, c.lookups);
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    // The second-to-last line must be the unsupported-key notice, so the single reason line
    // follows it directly.
    EXPECT_EQ(lines[lines.size() - 2], kUnsupported);
    EXPECT_EQ(lines.back(), c.reason);
  }
}

TEST_F(LocalizationTest, UnsupportedKeyListIsLoggedWithQuotesAndBackslashesEscaped) {
  LogCapture& log = environment_.captureLog();
  EXPECT_FALSE(localize(payload(text("Unknown"), {}, list({text("a\"b\\c"), text("d")}))));
  const CapturedMessage& m = log.messages().back();
  EXPECT_EQ(m.format, "Notification %s missing supported format string keys in fallback list: %s");
  ASSERT_EQ(m.arguments.size(), 2u);
  // The key list is logged as a separate owned string argument, with quotes and backslashes
  // escaped inside each quoted key.
  EXPECT_EQ(std::get<std::string>(m.arguments[1]), "[\"a\\\"b\\\\c\", \"d\"]");
}

TEST_F(LocalizationTest, UnsupportedKeyListReachesTheLogWholeDespiteANul) {
  // The length-taking string constructor keeps the NUL inside the key, where a plain literal would
  // stop at it.
  const HostValue keys = list({text(std::string("a\0b", 3)), text("c")});
  const CapturedMessage& m = [&]() -> const CapturedMessage& {
    LogCapture& log = environment_.captureLog();
    EXPECT_FALSE(localize(payload(text("Unknown"), {}, keys)));
    return log.messages().back();
  }();
  // The list shows the NUL as \x00; the log doubles that backslash, as it
  // does every backslash, so the line reads \\x00.
  EXPECT_EQ(m.rendered,
            "Notification r-1 missing supported format string keys in fallback list: "
            "[\"a\\\\x00b\", \"c\"]");
}

TEST_F(LocalizationTest, FirstSupportedIndexStopsAtTheFirstHit) {
  bundle_->lookups.clear();
  EXPECT_EQ(Steps::firstSupportedFormatStringKeyIndex({"Missing", "One", "Two"}, bundle_), 1u);
  EXPECT_EQ(bundle_->lookups, (std::vector<std::string>{"Missing", "One"}));
  // An empty key list yields no index.
  EXPECT_EQ(Steps::firstSupportedFormatStringKeyIndex({}, bundle_), std::nullopt);
}

TEST_F(LocalizationTest, NumberArgumentsBecomeFormatterTextsInANewList) {
  // The formatter declines 2, so that element becomes an absent text.
  formatter_.answer = [](const HostNumber& n) -> std::optional<std::string> {
    if (n.integerValue() == 2) return std::nullopt;
    return std::string("#").append(n.jsonText());
  };
  const HostList nested = *list({integer(9)}).asList();
  const HostList input = *list({text("5"), integer(1), HostValue::list(nested), integer(2),
                                HostValue::boolean(true), HostValue::null()})
                              .asList();
  const HostList copy = input;
  LogCapture& log = environment_.captureLog();
  const HostList output = Steps::localizedNumberArguments(input, "r-1", formatter_);
  // Only top-level numbers change; the nested list, the boolean and the null stay as they were.
  EXPECT_EQ(output, *list({text("5"), text("#1"), HostValue::list(nested),
                           HostValue::absentText(), HostValue::boolean(true), HostValue::null()})
                         .asList());
  // The input list is left unchanged; the result is a new list.
  EXPECT_EQ(input, copy);
  ASSERT_EQ(formatter_.asked.size(), 2u);  // once per number, nested ones untouched
  EXPECT_EQ(formatter_.asked[0].integerValue(), 1);
  EXPECT_EQ(formatter_.asked[1].integerValue(), 2);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{
                "debug: Notification r-1 localizing number arguments in: <redacted>"});
}

TEST_F(LocalizationTest, LongListsAskTheFormatterOncePerNumberInListOrder) {
  // The formatter answers "#" and the number's JSON text. Equal values
  // that a formatter may still show apart: another form, a negative zero,
  // another literal.
  const std::vector<HostValue> lookalikes = {
      integer(1),
      HostValue::number(HostNumber::floating(1.0, "1.0")),
      integer(0),
      HostValue::number(HostNumber::floating(-0.0, "-0")),
      HostValue::number(HostNumber::floating(0.0)),
      HostValue::number(HostNumber::unsignedInteger(1))};
  std::vector<HostValue> input;
  for (int round = 0; round < 3; ++round) {
    input.insert(input.end(), lookalikes.begin(), lookalikes.end());
  }
  // Values 0 to 9 repeat a hundred times each, checking that equal numbers are still asked about
  // one by one.
  for (int i = 0; i < 1000; ++i) input.push_back(integer(i % 10));
  const HostList output = Steps::localizedNumberArguments(HostList(input), "r-1", formatter_);
  ASSERT_EQ(output.size(), input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(output[i], text(std::string("#").append(input[i].asNumber()->jsonText())));
  }
  // The formatter is asked once per number element, in list order; sharing
  // a repeated number's text is the formatter's business.
  ASSERT_EQ(formatter_.asked.size(), input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    EXPECT_EQ(formatter_.asked[i], *input[i].asNumber()) << i;
  }
}

TEST_F(LocalizationTest, AbsentNumberTextReachesTheResultAndTheHostAsNothing) {
  formatter_.answer = [](const HostNumber&) { return std::optional<std::string>(); };
  const auto result = localize(payload(text("Greeting"), list({text("Ana"), integer(3)})));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->formatStringArgs(), *list({text("Ana"), HostValue::absentText()}).asList());
  // An absent text fills its placeholder with nothing, leaving two adjacent spaces.
  EXPECT_EQ(result->localizedString(), "Hello Ana, you have  messages");
  // The host is handed its own null value in the absent text's place.
  ASSERT_EQ(environment_.deferredCalls.size(), 1u);
  EXPECT_EQ(environment_.deferredCalls[0].arguments,
            *list({text("Ana"), HostValue::null()}).asList());
}

TEST(KeyListRenderingTest, QuotesAndEscapes) {
  // An empty list renders as bare brackets; keys are quoted and joined by a comma and a space.
  EXPECT_EQ(Steps::renderKeyList({}), "[]");
  EXPECT_EQ(Steps::renderKeyList({"a"}), "[\"a\"]");
  EXPECT_EQ(Steps::renderKeyList({"a\"b", "c\\d", "é"}), "[\"a\\\"b\", \"c\\\\d\", \"é\"]");
  // A NUL would end the logged text; other control characters are the log's
  // to escape.
  EXPECT_EQ(Steps::renderKeyList({std::string("\0a\0", 3), "\x01\n"}),
            "[\"\\x00a\\x00\", \"\x01\n\"]");
}

}  // namespace
