/*
 * Tests hostRenderFromChain, which goes through a chain of language entries and renders the first
 * text whose placeholders the arguments can fill. The result's body is the rendered text, and used
 * is the index of the entry that supplied it. When no entry fits, the first entry renders anyway.
 * An entry can carry a plural entry, which picks the form for the count. It also carries a text
 * direction, which decides which arguments get isolate marks.
 */
#include "host/strings/format_chain.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Wraps a C string as a text value so the case rows stay short.
HostValue t(const char* s) { return HostValue::text(s); }

TEST(FormatChainTest, FallsBackToTheNextTextWhosePlaceholdersFit) {
  const struct {
    const char* chosen;
    std::optional<HostList> arguments;
    const char* fallback;
    const char* body;
    // Index into the chain of the entry that rendered: 0 for the German text, 1 for the English
    // fallback.
    std::size_t used;
  } kCases[] = {
      {"%1$s und %2$s", HostList({t("a"), t("b")}), "%1$s and %2$s", "a und b", 0},
      {"%1$s und %3$s", HostList({t("a"), t("b")}), "%1$s and %2$s", "a and b", 1},
      {"%s, %s, %s", HostList({t("a"), t("b")}), "%s and %s", "a and b", 1},
      {"%1$s hat %2$d", HostList({t("a"), t("b")}), "%1$s has %2$s", "a has b", 1},
      {"%1$s", HostList({t("a"), t("b")}), "%1$s and %2$s", "a", 0},  // fewer is fine
      {"%1$s", std::nullopt, "plain", "plain", 1},
      {"nur Text", std::nullopt, "%1$s", "nur Text", 0},
      // No text fits: the chosen one renders as it always has.
      {"%1$s und %3$s", HostList({t("a")}), "%1$s and %2$s", "a und ", 0},
      {"%d", HostList({t("a")}), "%x", "", 0},
  };
  HostPluralRules rules;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen);
    // Case traces: "%1$s und %3$s" with two arguments asks for a third, so used is 1. "%1$s hat
    // %2$d" asks for a number where a text was given, so it also falls back. "%1$s" fits two
    // arguments because using fewer is allowed.
    const HostChainEntry chain[] = {{"de", c.chosen}, {"en", c.fallback}};
    const HostChainResult result = hostRenderFromChain(chain, c.arguments, true, rules);
    EXPECT_EQ(result.body, c.body);
    EXPECT_EQ(result.used, c.used);
  }
}

// The Arabic "other" form names a third argument, so a count of 5 cannot fit and the chain drops
// to English, giving used 1. A count of 1 picks the "one" form, which fits.
TEST(FormatChainTest, PluralFormsAndIsolationUseTheTableThatSuppliedTheText) {
  std::string error;
  HostDictionary::Entry members[] = {
      {"count", HostValue::number(HostNumber::integer(2))},
      {"one", t("%1$s و%2$s آخر")},
      {"other", t("%1$s و%2$s آخرون %3$s")},  // a slip: a third argument
  };
  const std::optional<HostPluralEntry> arabic = HostPluralEntry::fromJson(
      HostDictionary(std::vector<HostDictionary::Entry>(std::begin(members), std::end(members))),
      error);
  ASSERT_TRUE(arabic) << error;
  // Isolation follows the direction of the entry that supplied the text. In the right-to-left
  // Arabic text, the Latin name is wrapped in isolate marks and the Arabic digit is not. In the
  // English text, both the Arabic name and the digit are wrapped.
  const HostChainEntry chain[] = {
      {"ar", arabic->other(), &*arabic, HostTextDirection::rightToLeft},
      {"en", "%1$s and %2$s others", nullptr, HostTextDirection::leftToRight},
  };
  // Builds a formatted number: the digits to display, plus the decimal text that the plural choice
  // reads.
  const auto shown = [](const char* text, const char* decimal) {
    return HostValue::text(HostFormattedNumber{text, decimal});
  };
  HostPluralRules rules;
  HostChainResult one = hostRenderFromChain(chain, HostList({t("Laila"), shown("١", "1")}), true, rules);
  EXPECT_EQ(one.body, "\u2068Laila\u2069 و١ آخر");
  EXPECT_EQ(one.used, 0u);
  HostChainResult five = hostRenderFromChain(chain, HostList({t("ليلى"), shown("٥", "5")}), true, rules);
  EXPECT_EQ(five.body, "\u2068ليلى\u2069 and \u2068٥\u2069 others");
  EXPECT_EQ(five.used, 1u);
  // With isolation off, the same English fallback renders without any isolate marks.
  HostChainResult plain = hostRenderFromChain(chain, HostList({t("ليلى"), shown("٥", "5")}), false, rules);
  EXPECT_EQ(plain.body, "ليلى and ٥ others");
}

}  // namespace
