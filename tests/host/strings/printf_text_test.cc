#include "host/strings/printf_text.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <set>

#include <gtest/gtest.h>

#include "host/base/host_value.h"
#include "host/strings/character_boundary.h"

namespace {

HostValue t(const char* s) { return HostValue::text(s); }
HostList args(std::vector<HostValue> values) { return HostList(std::move(values)); }

TEST(ScanFormatTest, WhatATextAsksOfItsArguments) {
  const struct {
    const char* format;
    std::size_t highest;
    bool drops, mixes, lone;
  } kCases[] = {
      {"no placeholders", 0, false, false, false},
      {"%s and %@", 2, false, false, false},
      {"%2$s before %1$s", 2, false, false, false},
      {"%1$s and %1$s", 1, false, false, false},
      {"%3$s only", 3, false, false, false},
      {"%s then %3$s", 3, false, true, false},
      {"%d items", 1, true, false, false},
      {"%s has %ld and %n", 3, true, false, false},
      {"%2$x", 2, true, false, false},
      {"[%0$s]", 0, true, false, false},
      {"100%% sure", 0, false, false, false},
      {"50% off", 0, false, false, true},
      {"%5s wide", 0, false, false, true},
      {"ends in %", 0, false, false, true},
      {"%99999999999999999999$s", static_cast<std::size_t>(-1) / 10, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    const HostFormatSummary s = hostScanFormat(c.format);
    if (c.highest == static_cast<std::size_t>(-1) / 10) {
      EXPECT_GT(s.highestPosition, 1000000u);  // saturated, far past any list
    } else {
      EXPECT_EQ(s.highestPosition, c.highest);
    }
    EXPECT_EQ(s.dropsArgument, c.drops);
    EXPECT_EQ(s.mixesPositions, c.mixes);
    EXPECT_EQ(s.lonePercent, c.lone);
  }
}

TEST(ScanFormatTest, FitsWhenEveryDirectiveShowsAGivenArgument) {
  const struct {
    const char* format;
    std::size_t count;
    bool fits;
  } kCases[] = {
      {"%1$s and %2$s", 2, true},
      {"%1$s and %2$s", 3, true},  // fewer than given is fine
      {"%1$s and %3$s", 2, false},
      {"%s %s %s", 2, false},
      {"%d", 1, false},
      {"plain", 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(hostScanFormat(c.format).fits(c.count), c.fits);
  }
}

TEST(ExpandNotificationFormatTest, Placeholders) {
  const struct {
    const char* format;
    std::optional<HostList> arguments;
    const char* want;
  } kCases[] = {
      {"%@ sent you %s", args({t("Ann"), t("a photo")}), "Ann sent you a photo"},
      {"%2$s %1$s", args({t("a"), t("b")}), "b a"},
      {"%1$@ and %1$@", args({t("a")}), "a and a"},
      {"100%%", args({}), "100%"},
      {"%%s", args({t("a")}), "%s"},
      {"50% off", args({}), "50% off"},
      {"lone %", args({}), "lone %"},
      {"%", std::nullopt, "%"},
      {"%$s", args({t("a")}), "%$s"},
      {"%5x", args({t("a")}), "%5x"},  // a width is not understood
      {"%5$ left", args({t("a")}), "%5$ left"},
      {"%5$", args({}), "%5$"},
      // Positions out of range, including ones beyond any integer type.
      {"[%999$s]", args({t("a")}), "[]"},
      {"[%0$s]", args({t("a")}), "[]"},
      {"[%99999999999999999999$s]", args({t("a")}), "[]"},
      {"[%18446744073709551617$@]", args({t("a")}), "[]"},
      // Missing arguments.
      {"%s, %s, %s.", args({t("a")}), "a, , ."},
      {"[%s|%1$@]", std::nullopt, "[|]"},
      // Other conversions are dropped whole, and take their argument.
      {"%n%d%x|%s", args({t("1"), t("2"), t("3"), t("4")}), "|4"},
      {"%3$d|%s", args({t("1"), t("2"), t("3")}), "|1"},
      {"%ld items, %lld%hhx|%s", args({t("1"), t("2"), t("3"), t("4")}), " items, |4"},
      {"%l", args({t("1")}), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(hostExpandNotificationFormat(c.format, c.arguments), c.want);
    // The same from steps worked out once, for a text moved since.
    std::string format = c.format;
    const std::vector<HostFormatStep> steps = *hostFormatSteps(format);
    const std::string moved = std::move(format);
    EXPECT_EQ(hostExpandPreparedFormat(moved, steps, c.arguments), c.want);
  }
}

// Adjacent literal pieces make one step and dropped directives none, so a
// text of many short pieces costs a few bytes per piece at most.
TEST(ExpandNotificationFormatTest, StepsAreCompact) {
  const struct {
    std::string format;
    std::size_t steps;
  } kCases[] = {
      {"", 0},
      {"plain text", 1},
      {[] { std::string f; for (int i = 0; i < 1000; ++i) f += "% "; return f; }(), 1},
      {"100%% sure, 5%", 2},  // "100%", "% sure, 5%"
      {"a%db", 2},
      {"%1$s%2$s%%%s", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format.substr(0, 20));
    EXPECT_EQ(hostFormatSteps(c.format)->size(), c.steps);
  }
  static_assert(sizeof(HostFormatStep) == 8);
}

// Past the limit the expansion stops, and the text is cut where one
// user-perceived character ends, so no letter loses its accent and no
// code point is split.
TEST(ExpandNotificationFormatTest, CutAtTheBodyLimit) {
  const struct {
    const char* format;
    std::size_t limit;
    const char* want;
  } kCases[] = {
      {"abcdef", 6, "abcdef"},        // at the limit: whole
      {"abcdef", 4, "abcd"},
      {"ab\u00e9z", 3, "ab"},          // é (2 bytes) would be split
      {"abe\u0301z", 4, "ab"},         // e + combining acute is one character
      {"abe\u0301z", 5, "abe\u0301"},
      {"a\U0001F469\u200D\U0001F4BB!", 8, "a"},  // an emoji sequence is one character
      {"\u00e9\u00e9", 1, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    std::string text = hostExpandNotificationFormat(c.format, std::nullopt, std::nullopt, c.limit);
    const bool cut = hostCutAtCharacterBoundary(text, c.limit);
    EXPECT_EQ(text, c.want);
    EXPECT_EQ(cut, std::string_view(c.format).size() > c.limit);
  }
  // A placeholder repeated without end stops at the limit: nothing close to
  // the whole expansion (here 4 GB) is built.
  std::string format;
  for (int i = 0; i < 100000; ++i) format += "%1$s";
  std::string text = hostExpandNotificationFormat(
      format, args({t(std::string(40000, 'x').c_str())}), std::nullopt, 100);
  EXPECT_LE(text.size(), 40000u + 100u + 4u);
  EXPECT_TRUE(hostCutAtCharacterBoundary(text, 100));
  EXPECT_EQ(text, std::string(100, 'x'));
}

TEST(ExpandNotificationFormatTest, ArgumentKinds) {
  const HostList kinds = args({
      HostValue::null(),
      HostValue::absentText(),
      HostValue::boolean(true),
      HostValue::boolean(false),
      HostValue::number(HostNumber::integer(-42)),
      HostValue::number(HostNumber::floating(2.5, "2.50")),
      HostValue::list(args({t("x")})),
      HostValue::dictionary(HostDictionary({{"k", t("v")}})),
      HostValue::other("opaque"),
      t("text"),
  });
  EXPECT_EQ(hostExpandNotificationFormat("%s|%s|%s|%s|%s|%s|%s|%s|%s|%s", kinds),
            "||true|false|-42|2.50||||text");
}

// The findings of a `%` text, each with the byte of the text it is about;
// check puts its subject before the message and places the byte in the file.
TEST(HostCheckPrintfTextTest, FindingsInOrderWithTheirBytes) {
  using Level = HostPrintfFinding::Level;
  const std::set<std::size_t> reference = {1};
  const struct {
    const char* text;
    std::vector<HostPrintfFinding> want;
  } kCases[] = {
      {"%1$s and %2$s", {{Level::error, 9, "takes argument 2, which the text of en does not take"}}},
      {"%s %2$s 100%", {{Level::error, 3, "mixes %s and %N$s placeholders; use one kind"},
                        {Level::error, 11, R"(has a '%' that starts no placeholder ("%"); write %% for a percent sign)"},
                        {Level::error, 3, "takes argument 2, which the text of en does not take"}}},
      {"%d and %ld", {{Level::error, 0, "uses %d, %ld, which the renderer drops together with "
                                        "their arguments; use %s or %N$s"},
                      {Level::error, 7, "takes argument 2, which the text of en does not take"}}},
      {"50%! %s", {{Level::error, 2, R"(has a '%' that starts no placeholder ("%!"); write %% for a percent sign)"}}},
      {"twelve chars%s", {{Level::warning, std::nullopt, "has 12 characters besides its "
                                                         "placeholders, more than the length "
                                                         "budget of 10; a notification may cut it"}}},
      {"%1$s 100%%", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::vector<HostPrintfFinding> found = hostCheckPrintfText(c.text, 10, &reference, "the text of en");
    ASSERT_EQ(found.size(), c.want.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].level, c.want[i].level);
      EXPECT_EQ(found[i].offset, c.want[i].offset);
      EXPECT_EQ(found[i].message, c.want[i].message);
    }
  }
  EXPECT_TRUE(hostCheckPrintfText("%1$s and %2$s", 10).empty());  // no reference, no comparison
  EXPECT_EQ(hostPrintfPositions("%2$s %d %s"), (std::set<std::size_t>{1, 2}));
}

}  // namespace
