/*
 * Tests HostPluralEntry, read from a JSON object with a "count" and forms keyed by category or by
 * exact "=value". The count is the 1-based position of the argument that carries the number.
 * choose tries exact values first, then the category of the table's language, then "other". Its
 * argument must be a formatted number or a plain numeral text. One test reads every CLDR sample
 * numeral from ICU's plurals data and checks it picks its own category. The checks compare an
 * entry against a language's categories and flag forms that leave out the count.
 */
#include "host/strings/plural_entry.h"

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include "host/base/json_reader.h"

namespace {

// On text that is not a JSON object, this records a test failure and returns an empty dictionary,
// so fromJson still runs and reports its own error.
HostDictionary object(std::string_view json) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(json, error);
  EXPECT_TRUE(value && value->asDictionary()) << json;
  return value && value->asDictionary() ? *value->asDictionary() : HostDictionary();
}

// count must be a positive JSON integer: missing, 0, -1, 1.5 and the text "1" are all refused.
// Keys are matched exactly, so "One" is not a category. An exact value with 400 digits, whether
// the zeros come before the point or after it, is reported as out of range.
TEST(HostPluralEntryTest, ReadsWellFormedEntriesAndNamesTheFault) {
  const struct {
    std::string json;
    std::string error;  // empty: well formed
  } kCases[] = {
      {R"({"count": 1, "other": "%1$s items"})", ""},
      {R"({"count": 2, "=0": "a", "=1.5": "b", "zero": "c", "one": "d", "two": "e",
           "few": "f", "many": "g", "other": "h"})", ""},
      {R"({"count": 1, "one": "an item"})", R"("other" is missing)"},
      {R"({"other": "items"})", R"("count" is not a positive integer)"},
      {R"({"count": 0, "other": "items"})", R"("count" is not a positive integer)"},
      {R"({"count": -1, "other": "items"})", R"("count" is not a positive integer)"},
      {R"({"count": 1.5, "other": "items"})", R"("count" is not a positive integer)"},
      {R"({"count": "1", "other": "items"})", R"("count" is not a positive integer)"},
      {R"({"count": 1, "one": 1, "other": "items"})", R"(the value of "one" is not a text)"},
      {R"({"count": 1, "other": null})", R"(the value of "other" is not a text)"},
      {R"({"count": 1, "One": "x", "other": "items"})",
       R"("One" is neither a plural category nor an exact value such as "=0")"},
      {R"({"count": 1, "=x": "x", "other": "items"})",
       R"("=x" is neither a plural category nor an exact value such as "=0")"},
      {R"({"count": 1, "=1)" + std::string(400, '0') + R"(": "x", "other": "items"})",
       R"(the exact value "=1)" + std::string(400, '0') + R"(" is out of range)"},
      {R"({"count": 1, "=0.)" + std::string(400, '0') + R"(1": "x", "other": "items"})",
       R"(the exact value "=0.)" + std::string(400, '0') + R"(1" is out of range)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    std::string error;
    const std::optional<HostPluralEntry> entry = HostPluralEntry::fromJson(object(c.json), error);
    EXPECT_EQ(entry.has_value(), c.error.empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(HostPluralEntryTest, ChoosesExactValueThenCategoryThenOther) {
  std::string error;
  const HostPluralEntry en = *HostPluralEntry::fromJson(
      object(R"({"count": 2, "=0": "exact 0", "one": "one", "other": "other"})"), error);
  const HostPluralEntry ar = *HostPluralEntry::fromJson(
      object(R"({"count": 1, "=2": "exact 2", "zero": "zero", "two": "two", "few": "few",
                 "other": "other"})"),
      error);
  const HostValue name = HostValue::text("Laila");
  auto shown = [](const char* text, const char* decimal) {
    return HostValue::text(HostFormattedNumber{text, decimal});
  };
  // Notable rows: shown("2", "1.5") picks "other" from its decimal, not its display text. The
  // Arabic numeral "١" and "1 " with a trailing space are not plain numerals. A raw HostNumber, an
  // absent or null value, a missing argument and a nullopt list all fall to "other". In ar, "=2"
  // beats "two".
  const struct {
    const HostPluralEntry* entry;
    const char* language;
    std::optional<HostList> arguments;
    const char* want;
  } kCases[] = {
      {&en, "en", HostList({name, shown("0", "0")}), "exact 0"},
      {&en, "en", HostList({name, shown("1", "1")}), "one"},
      {&en, "en", HostList({name, shown("2", "2")}), "other"},
      {&en, "en", HostList({name, shown("2", "1.5")}), "other"},
      {&en, "de", HostList({name, shown("1", "1")}), "one"},
      {&en, "ja", HostList({name, shown("1", "1")}), "other"},  // the table's language decides
      {&en, "en", HostList({name, HostValue::text("1")}), "one"},  // a plain numeral
      {&en, "en", HostList({name, HostValue::text("0")}), "exact 0"},
      {&en, "en", HostList({name, HostValue::text("١")}), "other"},  // not a plain numeral
      {&en, "en", HostList({name, HostValue::text("1 ")}), "other"},
      {&en, "en", HostList({name, HostValue::number(HostNumber::integer(1))}), "other"},
      {&en, "en", HostList({name, HostValue::absentText()}), "other"},
      {&en, "en", HostList({name, HostValue::null()}), "other"},
      {&en, "en", HostList({name}), "other"},  // missing argument
      {&en, "en", std::nullopt, "other"},
      {&ar, "ar", HostList({shown("٠", "0")}), "zero"},
      {&ar, "ar", HostList({shown("٢", "2")}), "exact 2"},  // exact wins over `two`
      {&ar, "ar", HostList({shown("٣", "3")}), "few"},
      {&ar, "ar", HostList({shown("١", "1")}), "other"},   // no `one` form
      {&ar, "ar", HostList({shown("١١", "11")}), "other"},  // no `many` form
      {&ar, "ar", HostList({shown("١٠٠", "1E+2")}), "other"},
  };
  HostPluralRules rules;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.want);
    EXPECT_EQ(c.entry->choose(c.arguments, c.language, rules).text, c.want);
  }
}

// The sample numerals CLDR gives for each category of each language, as
// ICU's data holds them ("@integer 2~4, 22~24, … @decimal 0.0~1.5, 10.0"):
// the listed values and the ends of ranges, without exponents.
struct PluralSample {
  // The tag with '-' separators, as the entry's callers pass it.
  std::string language;
  // One end of a sample range, or one listed sample, as text.
  std::string numeral;
  std::string category;
};

// ICU's plurals bundle maps each locale to a rule-set name under "locales", and each rule set to
// category rules under "rules". The samples are the words after the first '@' in each rule. For
// example, "@integer 2~4, 22~24" yields 2, 4, 22 and 24. A failed status stops both loops, and the
// check at the end reports it.
std::vector<PluralSample> cldrSamples() {
  std::vector<PluralSample> samples;
  UErrorCode status = U_ZERO_ERROR;
  using Resource = std::unique_ptr<UResourceBundle, decltype(&ures_close)>;
  Resource plurals(ures_openDirect(nullptr, "plurals", &status), ures_close);
  Resource locales(ures_getByKey(plurals.get(), "locales", nullptr, &status), ures_close);
  Resource rules(ures_getByKey(plurals.get(), "rules", nullptr, &status), ures_close);
  while (U_SUCCESS(status) && ures_hasNext(locales.get())) {
    int32_t length = 0;
    const char* locale = nullptr;
    const UChar* set = ures_getNextString(locales.get(), &length, &locale, &status);
    std::string setName(static_cast<std::size_t>(length), '\0');
    u_UCharsToChars(set, setName.data(), length);
    Resource categories(ures_getByKey(rules.get(), setName.c_str(), nullptr, &status), ures_close);
    std::string language(locale);
    // ICU locale ids separate parts with '_', so "pt_PT" becomes "pt-PT".
    std::replace(language.begin(), language.end(), '_', '-');
    while (U_SUCCESS(status) && ures_hasNext(categories.get())) {
      const char* category = nullptr;
      const UChar* rule = ures_getNextString(categories.get(), &length, &category, &status);
      std::string text;
      icu::UnicodeString(rule, length).toUTF8String(text);
      const std::size_t at = text.find('@');
      if (at == std::string::npos) continue;
      std::istringstream words(text.substr(at));
      std::string word;
      while (words >> word) {
        // Skips the "@integer" and "@decimal" markers and the ellipsis that ends an open list.
        if (word[0] == '@' || word == "…") continue;
        if (word.back() == ',') word.pop_back();
        // Words containing 'c' or 'e' are the exponent notations, and they are left out.
        if (word.find_first_of("ce") != std::string::npos) continue;
        const std::size_t tilde = word.find('~');
        // With no tilde, substr(0, npos) is the whole word, and nothing more is added.
        samples.push_back({language, word.substr(0, tilde), category});
        if (tilde != std::string::npos) samples.push_back({language, word.substr(tilde + 1), category});
      }
    }
  }
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return samples;
}

// Every sample numeral of every language, given as a text argument, takes
// its own category's form: fraction digits count as shown ("1.0" is not 1).
TEST(HostPluralEntryTest, ChoosesTheCategoryOfEveryCldrSample) {
  std::string error;
  // Each form's text is its own category name, so the chosen text can be compared with the
  // sample's category directly.
  const HostPluralEntry entry = *HostPluralEntry::fromJson(
      object(R"({"count": 1, "zero": "zero", "one": "one", "two": "two", "few": "few",
                 "many": "many", "other": "other"})"),
      error);
  const std::vector<PluralSample> samples = cldrSamples();
  // Guards against an empty or truncated sample list, which would let the loop pass without
  // checking anything.
  ASSERT_GT(samples.size(), 5000u);
  HostPluralRules rules;
  std::size_t decimals = 0;
  for (const PluralSample& sample : samples) {
    SCOPED_TRACE(sample.language + " " + sample.numeral);
    // Counts the samples with a point, so the test fails if decimal samples stop being collected.
    decimals += sample.numeral.find('.') != std::string::npos;
    EXPECT_EQ(entry.choose(HostList({HostValue::text(sample.numeral)}), sample.language, rules).text,
              sample.category);
  }
  EXPECT_GT(decimals, 1000u);
}

// The keys run from "=999" down to "=0", then add "=5.0" and "=2.5". Matching is by value: "5.0"
// matches "=5", and the first key listed wins over the later "=5.0". "2.50" matches "=2.5". Both
// 1000 and 0.5 match nothing and take en's "other".
TEST(HostPluralEntryTest, ExactValuesAreFoundAmongMany) {
  std::string json = R"({"count": 1, "other": "other")";
  for (int i = 0; i < 1000; ++i) json += ",\"=" + std::to_string(999 - i) + "\": \"v" + std::to_string(999 - i) + "\"";
  json += R"(, "=5.0": "later five", "=2.5": "two and a half"})";
  std::string error;
  const HostPluralEntry entry = *HostPluralEntry::fromJson(object(json), error);
  HostPluralRules rules;
  const struct {
    const char* argument;
    const char* want;
  } kCases[] = {{"0", "v0"}, {"999", "v999"}, {"5", "v5"}, {"5.0", "v5"},  // the first one wins
                {"2.5", "two and a half"}, {"2.50", "two and a half"}, {"1000", "other"},
                {"0.5", "other"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(entry.choose(HostList({HostValue::text(c.argument)}), "en", rules).text, c.want);
  }
}

// A plural entry against its table's language: categories the language
// uses and the entry lacks or the other way round, and a form that does not
// show the count though its category covers more than one number.
TEST(HostCheckPluralEntryTest, CategoriesAndTheCountAgainstTheLanguage) {
  std::string error;
  const HostPluralEntry entry = *HostPluralEntry::fromJson(
      object(R"({"count": 2, "zero": "none", "one": "one item of %1$s", "other": "%2$s items"})"),
      error);
  // The argument positions named by any form: %1$s in "one" and %2$s in "other" give {1, 2}.
  EXPECT_EQ(hostPluralEntryPositions(entry), (std::set<std::size_t>{1, 2}));
  // Category findings leave form empty, which gives the "warning : " lines below.
  auto render = [](const std::vector<HostPluralFinding>& findings) {
    std::vector<std::string> out;
    for (const HostPluralFinding& f : findings) {
      out.push_back((f.level == HostPluralFinding::Level::error ? "error " : "warning ") +
                    f.form + ": " + f.message);
    }
    return out;
  };
  EXPECT_EQ(render(hostCheckPluralCategories(entry, "en")),
            (std::vector<std::string>{
                R"(warning : the plural entry has a "zero" form, which en never uses)"}));
  EXPECT_EQ(render(hostCheckPluralCategories(entry, "ru")),
            (std::vector<std::string>{
                R"(warning : the plural entry has a "zero" form, which ru never uses)",
                R"(warning : the plural entry has no "few" form, which ru uses; such numbers get the "other" form)",
                R"(warning : the plural entry has no "many" form, which ru uses; such numbers get the "other" form)"}));
  // en "one" is 1 alone: it may say it in words; ru "one" is 1, 21, 31, ...
  EXPECT_TRUE(hostCheckPluralCountShown(entry, "en").empty());
  // The error names argument 2, the entry's count, and quotes ru's samples for "one".
  EXPECT_EQ(render(hostCheckPluralCountShown(entry, "ru")),
            (std::vector<std::string>{
                R"(error one: the "one" form does not show the count (argument 2), but in ru "one" covers 1, 21, 31, 41, ...; write %2$s where the number goes)"}));
}

}  // namespace

