/*
 * Tests HostLocale. fromTag accepts only a fully well-formed language tag that names a language,
 * returning it in canonical case. fromPosixName turns names like de_DE.UTF-8 into tags after
 * dropping the codeset and modifier. userLocale is process-wide state that reads en by default,
 * can be replaced, and reads en again once the HostEnvironment it was set under is gone.
 */
#include "host/locale.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include "tests/support/host_environment.h"

namespace {

using namespace std::string_literals;

// Case is normalized per subtag (lower language, title-case script, upper region), while variants
// and extensions are kept; icuLocale agrees with language().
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
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tag);
    const std::optional<HostLocale> locale = HostLocale::fromTag(c.tag);
    ASSERT_TRUE(locale.has_value());
    EXPECT_EQ(locale->tag(), c.canonical);
    EXPECT_EQ(locale->language(), c.language);
    EXPECT_EQ(locale->icuLocale().getLanguage(), std::string(c.language));
  }
}

TEST(HostLocaleTest, MalformedTagsAreRefused) {
  // ICU parses the longest well-formed prefix of most of these ("pt-BR-"
  // gives pt-BR); only a full parse counts.
  const std::string kCases[] = {
      "",       "de_DE",  "pt-BR-",         "en--US", "en-US@currency=EUR",
      "123",    "a",      "toolongtoolong", "en US",  "en-a",
      "en\0US"s, "-en",
      // Parse, but name no language.
      "und",    "root",   "x-private",      "und-US",
  };
  for (const auto& tag : kCases) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(HostLocale::fromTag(tag).has_value());
  }
}

// The codeset after "." and the modifier after "@" are dropped. C, POSIX, C.UTF-8, an empty
// language and a doubled underscore give no locale.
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

// Two locales from tags that differ only in case compare equal, so pt-br equals pt-BR.
TEST(HostLocaleTest, UserLocaleDefaultsToEnglishAndCanBeSet) {
  EXPECT_EQ(HostLocale::userLocale().tag(), "en");
  {
    HostEnvironment environment;
    HostLocale::setUserLocale(*HostLocale::fromTag("pt-BR"));
    EXPECT_EQ(HostLocale::userLocale().tag(), "pt-BR");
    EXPECT_EQ(HostLocale::userLocale(), *HostLocale::fromTag("pt-br"));
  }
  EXPECT_EQ(HostLocale::userLocale().tag(), "en");
}

}  // namespace
