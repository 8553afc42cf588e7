/*
 * Checks HostPluralRules against ICU's own plural rules. For each of six languages and ten number
 * literals, the number goes through HostNumberFormatter, its displayed decimal is passed to
 * HostPluralRules::category, and the name of the result must equal what icu::PluralRules selects
 * for the same literal formatted by ICU directly. Further tests walk Arabic integers up and then
 * down to exercise remembered answers, pin particular categories including the `other` fallback
 * for unreadable input, and check that category names convert both ways.
 */
#include "host/strings/plural_rules.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>

#include "host/base/locale.h"
#include "host/base/number_formatter.h"

namespace {

// A literal containing a '.' becomes a floating number and any other literal an integer, each
// keeping the literal as its text, so "1.0" stays a floating 1.0 with text "1.0" and does not
// become the integer 1.
HostNumber fromJson(const char* literal) {
  const std::string text = literal;
  if (text.find('.') != std::string::npos) return HostNumber::floating(std::stod(text), text);
  return HostNumber::integer(std::stoll(text), text);
}

// ICU's own answer for the number as the plain style displays it.
std::string icuCategory(const char* language, const char* literal) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = HostLocale::fromTag(language)->icuLocale();
  // Whole-number precision with half-even rounding formats "1.5" as 2 and "1.0" as 1, so ICU
  // selects on a number with no fraction digits.
  const auto formatted = icu::number::NumberFormatter::withLocale(locale)
                             .precision(icu::number::Precision::integer())
                             .roundingMode(UNUM_ROUND_HALFEVEN)
                             .formatDecimal(literal, status);
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
  std::string name;
  rules->select(formatted, status).toUTF8String(name);
  // A single check covers formatting, rule lookup and selection, because the same status is passed
  // through all three calls.
  EXPECT_TRUE(U_SUCCESS(status));
  return name;
}

TEST(HostPluralRulesTest, ChoosesAsIcuDoesForTheDisplayedNumber) {
  HostNumberFormatter formatter;
  HostPluralRules rules;
  for (const char* language : {"en", "fr", "ar", "ru", "ja", "pl"}) {
    formatter.setFormatLocale(*HostLocale::fromTag(language));
    for (const char* literal : {"0", "1", "2", "3", "5", "11", "21", "100", "1.5", "1.0"}) {
      SCOPED_TRACE(std::string(language) + " " + literal);
      const std::optional<HostFormattedNumber> shown = formatter.text(fromJson(literal));
      ASSERT_TRUE(shown);
      EXPECT_EQ(hostPluralCategoryName(rules.category(language, shown->decimal)),
                icuCategory(language, literal));
    }
  }
  // Sixty lookups across six languages must build the rules only six times.
  EXPECT_EQ(rules.buildCountForTesting(), 6u);  // once per language
}

// Integers' categories are remembered in slots that several integers share
// (0, 64, 128, ...): asked again and in another order, in a language where
// neighbours differ, each still gets ICU's answer.
TEST(HostPluralRulesTest, RememberedIntegersKeepIcusAnswer) {
  HostPluralRules rules;
  // The first pass climbs from 0 to 300 and the second walks from 300 down to 0, so each integer
  // is asked again after the others that share its slot.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i <= 300; ++i) {
      const int n = pass == 0 ? i : 300 - i;
      const std::string decimal = std::to_string(n);
      SCOPED_TRACE(decimal);
      EXPECT_EQ(hostPluralCategoryName(rules.category("ar", decimal)),
                icuCategory("ar", decimal.c_str()));
    }
  }
}

// The comparison above is only as good as the rules differ; these pin the
// categories that make each language interesting.
TEST(HostPluralRulesTest, KnownCategories) {
  const struct {
    const char* language;
    const char* decimal;
    HostPluralCategory want;
  } kCases[] = {
      {"en", "1", HostPluralCategory::one},       {"en", "2", HostPluralCategory::other},
      {"fr", "0", HostPluralCategory::one},       {"ar", "0", HostPluralCategory::zero},
      {"ar", "2", HostPluralCategory::two},       {"ar", "3", HostPluralCategory::few},
      {"ar", "11", HostPluralCategory::many},     {"ar", "100", HostPluralCategory::other},
      {"ar", "1E+2", HostPluralCategory::other},  {"ru", "21", HostPluralCategory::one},
      {"ru", "5", HostPluralCategory::many},      {"pl", "3", HostPluralCategory::few},
      {"ja", "1", HostPluralCategory::other},     {"en", "1.5", HostPluralCategory::other},
      // Unreadable input chooses `other`.
      {"en", "", HostPluralCategory::other},      {"en", "one", HostPluralCategory::other},
      {"not a tag!", "1", HostPluralCategory::other},
      {"zz", "1", HostPluralCategory::other},  // no rules of its own
  };
  HostPluralRules rules;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.decimal);
    EXPECT_EQ(rules.category(c.language, c.decimal), c.want);
  }
}

TEST(HostPluralRulesTest, CategoryNames) {
  for (const char* name : {"zero", "one", "two", "few", "many", "other"}) {
    ASSERT_TRUE(hostPluralCategoryNamed(name));
    EXPECT_EQ(hostPluralCategoryName(*hostPluralCategoryNamed(name)), name);
  }
  // Names are matched case-sensitively, and the explicit form "=1" is not a category name.
  EXPECT_FALSE(hostPluralCategoryNamed("One"));
  EXPECT_FALSE(hostPluralCategoryNamed("=1"));
}

}  // namespace
