#include "host/strings/plural_entry.h"

#include <string>

#include <gtest/gtest.h>

#include "host/base/json_reader.h"

namespace {

HostDictionary object(std::string_view json) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(json, error);
  EXPECT_TRUE(value && value->asDictionary()) << json;
  return value && value->asDictionary() ? *value->asDictionary() : HostDictionary();
}

TEST(HostPluralEntryTest, ReadsWellFormedEntriesAndNamesTheFault) {
  const struct {
    const char* json;
    const char* error;  // empty: well formed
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
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    std::string error;
    const std::optional<HostPluralEntry> entry = HostPluralEntry::fromJson(object(c.json), error);
    EXPECT_EQ(entry.has_value(), *c.error == '\0');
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

}  // namespace
