#include "host/base/number_formatter.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/strenum.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>

#include "tests/support/host_environment.h"

namespace {

HostLocale locale(const char* tag) { return *HostLocale::fromTag(tag); }

TEST(HostNumberFormatterTest, PlainStyle) {
  const std::string kDigits308 = "1" + std::string(308, '0');
  const struct {
    const char* locale;
    HostNumber number;
    std::optional<std::string> want;
  } kCases[] = {
      {"en-US", HostNumber::integer(1234567), "1234567"},
      {"de-DE", HostNumber::integer(1234567), "1234567"},
      {"ar-EG", HostNumber::integer(1234567), "١٢٣٤٥٦٧"},
      {"en", HostNumber::integer(-42), "-42"},
      // A minus sign is the locale's own, with its marks, in any digits.
      {"ar-EG", HostNumber::integer(-42), "\u061c-\u0664\u0662"},
      {"sv", HostNumber::integer(-42), "\u2212" "42"},
      {"fa", HostNumber::floating(-41.6), "\u200e\u2212\u06f4\u06f2"},
      {"he", HostNumber::integer(-42), "\u200e-42"},
      {"ur-IN", HostNumber::integer(-42), "\u200e-\u200e\u06f4\u06f2"},
      {"ar-u-nu-latn", HostNumber::integer(-42), "\u200e-42"},
      {"en", HostNumber::integer(0), "0"},
      {"en", HostNumber::integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {"en", HostNumber::integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
      {"en", HostNumber::unsignedInteger(18446744073709551615u), "18446744073709551615"},
      {"en", HostNumber::unsignedInteger(18446744073709551615u, "18446744073709551615"),
       "18446744073709551615"},
      // Rounding is half to even, from doubles and from literals alike.
      {"en", HostNumber::floating(2.5), "2"},
      {"en", HostNumber::floating(3.5), "4"},
      {"en", HostNumber::floating(-2.5), "-2"},
      // Zero never carries a sign, also where rounding gives it.
      {"en", HostNumber::floating(-0.0), "0"},
      {"en", HostNumber::floating(-0.0, "-0"), "0"},
      {"en", HostNumber::floating(-0.0, "-0.0"), "0"},
      {"en", HostNumber::floating(-0.4), "0"},
      {"en", HostNumber::floating(-0.4, "-0.4"), "0"},
      {"en", HostNumber::floating(-0.5), "0"},
      {"en", HostNumber::floating(-2.5e-3, "-2.5e-3"), "0"},
      {"ar-EG", HostNumber::floating(-0.4), "٠"},
      {"en", HostNumber::floating(-0.6), "-1"},
      {"en", HostNumber::floating(1234567.5), "1234568"},
      {"de-DE", HostNumber::floating(1234567.5, "1234567.5"), "1234568"},
      {"en", HostNumber::floating(0.5, "5e-1"), "0"},
      {"ar-EG", HostNumber::floating(2.5), "٢"},
      // Beyond 64 bits the literal keeps every digit a double would lose.
      {"en", HostNumber::floating(1.2345678901234568e29, "123456789012345678901234567890"),
       "123456789012345678901234567890"},
      {"en", HostNumber::floating(1e308, "1e308"), kDigits308},
      {"en", HostNumber::floating(1e20), "100000000000000000000"},
      // None.
      {"en", HostNumber::floating(std::nan("")), std::nullopt},
      {"en", HostNumber::floating(INFINITY), std::nullopt},
      {"en", HostNumber::floating(-INFINITY), std::nullopt},
      {"en", HostNumber::floating(INFINITY, "1e400"), std::nullopt},
      {"en", HostNumber::floating(1, "not a number"), std::nullopt},  // ICU refuses it
  };
  HostNumberFormatter formatter;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.number.jsonText());
    formatter.setFormatLocale(locale(c.locale));
    EXPECT_EQ(formatter.text(c.number), c.want);
  }
}

TEST(HostNumberFormatterTest, OnlyThePlainStyleGivesText) {
  HostNumberFormatter formatter;
  EXPECT_EQ(formatter.formatStyle(), 0);
  EXPECT_EQ(formatter.formatLocale().tag(), "en");
  for (const std::int64_t style : {1, 2, -1}) {
    SCOPED_TRACE(style);
    formatter.setFormatStyle(style);
    EXPECT_EQ(formatter.text(HostNumber::integer(7)), std::nullopt);
  }
  formatter.setFormatStyle(0);
  EXPECT_EQ(formatter.text(HostNumber::integer(7)), "7");
}

TEST(HostNumberFormatterTest, SettingTheSameLocaleKeepsTheIcuFormatter) {
  HostNumberFormatter formatter;
  formatter.setFormatLocale(locale("de-DE"));
  ASSERT_EQ(formatter.text(HostNumber::integer(1)), "1");
  ASSERT_EQ(formatter.icuBuildCountForTesting(), 1u);

  formatter.setFormatLocale(locale("de-de"));  // the same tag, spelled otherwise
  formatter.setFormatLocale(locale("de-DE"));
  EXPECT_EQ(formatter.text(HostNumber::integer(2)), "2");
  EXPECT_EQ(formatter.icuBuildCountForTesting(), 1u);

  formatter.setFormatLocale(locale("ar-EG"));
  EXPECT_EQ(formatter.formatLocale().tag(), "ar-EG");
  EXPECT_EQ(formatter.text(HostNumber::integer(3)), "٣");
  EXPECT_EQ(formatter.icuBuildCountForTesting(), 2u);
}

TEST(HostNumberFormatterTest, FactoryCanBeReplacedForTesting) {
  struct Marked : HostNumberFormatter {};
  {
    HostEnvironment environment;
    environment.setNumberFormatterFactory([] { return std::make_shared<Marked>(); });
    EXPECT_NE(std::dynamic_pointer_cast<Marked>(HostNumberFormatter::make()), nullptr);
  }
  const std::shared_ptr<HostNumberFormatter> plain = HostNumberFormatter::make();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<Marked>(plain), nullptr);
}

// `count` distinct variants of eight characters: "-a0000000-a0000001..."
std::string variants(int count, int first = 0) {
  std::string text;
  for (int i = first; i < first + count; ++i) {
    std::string number = std::to_string(i);
    text += "-a" + std::string(7 - number.size(), '0') + number;
  }
  return text;
}

// ICU gives no text for a locale name this long; the formatter builds from
// the reduced locale and keeps the locale's digits.
TEST(HostNumberFormatterTest, LongTagsKeepTheirNumbers) {
  const struct {
    std::string tag;
    const char* want;
  } kCases[] = {
      {"de" + variants(18), "1234"},
      {"ar-EG" + variants(27), "١٢٣٤"},
      {"fr-CA" + variants(5) + "-u-ca-gregory-x-" + std::string(8, 'z'), "1234"},
  };
  HostNumberFormatter formatter;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    formatter.setFormatLocale(locale(c.tag.c_str()));
    EXPECT_EQ(formatter.text(HostNumber::integer(1234)), c.want);
  }
}

// Every request may name a new tag; the formatters (and what ICU caches for
// them) follow the few formatting locales those tags reduce to.
TEST(HostNumberFormatterTest, DistinctTagsShareTheFormattersOfTheirFormattingLocale) {
  const char* kBases[] = {"de-DE", "ar-EG", "en"};
  HostNumberFormatter formatter;
  for (int i = 0; i < 100000; ++i) {
    const std::string tag = kBases[i % 3] + variants(1, i);
    formatter.setFormatLocale(locale(tag.c_str()));
    const std::optional<HostFormattedNumber> text = formatter.text(HostNumber::integer(7));
    ASSERT_TRUE(text) << tag;
    ASSERT_EQ(text->text, i % 3 == 1 ? "٧" : "7") << tag;
  }
  // A seven shows as its digits alone: de-DE and en share the Latin ones.
  EXPECT_EQ(formatter.icuBuildCountForTesting(), 2u);
}

}  // namespace

namespace {

// The displayed value goes with the text, so a plural form can be chosen
// for what the user sees rather than for the number sent.
TEST(HostNumberFormatterTest, TextRemembersTheDisplayedValue) {
  const struct {
    const char* locale;
    HostNumber number;
    const char* text;
    const char* decimal;
  } kCases[] = {
      {"en", HostNumber::integer(15), "15", "15"},
      {"ar-EG", HostNumber::integer(15), "١٥", "15"},
      {"en", HostNumber::integer(-3), "-3", "-3"},
      {"en", HostNumber::unsignedInteger(18446744073709551615u), "18446744073709551615",
       "18446744073709551615"},
      {"en", HostNumber::floating(1.4, "1.4"), "1", "1"},
      {"en", HostNumber::floating(1.5, "1.5"), "2", "2"},
      {"en", HostNumber::floating(1.0, "1.0"), "1", "1"},
      {"en", HostNumber::floating(2.5), "2", "2"},
      {"fr", HostNumber::floating(100.2), "100", "1E+2"},
  };
  HostNumberFormatter formatter;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.number.jsonText());
    formatter.setFormatLocale(locale(c.locale));
    const std::optional<HostFormattedNumber> formatted = formatter.text(c.number);
    ASSERT_TRUE(formatted);
    EXPECT_EQ(formatted->text, c.text);
    EXPECT_EQ(formatted->decimal, c.decimal);
  }
}

// A floating number with a literal shows as the literal's digits say, text
// and displayed value, also where its double would round the other way.
TEST(HostNumberFormatterTest, LiteralsShowAsTheirDigitsSay) {
  const struct {
    const char* locale;
    const char* literal;
    const char* text;
    const char* decimal;
  } kCases[] = {
      {"en", "99.49", "99", "99"},
      {"en", "97.5", "98", "98"},
      {"en", "98.5", "98", "98"},
      {"en", "-0.4", "0", "0"},
      {"en", "-41.6", "-42", "-42"},
      {"fr", "100.2", "100", "1E+2"},
      {"ar-EG", "658.5", "٦٥٨", "658"},
      {"en", "123456789012345.5", "123456789012346", "123456789012346"},
      {"en", "0.50000000000000001", "1", "1"},
      {"en", "2.50000000000000001", "3", "3"},
      {"en", "2.5000000000000000", "2", "2"},
      {"en", "25e-1", "2", "2"},
  };
  HostNumberFormatter formatter;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.literal);
    formatter.setFormatLocale(locale(c.locale));
    const std::optional<HostFormattedNumber> formatted =
        formatter.text(HostNumber::floating(std::strtod(c.literal, nullptr), c.literal));
    ASSERT_TRUE(formatted);
    EXPECT_EQ(formatted->text, c.text);
    EXPECT_EQ(formatted->decimal, c.decimal);
  }
}

// A long list that repeats a few numbers holds each text once (a line of a
// million digits must not hold a text per digit), while numbers that go
// into ICU differently keep texts of their own, and a new locale gives new
// texts.
TEST(HostNumberFormatterTest, RepeatedNumbersShareOneTextAndLookalikesKeepTheirOwn) {
  HostNumberFormatter formatter;
  std::set<const HostFormattedNumber*> distinct;
  std::vector<HostNumberText> held;  // so that no text's address is reused
  for (int i = 0; i < 1000; ++i) {
    held.push_back(formatter.text(HostNumber::integer(i % 10)));
    ASSERT_EQ(held.back(), std::to_string(i % 10));
    distinct.insert(&*held.back());
  }
  EXPECT_LT(distinct.size(), 40u);
  const struct {
    HostNumber number;
    const char* want;
  } kLookalikes[] = {
      {HostNumber::integer(1), "1"},
      {HostNumber::floating(1.0, "1.0"), "1"},
      {HostNumber::floating(0.5), "0"},
      {HostNumber::floating(0.5, "0.50"), "0"},
      {HostNumber::floating(-0.0, "-0"), "0"},
      {HostNumber::floating(0.0), "0"},
      {HostNumber::unsignedInteger(1), "1"},
      {HostNumber::floating(1.5), "2"},
  };
  for (int round = 0; round < 3; ++round) {
    std::vector<HostNumberText> texts;
    for (const auto& c : kLookalikes) {
      SCOPED_TRACE(c.number.jsonText());
      texts.push_back(formatter.text(c.number));
      ASSERT_EQ(texts.back(), c.want);
      EXPECT_EQ(texts.back()->decimal, std::string(c.want) == "2" ? "2" : c.want);
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        EXPECT_FALSE(texts[i].shares(texts[j])) << i << " " << j;
      }
    }
  }
  formatter.setFormatLocale(locale("ar-EG"));
  EXPECT_EQ(formatter.text(HostNumber::integer(7)), "٧");
}

// The formatter refills the blocks of the texts it remembers once nobody
// else holds them; a text still held elsewhere must keep its characters and
// value while the formatter goes on through thousands of other numbers.
TEST(HostNumberFormatterTest, HeldTextsStayAsTheyWereWhileOthersAreFormatted) {
  HostNumberFormatter formatter;
  std::vector<std::pair<HostNumberText, HostFormattedNumber>> held;
  for (int i = 0; i < 40; ++i) {
    const HostNumberText text = formatter.text(HostNumber::floating(i + 0.25));
    ASSERT_EQ(text, std::to_string(i));
    held.emplace_back(text, *text);
  }
  for (int i = 0; i < 5000; ++i) {
    const HostNumberText passing = formatter.text(HostNumber::integer(1000 + i));
    ASSERT_EQ(passing, std::to_string(1000 + i));
  }
  for (const auto& [text, was] : held) {
    SCOPED_TRACE(was.text);
    EXPECT_EQ(*text, was);
  }
}

}  // namespace

namespace {

// The numbering systems ICU has.
std::vector<std::string> numberingSystems() {
  std::vector<std::string> systems;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> names(icu::NumberingSystem::getAvailableNames(status));
  while (names && U_SUCCESS(status)) {
    const char* name = names->next(nullptr, status);
    if (name == nullptr) break;
    systems.emplace_back(name);
  }
  return systems;
}

// Numbers without a sign share one formatter per numbering system across
// locales. That holds only while no locale's own formatter puts anything
// but a minus sign around the digits, so every locale ICU has, under every
// numbering system (and none), is checked against its own ICU formatter of
// the plain style. (Negative numbers go through the locale's own; see
// PlainStyle.)
TEST(HostNumberFormatterTest, EveryLocaleAndNumberingSystemGivesIcusOwnText) {
  std::vector<std::string> names = {""};  // the root locale
  UErrorCode status = U_ZERO_ERROR;
  UEnumeration* available = uloc_openAvailableByType(ULOC_AVAILABLE_WITH_LEGACY_ALIASES, &status);
  while (U_SUCCESS(status)) {
    const char* name = uenum_next(available, nullptr, &status);
    if (name == nullptr) break;
    names.emplace_back(name);
  }
  uenum_close(available);
  std::vector<std::string> systems = numberingSystems();
  // The names ICU resolves per locale, and none: the locale's default.
  for (const char* name : {"native", "traditional", "finance", ""}) systems.emplace_back(name);
  ASSERT_GT(names.size(), 500u);
  ASSERT_GT(systems.size(), 80u);

  const struct {
    HostNumber number;
    const char* decimal;  // what goes into the reference formatter
  } kNumbers[] = {
      {HostNumber::integer(0), "0"},
      {HostNumber::integer(1234567890), "1234567890"},
      {HostNumber::integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
      {HostNumber::unsignedInteger(18446744073709551615u), "18446744073709551615"},
      {HostNumber::floating(2.5), "2.5"},
      {HostNumber::floating(0.4, "0.4"), "0.4"},
      {HostNumber::floating(1e20), "1e20"},
      {HostNumber::floating(1234567.5, "1234567.5"), "1234567.5"},
  };
  // The plain style, built to ICU's fast form at once (a threshold of 1).
  const icu::number::UnlocalizedNumberFormatter plain =
      icu::number::NumberFormatter::with()
          .precision(icu::number::Precision::integer())
          .roundingMode(UNUM_ROUND_HALFEVEN)
          .grouping(UNUM_GROUPING_OFF)
          .sign(UNUM_SIGN_NEGATIVE)
          .threshold(1);
  HostNumberFormatter formatter;
  std::size_t checked = 0;
  for (const std::string& name : names) {
    for (const std::string& system : systems) {
      icu::Locale icuLocale(name.c_str());
      if (!system.empty()) {
        UErrorCode keywordStatus = U_ZERO_ERROR;
        icuLocale.setKeywordValue("numbers", system.c_str(), keywordStatus);
        ASSERT_TRUE(U_SUCCESS(keywordStatus)) << name << " " << system;
      }
      UErrorCode tagStatus = U_ZERO_ERROR;
      const std::string tag = icuLocale.toLanguageTag<std::string>(tagStatus);
      const std::optional<HostLocale> hostLocale = HostLocale::fromTag(tag);
      ASSERT_TRUE(U_SUCCESS(tagStatus) && hostLocale) << name << " " << system << " " << tag;
      const icu::number::LocalizedNumberFormatter reference =
          plain.locale(hostLocale->formattingLocale());
      formatter.setFormatLocale(*hostLocale);
      for (const auto& c : kNumbers) {
        UErrorCode formatStatus = U_ZERO_ERROR;
        std::string want;
        reference.formatDecimal(c.decimal, formatStatus).toString(formatStatus).toUTF8String(want);
        ASSERT_TRUE(U_SUCCESS(formatStatus)) << tag << " " << c.decimal;
        const HostNumberText got = formatter.text(c.number);
        ASSERT_TRUE(got) << tag << " " << c.decimal;
        ASSERT_EQ(got->text, want) << tag << " " << c.decimal;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, names.size() * systems.size() * std::size(kNumbers));
}

// A stream that rotates through every numbering system in several
// languages builds each formatter once: going round again builds nothing,
// however many locales there are.
TEST(HostNumberFormatterTest, RotatingThroughEveryNumberingSystemBuildsOnce) {
  const std::vector<std::string> systems = numberingSystems();
  std::vector<HostLocale> locales;
  for (const char* language : {"ar", "de", "en", "fr", "ja", "pt", "pt-BR", "hi", "fa"}) {
    for (const std::string& system : systems) {
      const std::string tag = std::string(language) + "-u-nu-" + system;
      ASSERT_TRUE(HostLocale::fromTag(tag)) << tag;
      locales.push_back(locale(tag.c_str()));
    }
  }
  HostNumberFormatter formatter;
  auto rotate = [&] {
    for (std::size_t i = 0; i < locales.size(); ++i) {
      formatter.setFormatLocale(locales[i]);
      ASSERT_TRUE(formatter.text(HostNumber::integer(static_cast<std::int64_t>(i % 120))));
    }
  };
  rotate();
  const std::uint64_t built = formatter.icuBuildCountForTesting();
  EXPECT_LE(built, systems.size());
  rotate();
  EXPECT_EQ(formatter.icuBuildCountForTesting(), built);
}

}  // namespace

namespace {

// Integers without a sign are spelled from their numbering system's digits
// when ICU writes that system digit by digit. Every system, ICU's
// positional ones and those it writes otherwise (Roman, Chinese, Tamil
// numerals), gives ICU's own text for integers of every length and digit
// beyond the few that the digits were checked with.
TEST(HostNumberFormatterTest, IntegersOfEveryNumberingSystemGiveIcusOwnText) {
  const std::int64_t kValues[] = {7, 10, 19, 305, 4000, 42424242, 999999999999,
                                  1000000000000000000, 5876543210987654321};
  HostNumberFormatter formatter;
  for (const std::string& system : numberingSystems()) {
    SCOPED_TRACE(system);
    icu::Locale root = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    root.setKeywordValue("numbers", system.c_str(), status);
    const std::string tag = root.toLanguageTag<std::string>(status);
    const std::optional<HostLocale> locale = HostLocale::fromTag(tag);
    ASSERT_TRUE(U_SUCCESS(status) && locale) << tag;
    const icu::number::LocalizedNumberFormatter reference =
        icu::number::NumberFormatter::with()
            .precision(icu::number::Precision::integer())
            .grouping(UNUM_GROUPING_OFF)
            .locale(locale->formattingLocale());
    formatter.setFormatLocale(*locale);
    for (const std::int64_t value : kValues) {
      SCOPED_TRACE(value);
      std::string want;
      reference.formatInt(value, status).toString(status).toUTF8String(want);
      ASSERT_TRUE(U_SUCCESS(status));
      const HostNumberText got = formatter.text(HostNumber::integer(value));
      ASSERT_TRUE(got);
      EXPECT_EQ(got->text, want);
      EXPECT_EQ(got->decimal, std::to_string(value));
    }
  }
}

}  // namespace
