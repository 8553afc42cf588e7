#include "host/base/locale.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "tests/support/host_environment.h"

namespace {

using namespace std::string_literals;

TEST(HostLocaleTest, WellFormedTagsAreCanonical) {
  const struct {
    std::string tag;
    const char* canonical;
    const char* language;
  } kCases[] = {
      {"en", "en", "en"},
      {"pt-br", "pt-BR", "pt"},
      {"EN-us", "en-US", "en"},
      {"ar-EG", "ar-EG", "ar"},
      {"zh-hant-tw", "zh-Hant-TW", "zh"},
      {"de-DE-1996", "de-DE-1996", "de"},
      {"en-US-u-nu-arab", "en-US-u-nu-arab", "en"},
      // No particular language: the bundle answers with its development one.
      {"und", "und", "und"},
      {"und-DE", "und-DE", "und"},
      {"root", "und", "und"},
      {"ROOT-de", "und-DE", "und"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    const std::optional<HostLocale> locale = HostLocale::fromTag(c.tag);
    ASSERT_TRUE(locale.has_value());
    EXPECT_EQ(locale->tag(), c.canonical);
    EXPECT_EQ(locale->language(), c.language);
  }
}

// `count` distinct variants of eight characters: "-a0000000-a0000001..."
std::string variants(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    text += "-a" + std::string(7 - number.size(), '0') + number;
  }
  return text;
}

TEST(HostLocaleTest, MalformedTagsAreRefused) {
  // ICU parses the longest well-formed prefix of most of these ("pt-BR-"
  // gives pt-BR); only a full parse counts.
  const std::string kCases[] = {
      "",       "de_DE",  "pt-BR-",         "en--US", "en-US@currency=EUR",
      "123",    "a",      "toolongtoolong", "en US",  "en-a",
      "en\0US"s, "-en",
      // Parses, but names nothing.
      "x-private",
  };
  for (const auto& tag : kCases) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(HostLocale::fromTag(tag).has_value());
  }
}

TEST(HostLocaleTest, TagsPastTheLimitsAreRefusedBeforeParsing) {
  std::string privateUse = "en-x";  // 2 subtags
  for (int i = 0; i < 30; ++i) privateUse += "-a";
  const struct {
    std::string tag;
    bool accepted;
  } kCases[] = {
      {"de" + variants(28), true},   // 254 bytes
      {"de" + variants(29), false},  // 263 bytes
      {privateUse, true},            // 32 subtags
      {privateUse + "-a", false},    // 33 subtags
      {"de" + variants(100000), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag.substr(0, 40) + "... (" + std::to_string(c.tag.size()) + " bytes)");
    EXPECT_EQ(HostLocale::fromTag(c.tag).has_value(), c.accepted);
  }
}

TEST(HostLocaleTest, FormattingLocaleKeepsWhatNumbersDependOn) {
  const struct {
    std::string tag;
    const char* formatting;  // ICU's name; "" is the root locale
  } kCases[] = {
      {"de-DE", "de_DE"},
      {"de-DE-1996-x-foo", "de_DE"},
      {"ar-EG" + variants(20), "ar_EG"},
      {"ar-EG-u-ca-islamic-nu-latn", "ar_EG@numbers=latn"},
      {"en-u-nu-qqqq", "en"},  // a numbering system ICU does not know
      {"zh-TW", "zh_TW"},
      {"zh-Hant-TW", "zh_Hant_TW"},
      {"sr-Latn-RS", "sr_Latn_RS"},
      {"pt-Latn-AQ", "pt"},
      {"fr-AQ", "fr"},
      {"qaa-DE", ""},
      {"und-DE", ""},
      {"und-u-nu-arab", "@numbers=arab"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    const std::optional<HostLocale> locale = HostLocale::fromTag(c.tag);
    ASSERT_TRUE(locale.has_value());
    EXPECT_STREQ(locale->formattingLocale().getName(), c.formatting);
  }
}

TEST(HostLocaleTest, PosixNames) {
  const struct {
    const char* name;
    std::optional<std::string> tag;
  } kCases[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"pt_BR@euro", "pt-BR"},
      {"sr_RS.UTF-8@latin", "sr-RS"},
      {"en", "en"},
      {"C", std::nullopt},
      {"POSIX", std::nullopt},
      {"C.UTF-8", std::nullopt},
      {"", std::nullopt},
      {".UTF-8", std::nullopt},
      {"de__DE.UTF-8", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<HostLocale> locale = HostLocale::fromPosixName(c.name);
    ASSERT_EQ(locale.has_value(), c.tag.has_value());
    if (locale) {
      EXPECT_EQ(locale->tag(), *c.tag);
    }
  }
}

TEST(HostLocaleTest, UserLocaleDefaultsToEnglishAndCanBeSet) {
  EXPECT_EQ(HostLocale::userLocale().tag(), "en");
  {
    HostEnvironment environment;
    HostLocale::setUserLocale(*HostLocale::fromTag("pt-BR"));
    EXPECT_EQ(HostLocale::userLocale().tag(), "pt-BR");
    EXPECT_EQ(HostLocale::userLocale(), *HostLocale::fromTag("pt-br"));
    EXPECT_EQ(HostLocale::withUserLocale([](const HostLocale& l) { return l.tag(); }), "pt-BR");
  }
  EXPECT_EQ(HostLocale::userLocale().tag(), "en");
}

// Tags met lately are remembered in a few slots shared by all tags: many
// tags in turn, well-formed and not, of every length a slot takes and
// beyond, must each keep giving their own answer.
TEST(HostLocaleTest, TagsInTurnEachGiveTheirOwnLocale) {
  std::vector<std::pair<std::string, std::optional<std::string>>> cases;
  for (const char* language : {"en", "de", "fr", "ja", "ar", "pt", "es", "zh", "ru", "it"}) {
    for (const char* region : {"US", "DE", "FR", "BR", "PT", "EG", "JP", "AT", "GB", "CH"}) {
      const std::string tag = std::string(language) + "-" + region;
      cases.emplace_back(tag, tag);
      cases.emplace_back(tag + "-u-nu-latn", tag + "-u-nu-latn");  // 16 bytes
      cases.emplace_back(tag + "-u-nu-latn-x-1", tag + "-u-nu-latn-x-1");  // past a slot
    }
  }
  // Other lengths a slot takes, with tags of one length that differ in a
  // single byte.
  for (const char* tag : {"en", "de", "ast", "fil", "es-419", "es-149", "zh-Hans", "zh-Hant",
                          "sr-Latn", "sr-Cyrl", "zh-Hans-CN", "zh-Hant-CN", "zh-Hant-TW",
                          "de-DE-1996", "ca-ES-valencia"}) {
    cases.emplace_back(tag, tag);
  }
  for (const char* malformed : {"en--US", "x-foo", "pt-BR-", "de_DE"}) {
    cases.emplace_back(malformed, std::nullopt);
  }
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      // Each round in another order, so that tags meet other tags' slots.
      const auto& [tag, want] = cases[(i * (2 * round + 1)) % cases.size()];
      SCOPED_TRACE(tag);
      const std::optional<HostLocale> locale = HostLocale::fromTag(tag);
      ASSERT_EQ(locale.has_value(), want.has_value());
      if (want) {
        EXPECT_EQ(locale->tag(), *want);
      }
    }
  }
}

}  // namespace
