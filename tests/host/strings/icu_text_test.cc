/*
 * Tests HostIcuText, which parses an ICU MessageFormat pattern once and renders it against a list
 * of argument values. It also tests the checks around it: fits, hostCheckIcuText,
 * hostCompareIcuArguments, the memory and body limits, and the string catalog's fallback.
 * Rendering needs a HostIcuRenderContext with the pattern's language, the user's locale, an
 * isolation flag, plural rules and formatters. Typed time arguments also need a HostRenderContext,
 * which carries a time zone and collects problems. Numbers usually arrive as HostFormattedNumber,
 * whose text is what gets shown and whose decimal picks plural cases.
 */
#include "host/strings/icu_text.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/base/json_reader.h"
#include "host/base/locale.h"
#include "host/base/time_zone.h"
#include "host/strings/plural_rules.h"
#include "host/strings/string_catalog.h"

namespace {

// A number as the number step leaves it: its plain text and displayed value.
HostValue shown(const char* text, const char* decimal) {
  return HostValue::text(HostFormattedNumber{text, decimal});
}
// Uses the same string for the displayed text and the decimal, so the shown number and the chosen
// number agree.
HostValue shown(const char* text) { return shown(text, text); }
HostValue text(const char* value) { return HostValue::text(value); }

// Wraps parse and render. A refused pattern comes back as "refused: " plus the parser's message,
// so every case can compare strings. The plural rules and formatters live as long as the object
// and are reused across calls.
class IcuRender {
 public:
  std::string operator()(const std::string& pattern, std::vector<HostValue> arguments,
                         const char* language = "en", const char* user = "en-US",
                         bool isolate = true) {
    HostIcuFinding error;
    const auto prepared = HostIcuText::parse(
        pattern, hostLanguageDirection(language), &error);
    if (!prepared) return "refused: " + error.message;
    const HostLocale locale = *HostLocale::fromTag(user);
    // Cleared on each call, so taken lists only the cases chosen by the latest render.
    taken.clear();
    // Positional fields: the pattern's language, the user's locale, the isolation flag, the plural
    // rules, then the formatters.
    HostIcuRenderContext context{language, &locale, isolate, &rules_, &formatters_};
    context.taken = &taken;
    return prepared->render(HostList(std::move(arguments)), context);
  }
  std::vector<HostIcuTakenCase> taken;

 private:
  HostPluralRules rules_;
  HostIcuFormatters formatters_;
};

// Exact cases are tried before categories, so 0 renders "nobody" rather than en's "other" form.
const char kLikes[] = "{0, plural, =0 {nobody} one {# like} other {# likes}}";
// All six categories appear, so each Arabic category shows up as its own letter.
const char kArabic[] = "{0, plural, zero {z} one {o} two {t} few {f} many {m} other {x}}";
// Shared by ru and pl, which split on 21: ru picks "one" and pl picks "many".
const char kSlavic[] = "{0, plural, one {o} few {f} many {m} other {x}}";
const char kOrdinalEn[] = "{0, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}";
const char kOrdinalFr[] = "{0, selectordinal, one {#er} other {#e}}";
const char kGender[] = "{0, select, female {elle} male {il} other {iel}}";
// With offset 1, the exact keys =0 and =1 match the raw count, while the category and # use the
// count minus one. For example, 2 becomes 1, which picks "one" and renders "Ana and 1 other".
const char kOffset[] =
    "{0, plural, offset:1 =0 {nobody} =1 {{1}} one {{1} and # other} other {{1} and # others}}";
// A plural nested inside each select case, so the outcome depends on both arguments.
const char kNested[] =
    "{0, select, female {{1, plural, one {she has # cat} other {she has # cats}}} "
    "other {{1, plural, one {they have # cat} other {they have # cats}}}}";
const char kTwoPlurals[] =
    "{0, plural, one {# photo} other {# photos}} and {1, plural, one {# video} other {# videos}}";

// Notable rows: shown("2", "2") picks "other" from its decimal. text("1.5") in ru picks "other"
// because the fraction is visible. A HostNumber argument with a number style is formatted again in
// the user's locale, so 1234.5 in de-DE becomes "1.234,50". A shown number keeps its own text, so
// "1234" is not regrouped.
TEST(HostIcuTextTest, RendersEachConstructPerLanguage) {
  const struct {
    std::string pattern;
    std::vector<HostValue> arguments;
    const char* language;
    const char* user;
    const char* want;
  } kCases[] = {
      {"New message from {0}", {text("Ana")}, "en", "en-US", "New message from Ana"},
      // Numbers show as the number step made them, never regrouped.
      {"{0} items", {shown("1234")}, "de", "de-DE", "1234 items"},
      {kLikes, {shown("1234")}, "de", "de-DE", "1234 likes"},
      {kLikes, {shown("0")}, "en", "en-US", "nobody"},
      {kLikes, {shown("1")}, "en", "en-US", "1 like"},
      // 1.5 shown as "2" is chosen as 2.
      {kLikes, {shown("2", "2")}, "en", "en-US", "2 likes"},
      // A numeral text chooses as that numeral; Arabic-Indic digits stay.
      {kLikes, {text("1")}, "en", "en-US", "1 like"},
      {kLikes, {shown("١", "1")}, "en", "ar-EG", "\u2068١\u2069 like"},
      {kArabic, {shown("0")}, "ar", "ar", "z"},
      {kArabic, {shown("1")}, "ar", "ar", "o"},
      {kArabic, {shown("2")}, "ar", "ar", "t"},
      {kArabic, {shown("3")}, "ar", "ar", "f"},
      {kArabic, {shown("11")}, "ar", "ar", "m"},
      {kArabic, {shown("100")}, "ar", "ar", "x"},
      {kSlavic, {shown("1")}, "ru", "ru", "o"},
      {kSlavic, {shown("2")}, "ru", "ru", "f"},
      {kSlavic, {shown("5")}, "ru", "ru", "m"},
      {kSlavic, {shown("21")}, "ru", "ru", "o"},
      {kSlavic, {text("1.5")}, "ru", "ru", "x"},
      {kSlavic, {shown("1")}, "pl", "pl", "o"},
      {kSlavic, {shown("22")}, "pl", "pl", "f"},
      {kSlavic, {shown("12")}, "pl", "pl", "m"},
      {kSlavic, {shown("21")}, "pl", "pl", "m"},
      {kOrdinalEn, {shown("1")}, "en", "en", "1st"},
      {kOrdinalEn, {shown("2")}, "en", "en", "2nd"},
      {kOrdinalEn, {shown("3")}, "en", "en", "3rd"},
      {kOrdinalEn, {shown("11")}, "en", "en", "11th"},
      {kOrdinalEn, {shown("22")}, "en", "en", "22nd"},
      {kOrdinalFr, {shown("1")}, "fr", "fr", "1er"},
      {kOrdinalFr, {shown("2")}, "fr", "fr", "2e"},
      {kGender, {text("female")}, "fr", "fr", "elle"},
      {kGender, {text("male")}, "fr", "fr", "il"},
      {kGender, {text("robot")}, "fr", "fr", "iel"},
      {kGender, {}, "fr", "fr", "iel"},
      // offset: `#` is the number minus the offset, in the plain style.
      {kOffset, {shown("0"), text("Ana")}, "en", "en", "nobody"},
      {kOffset, {shown("1"), text("Ana")}, "en", "en", "Ana"},
      {kOffset, {shown("2"), text("Ana")}, "en", "en", "Ana and 1 other"},
      {kOffset, {shown("1235"), text("Ana")}, "en", "de-DE", "Ana and 1234 others"},
      {kNested, {text("female"), shown("1")}, "en", "en", "she has 1 cat"},
      {kNested, {text("x"), shown("3")}, "en", "en", "they have 3 cats"},
      {kTwoPlurals, {shown("1"), shown("4")}, "en", "en", "1 photo and 4 videos"},
      // Apostrophes: doubled is one; before a brace it quotes; else literal.
      {"d''ouvrir {0}", {text("Ana")}, "fr", "fr", "d'ouvrir Ana"},
      {"'{0}' is {0}", {text("Ana")}, "en", "en", "{0} is Ana"},
      {"It's {0}'s", {text("Ana")}, "en", "en", "It's Ana's"},
      {"{0, plural, other {'#' is #}}", {shown("5")}, "en", "en", "# is 5"},
      // Formatted anew in the user's locale.
      {"{0, number, ::.00}", {HostValue::number(HostNumber::floating(1234.5))}, "en", "de-DE",
       "1.234,50"},
      {"{0, number, integer}", {HostValue::number(HostNumber::integer(1234))}, "en", "en-US",
       "1,234"},
      {"{0, spellout}", {shown("3")}, "en", "en", "three"},
      {"{0, spellout}", {shown("3")}, "en", "de", "drei"},
      // No instant to format: the plain text shows.
      {"{0, date, short}", {text("tomorrow")}, "en", "en", "tomorrow"},
      // Isolation by the pattern's direction, as in `%` texts.
      {"مرحبا {0}", {text("Ana")}, "ar", "ar", "مرحبا \u2068Ana\u2069"},
      {"Hi {0}", {text("ليلى")}, "en", "en", "Hi \u2068ليلى\u2069"},
      {"Hi {0}", {text("Ana")}, "en", "en", "Hi Ana"},
  };
  // One renderer serves every row, so its rules and formatters carry over from case to case.
  IcuRender render;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern + " / " + c.language + " / " + c.user);
    EXPECT_EQ(render(c.pattern, c.arguments, c.language, c.user), c.want);
  }
}

// {0, date, ...} and {0, time, ...} format a typed time's instant in the
// pattern's style, in the user's locale, at the offset the user's zone has
// then by the system's zone files (Mexico City dropped summer time in 2022:
// ICU 72's own rules would say 10:00). Any other argument shows its own
// text there; a bad typed time shows nothing and reports its problem.
TEST(HostIcuTextTest, DatesAndTimesOfTypedTimeArguments) {
  const struct {
    const char* pattern;
    const char* argument;  // JSON
    const char* user;
    const char* zone;
    const char* want;
    // Set only for the bare time "17:00": that placeholder renders as nothing, and one problem is
    // recorded.
    bool problem = false;
  } kCases[] = {
      {"{0, time, short}", R"({"time": "2023-07-17T15:00:00Z"})", "en-US", "America/Mexico_City",
       "9:00\u202fAM"},
      {"{0, time, ::Hmm}", R"({"time": "2023-07-17T15:00:00Z"})", "de-DE", "America/Mexico_City",
       "09:00"},
      {"{0, time, short}", R"({"time": "2023-07-17T15:00:00Z"})", "ja-JP", "America/Mexico_City",
       "9:00"},
      {"{0, date, medium}", R"({"date": "2026-12-17T14:30:00Z"})", "en-US", "UTC", "Dec 17, 2026"},
      {"{0, date, ::yMMMd}", R"({"date": "2026-12-17T14:30:00Z"})", "de-DE", "Europe/Berlin",
       "17. Dez. 2026"},
      {"{0, date, long}", R"({"date": "2026-12-17T14:30:00Z"})", "ja-JP", "Asia/Tokyo",
       "2026年12月17日"},
      {"{0, date, full}", R"({"date": "2026-12-17T14:30:00Z"})", "en-US", "UTC",
       "Thursday, December 17, 2026"},
      // The date is the one in the user's zone; the pattern's style wins
      // over the argument's kind and its own skeleton.
      {"{0, date, short}", R"({"datetime": "2026-12-17T23:30:00-03:00"})", "en-US", "Asia/Tokyo",
       "12/18/26"},
      {"{0, date, short}", R"({"date": "2026-12-17T14:30:00Z", "skeleton": "EEEE"})", "de-DE",
       "UTC", "17.12.26"},
      {"{0, time, ::jmm}", R"({"time": "2023-07-17T15:00:00Z"})", "en-US-u-nu-arab",
       "America/Mexico_City", "\u2068٩:٠٠\u202fAM\u2069"},
      // A style that shows the zone shows the user's offset.
      {"{0, time, full}", R"({"time": "2026-12-17T14:30:00Z"})", "en-US", "America/Sao_Paulo",
       "11:30:00\u202fAM GMT-03:00"},
      // Nothing to format: the argument's own text.
      {"{0, date, short}", "12", "en-US", "UTC", "12"},
      {"{0, date, short}", R"({"number": 1234.5})", "en-US", "UTC", "1,234.5"},
      {"{0, time, short}", R"({"relative": -3600})", "en-US", "UTC", "1 hour ago"},
      {"at {0, time, short}", R"({"time": "17:00"})", "en-US", "UTC", "at ", true},
  };
  HostArgumentFormatters argumentFormatters;
  HostIcuFormatters formatters;
  HostPluralRules rules;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.argument + " " + c.user + " " + c.zone);
    std::string error;
    std::optional<HostValue> argument = hostParseJson(c.argument, error);
    ASSERT_TRUE(argument) << error;
    // A bare JSON number becomes a formatted number whose text and decimal are both its JSON text.
    // This is how the "12" and 1234.5 rows reach the pattern.
    if (const HostNumber* number = argument->asNumber()) {
      argument = HostValue::text(HostFormattedNumber{number->jsonText(), number->jsonText()});
    }
    const auto prepared = HostIcuText::parse(c.pattern, HostTextDirection::leftToRight);
    ASSERT_NE(prepared, nullptr);
    const HostLocale locale = *HostLocale::fromTag(c.user);
    const HostTimeZone zone = *HostTimeZone::fromName(c.zone);
    // Holds the user's locale, zone and argument formatters. Problems from typed arguments collect
    // in typed.problems.
    HostRenderContext typed(locale, zone, argumentFormatters);
    // The pattern's language is "en" in every row, so only the user's locale and zone change the
    // output.
    HostIcuRenderContext context{"en", &locale, true, &rules, &formatters};
    context.typed = &typed;
    EXPECT_EQ(prepared->render(HostList({*argument}), context), c.want);
    // Exactly one problem for the bad time and none for any other row.
    EXPECT_EQ(typed.problems.size(), c.problem ? 1u : 0u);
  }
}

TEST(HostIcuTextTest, IsolationCanBeTurnedOff) {
  IcuRender render;
  // With isolation off, an Arabic name in an English pattern gets no isolate marks.
  EXPECT_EQ(render("Hi {0}", {text("ليلى")}, "en", "en", false), "Hi ليلى");
}

// taken records each select or plural decision in the order it was visited: the outer select
// first, then the plural inside the chosen case. Each entry is named by its argument, such as
// "{0}". The second render shows that an exact match is reported by its key "=0". It also shows
// that the list holds one entry, not three, because earlier cases are cleared.
TEST(HostIcuTextTest, ReportsTheCasesTaken) {
  IcuRender render;
  EXPECT_EQ(render(kNested, {text("female"), shown("0")}), "she has 0 cats");
  ASSERT_EQ(render.taken.size(), 2u);
  EXPECT_EQ(render.taken[0].argument, "{0}");
  EXPECT_EQ(render.taken[0].construct, "select");
  EXPECT_EQ(render.taken[0].chosen, "female");
  EXPECT_EQ(render.taken[1].construct, "plural");
  EXPECT_EQ(render.taken[1].chosen, "other");
  render(kLikes, {shown("0")});
  ASSERT_EQ(render.taken.size(), 1u);
  EXPECT_EQ(render.taken[0].chosen, "=0");
}

// fits checks arguments without rendering. Every referenced index must exist, and a named argument
// never fits. A plural or selectordinal needs a formatted number or numeral text, so "many" and
// true fail. A select takes any value, a number included.
TEST(HostIcuTextTest, FitsOnlyArgumentsItCanRender) {
  const struct {
    const char* pattern;
    std::vector<HostValue> arguments;
    bool fits;
  } kCases[] = {
      {"{0} and {1}", {text("a"), text("b")}, true},
      {"{0} and {1}", {text("a")}, false},
      {"{1}", {}, false},
      {"no arguments", {}, true},
      {"{name}", {text("a")}, false},
      {kLikes, {shown("3")}, true},
      {kLikes, {text("15")}, true},
      {kLikes, {text("many")}, false},
      {kOrdinalEn, {HostValue::boolean(true)}, false},
      {kGender, {HostValue::number(HostNumber::integer(3))}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    const auto prepared = HostIcuText::parse(c.pattern, HostTextDirection::leftToRight);
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->fits(HostList(c.arguments)), c.fits);
  }
}

// Wraps "x" in depth selects. For example, depth 2 gives "{0, select, other {{0, select, other
// {x}}}}".
std::string nested(std::size_t depth) {
  std::string pattern = "x";
  for (std::size_t i = 0; i < depth; ++i) pattern = "{0, select, other {" + pattern + "}}";
  return pattern;
}

// Adds keys k0 to k(cases-1) before "other", so the select has cases + 1 cases in all.
std::string manyCases(std::size_t cases) {
  std::string pattern = "{0, select,";
  for (std::size_t i = 0; i < cases; ++i) pattern += " k" + std::to_string(i) + " {x}";
  return pattern + " other {y}}";
}

// offset is a byte position in the pattern, and 0 means the offset is not checked. "é {0, foo}"
// reports 3 because é takes two bytes in UTF-8. Only a prefix of each message is compared.
TEST(HostIcuTextTest, RefusesWhatItCannotRenderAndSaysWhere) {
  const struct {
    std::string pattern;
    std::size_t offset;
    const char* message;
  } kCases[] = {
      {"Hi {0", 3, "not a valid ICU MessageFormat pattern: unmatched braces"},
      {"x {0, plural, one {a} other {b}", 13, "not a valid ICU MessageFormat pattern: a syntax"},
      {"{0, select, a {x}}", 0,
       "not a valid ICU MessageFormat pattern: a plural, selectordinal or select has no \"other\""},
      {"{0, choice, 0#a|1#b}", 0, "choice arguments are not supported; use plural"},
      {"{0, number, ::bogus}", 0, "the number skeleton \"bogus\" is not one ICU reads"},
      {"{0, number, #,##0}", 0,
       "the number style \"#,##0\" is not supported; write a skeleton such as ::.00"},
      {"é {0, foo}", 3, "the argument type \"foo\" is not supported"},
      {nested(kHostIcuMaxDepth + 1), 0, "messages nest more than 8 deep"},
      {manyCases(kHostIcuMaxCases), 0,
       "more than 64 cases in one plural, selectordinal or select"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern.substr(0, 60));
    HostIcuFinding error;
    EXPECT_EQ(HostIcuText::parse(c.pattern, HostTextDirection::leftToRight, &error), nullptr);
    EXPECT_EQ(error.message.substr(0, std::string(c.message).size()), c.message);
    if (c.offset != 0) {
      EXPECT_EQ(error.offset, c.offset);
    }
  }
  // The limits are inclusive: exactly kHostIcuMaxDepth levels parse, and so does a select with
  // kHostIcuMaxCases cases counting "other".
  EXPECT_NE(HostIcuText::parse(nested(kHostIcuMaxDepth), HostTextDirection::leftToRight),
            nullptr);
  EXPECT_NE(HostIcuText::parse(manyCases(kHostIcuMaxCases - 1), HostTextDirection::leftToRight),
            nullptr);
}

// Each finding is turned into "offset level: message" and compared by prefix. In "d'ouvrir '{0}'"
// the first apostrophe is literal, and the second one quotes the brace at byte 10. Categories are
// checked against the language's categories: missing or unused ones are warnings. A named argument
// is an error at its brace. In the last row the offset counts the newline as one byte.
TEST(HostIcuTextTest, CheckFindsQuotesCategoriesAndNames) {
  const struct {
    const char* pattern;
    const char* language;
    std::vector<std::string> want;  // "offset level: message" prefixes
  } kCases[] = {
      {"Il n''y a pas {0}", "fr", {}},
      {"d'ouvrir '{0}'", "fr",
       {"10 warning: a quote makes \"{0}\" literal text, not a placeholder"}},
      {"{0, plural, one {o} other {x}}", "ru",
       {"0 warning: the plural has no \"few\" case, which ru uses",
        "0 warning: the plural has no \"many\" case, which ru uses"}},
      {"{0, plural, one {o} few {f} other {x}}", "en",
       {"0 warning: the plural has a \"few\" case, which en never uses"}},
      {"{0, selectordinal, one {#st} other {#th}}", "en",
       {"0 warning: the selectordinal has no \"two\" case",
        "0 warning: the selectordinal has no \"few\" case"}},
      {"{0, selectordinal, other {#e}}", "fr",
       {"0 warning: the selectordinal has no \"one\" case"}},
      {"Hi {user}", "en",
       {"3 error: the named argument {user} cannot be fed from the payload's list"}},
      {"Hi\n{0, select, a {x}", "en", {"14 error: not a valid ICU MessageFormat pattern: a syntax error"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pattern);
    const std::vector<HostIcuFinding> found = hostCheckIcuText(c.pattern, c.language);
    ASSERT_EQ(found.size(), c.want.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      const std::string line =
          std::to_string(found[i].offset) +
          (found[i].level == HostIcuFinding::Level::error ? " error: " : " warning: ") +
          found[i].message;
      EXPECT_EQ(line.substr(0, c.want[i].size()), c.want[i]);
    }
  }
}

// Argument order does not matter. Findings list arguments the translation adds before arguments it
// drops. A translation that plainly shows an argument the development text pluralizes raises
// nothing. The reverse case does raise a finding.
TEST(HostIcuTextTest, ComparesATranslationsArgumentsWithTheDevelopmentLanguages) {
  const struct {
    const char* translation;
    const char* development;
    std::vector<std::string> want;
  } kCases[] = {
      {"{1} {0}", "{0} {1}", {}},
      {"{0}", "{0} {1}", {"takes fewer arguments than the development language's text (not {1})"}},
      {"{0} {2}", "{0} {1}",
       {"takes {2}, which the development language's text does not take",
        "takes fewer arguments than the development language's text (not {1})"}},
      {"{0, plural, other {#}}", "{0}",
       {"chooses a plural case on {0}, which the development language shows as text"}},
      {"{0}", "{0, plural, other {#}}", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.translation);
    const auto translation = HostIcuText::parse(c.translation, HostTextDirection::leftToRight);
    const auto development = HostIcuText::parse(c.development, HostTextDirection::leftToRight);
    const std::vector<HostIcuFinding> found = hostCompareIcuArguments(*translation, *development);
    ASSERT_EQ(found.size(), c.want.size());
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].message, c.want[i]);
  }
}

// Four shapes, each kept within 16 bytes per pattern byte plus 1024: a long run of #, thousands of
// placeholders, hundreds of sibling selects, and one select with 64 cases.
TEST(HostIcuTextTest, APatternCostsASmallMultipleOfItsSize) {
  std::string pounds = "{0, plural, other {";
  for (int i = 0; i < 5000; ++i) pounds += "#";
  pounds += "}}";
  std::string arguments;
  for (int i = 0; i < 5000; ++i) arguments += "{0}";
  std::string selects;
  for (int i = 0; i < 500; ++i) selects += "{0, select, other {x}}";
  for (const std::string& pattern : {pounds, arguments, selects, manyCases(63)}) {
    SCOPED_TRACE(pattern.substr(0, 40));
    const auto prepared = HostIcuText::parse(pattern, HostTextDirection::leftToRight);
    ASSERT_NE(prepared, nullptr);
    EXPECT_LE(prepared->memoryBytes(), 16 * pattern.size() + 1024);
  }
}

TEST(HostIcuTextTest, StopsSoonAfterTheBodyLimit) {
  std::string pattern;
  for (int i = 0; i < 1000; ++i) pattern += "{0}";
  const auto prepared = HostIcuText::parse(pattern, HostTextDirection::leftToRight);
  HostPluralRules rules;
  // The sixth field limits the body to 100 bytes. The pattern would render 1000 ten-byte
  // arguments, 10000 bytes in all. The bounds require rendering to stop within one argument and a
  // few bytes past the limit. No locale or formatters are given, and plain text arguments render
  // without them.
  HostIcuRenderContext context{"en", nullptr, false, &rules, nullptr, 100};
  const std::string body = prepared->render(HostList({text("0123456789")}), context);
  EXPECT_GE(body.size(), 100u);
  EXPECT_LE(body.size(), 100u + 4 + 10);
}

// A catalog of ICU tables: de's text is used when it fits, else en's.
TEST(HostIcuTextTest, ChainRuleFallsBackFromPatternsThatCannotRender) {
  // The tables are raw JSON per language tag. The catalog's first argument, "en", ends each chain
  // after de.
  const std::map<std::string, std::string> tables = {
      {"en", R"({"Broken": "Hi {0}", "Beyond": "Hi {0}", "Named": "Hi {0}",
                 "Count": "{0, plural, one {# item} other {# items}}",
                 "Fine": "Hi {0}", "AllBroken": "Hi {0"})"},
      {"de", R"({"Broken": "Hallo {0", "Beyond": "Hallo {0} {1}", "Named": "Hallo {name}",
                 "Count": "{0, plural, one {# Stück} other {# Stück}}",
                 "Fine": "Hallo {0}", "AllBroken": "Hallo {0"})"},
  };
  HostStringCatalog catalog("en", false, [&](std::string_view tag) {
    const auto it = tables.find(std::string(tag));
    // An unknown tag yields an empty source.
    if (it == tables.end()) return HostTableSource{};
    return HostTableSource{HostTableSource::Kind::bytes, it->second};
  });
  // The ICU syntax is set before rendering, so each table's texts are parsed as patterns when the
  // table loads.
  catalog.setTextSyntax(HostTextSyntax::icu);
  const HostLocale de = *HostLocale::fromTag("de-DE");
  const struct {
    const char* key;
    std::vector<HostValue> arguments;
    const char* body;
    bool fellBack;
  } kCases[] = {
      {"Fine", {text("Ana")}, "Hallo Ana", false},
      {"Broken", {text("Ana")}, "Hi Ana", true},
      {"Beyond", {text("Ana")}, "Hi Ana", true},
      {"Named", {text("Ana")}, "Hi Ana", true},
      {"Count", {shown("3")}, "3 Stück", false},
      // A plural on a word: no text fits, so the chosen one renders.
      {"Count", {text("many")}, "many Stück", false},
      // Refused everywhere: the chosen pattern shows as written.
      {"AllBroken", {text("Ana")}, "Hallo {0", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    const std::optional<HostCatalogRender> rendered =
        catalog.render(de, c.key, HostList(c.arguments));
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->body, c.body);
    EXPECT_EQ(rendered->fellBack, c.fellBack);
  }
  // Each refused pattern is noted once, when its table loads.
  std::vector<std::string> notes;
  for (const HostCatalogProblem& problem : catalog.takeProblems()) {
    notes.push_back(problem.tag + ": " + problem.what);
  }
  std::sort(notes.begin(), notes.end());
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "de: the text of \"AllBroken\" is not a valid ICU MessageFormat pattern: "
                       "unmatched braces (at byte 6); texts further along the chain are used",
                       "de: the text of \"Broken\" is not a valid ICU MessageFormat pattern: "
                       "unmatched braces (at byte 6); texts further along the chain are used",
                       "en: the text of \"AllBroken\" is not a valid ICU MessageFormat pattern: "
                       "unmatched braces (at byte 3); texts further along the chain are used"}));
}

}  // namespace
