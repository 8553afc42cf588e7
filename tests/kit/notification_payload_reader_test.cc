/*
 * Tests how the payload reader turns a notification's user info into localization info. The first
 * test runs a table of user-info dictionaries, each under a fresh HostEnvironment that captures
 * the log, and compares the returned record and the logged lines. A format key that is not text
 * gives no record. A malformed argument or fallback field reads back as absent. Empty lists stay
 * present. The second test counts how often the reader fetches the content's user info in one
 * lookup.
 */
#include "kit/internal/notification_payload_reader.h"

#include <gtest/gtest.h>

#include "tests/support/host_environment.h"
#include "tests/support/host_fakes.h"
#include "tests/support/log_capture.h"

namespace {

const char* const kFormatKey = ZVKUserNotificationFormatStringKey;
const char* const kArgsKey = ZVKUserNotificationFormatStringArgsKey;
const char* const kFallbackKeys = ZVKUserNotificationFallbackFormatStringKeysKey;
const char* const kFallbackArgs = ZVKUserNotificationFallbackFormatStringArgsKey;

// Expected log lines; each names r-1 because read passes that identifier, and the user info itself
// is shown only as <redacted>.
const char* const kMissingKey = "error: Notification r-1 missing ZVKUserNotificationFormatStringKey in user info: <redacted>";
const char* const kNoFallbackArgs = "info: Notification r-1 missing fallback format string arguments in user info: <redacted>";
const char* const kNonArray = "error: Notification r-1 found non-array type instead of arguments array: <redacted>";

// Wraps the user info in a TestContent so every case goes through the same path as real content,
// always under the identifier r-1.
std::optional<ZVKNotificationPayloadLocalizationInfo> read(const HostValue& userInfo) {
  TestContent content(withUserInfo(userInfo));
  return ZVKNotificationPayloadReader::payloadLocalizationInfo(content, "r-1");
}

TEST(PayloadReaderTest, ReadsEachFieldAndLogsWhatIsMissing) {
  const HostValue args = list({text("Ana"), integer(3), dictionary({{"k", integer(1)}})});
  // One case per row: record says whether a result must come back, and an empty optional means
  // that field must read back absent. Absent and empty differ: a list({}) for arguments or
  // fallback keys stays a present empty value. An empty fallback argument list reads as absent and
  // still logs kNoFallbackArgs. Only the row with valid fallback keys and argument lists logs
  // nothing.
  const struct {
    const char* name;
    HostValue userInfo;
    bool record;
    const char* key;
    std::optional<HostList> args;
    std::optional<std::vector<std::string>> fallbackKeys;
    std::optional<std::vector<HostList>> fallbackArgs;
    std::vector<std::string> log;
  } kCases[] = {
      {"empty user info", dictionary({}), false, "", {}, {}, {}, {kMissingKey}},
      {"format key is a number",
       dictionary({{kFormatKey, integer(7)}, {kFallbackArgs, list({})}}), false, "", {}, {}, {},
       {kMissingKey}},
      {"only a format key", dictionary({{kFormatKey, text("K")}}), true, "K", {}, {}, {},
       {kNoFallbackArgs}},
      {"empty format key", dictionary({{kFormatKey, text("")}}), true, "", {}, {}, {},
       {kNoFallbackArgs}},
      {"arguments taken whole", dictionary({{kFormatKey, text("K")}, {kArgsKey, args}}), true,
       "K", *args.asList(), {}, {}, {kNoFallbackArgs}},
      {"arguments that are a text", dictionary({{kFormatKey, text("K")}, {kArgsKey, text("x")}}),
       true, "K", {}, {}, {}, {kNoFallbackArgs}},
      {"empty arguments stay present",
       dictionary({{kFormatKey, text("K")}, {kArgsKey, list({})}}), true, "K", HostList(), {}, {},
       {kNoFallbackArgs}},
      {"fallback keys with a number",
       dictionary({{kFormatKey, text("K")}, {kFallbackKeys, list({text("A"), integer(1)})}}),
       true, "K", {}, {}, {}, {kNoFallbackArgs}},
      {"empty fallback keys stay present",
       dictionary({{kFormatKey, text("K")}, {kFallbackKeys, list({})}}), true, "K", {},
       std::vector<std::string>{}, {}, {kNoFallbackArgs}},
      {"empty fallback argument lists",
       dictionary({{kFormatKey, text("K")}, {kFallbackArgs, list({})}}), true, "K", {}, {}, {},
       {kNoFallbackArgs}},
      {"fallback argument lists not a list",
       dictionary({{kFormatKey, text("K")}, {kFallbackArgs, text("x")}}), true, "K", {}, {}, {},
       {kNoFallbackArgs}},
      {"fallback argument lists (list, text, list)",
       dictionary({{kFormatKey, text("K")},
                   {kFallbackArgs, list({list({}), text("x"), list({})})}}),
       true, "K", {}, {}, {}, {kNonArray}},
      {"fallback argument lists (empty, one number)",
       dictionary({{kFormatKey, text("K")},
                   {kFallbackKeys, list({text("A"), text("B")})},
                   {kFallbackArgs, list({list({}), list({integer(5)})})}}),
       true, "K", {}, std::vector<std::string>{"A", "B"},
       std::vector<HostList>{HostList(), *list({integer(5)}).asList()}, {}},
      {"activity identifier is not the reader's",
       dictionary({{kFormatKey, text("K")},
                   {ZVKActivityNotificationUniqueIdentifierString, text("act")}}),
       true, "K", {}, {}, {}, {kNoFallbackArgs}},
  };
  // Each case builds its own HostEnvironment, so log lines captured for one case never show up in
  // the next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HostEnvironment environment;
    const LogCapture& log = environment.captureLog();
    const auto info = read(c.userInfo);
    EXPECT_EQ(log.lines(), c.log);
    // ASSERT returns from the whole test body, so a presence mismatch stops the remaining cases
    // too.
    ASSERT_EQ(info.has_value(), c.record);
    // Cases without a record are fully checked by their log lines.
    if (!info) continue;
    EXPECT_EQ(info->formatStringKey(), c.key);
    EXPECT_EQ(info->formatStringArgs(), c.args);
    EXPECT_EQ(info->fallbackFormatStringKeys(), c.fallbackKeys);
    EXPECT_EQ(info->fallbackFormatStringArgs(), c.fallbackArgs);
  }
}

// Pins how many times the reader fetches user info: four for content that has a format key, and
// one for content without user info, where the lookup stops at the first read.
TEST(PayloadReaderTest, ReadsUserInfoAfreshForEveryLookup) {
  TestContent content(withUserInfo(dictionary({{kFormatKey, text("K")}})));
  HostEnvironment environment;
  environment.captureLog();
  ASSERT_TRUE(ZVKNotificationPayloadReader::payloadLocalizationInfo(content, "r-1"));
  EXPECT_EQ(content.payloadReads, 4);

  content.payloadReads = 0;
  // HostContentFields{} carries no user info, so the lookup fails right after its single read.
  TestContent empty(HostContentFields{});
  EXPECT_FALSE(ZVKNotificationPayloadReader::payloadLocalizationInfo(empty, "r-1"));
  EXPECT_EQ(empty.payloadReads, 1);
}

}  // namespace
