// Typed arguments through the one entry point where an argument becomes
// text, in ICU 72's texts for each locale.
#include "host/strings/argument_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/base/json_reader.h"
#include "host/strings/plural_entry.h"
#include "host/strings/relative_argument.h"

namespace {

// Parses a JSON literal. A failed parse is reported with the parser's error and returns a default
// HostValue, so the rest of the case still runs.
HostValue json(std::string_view text) {
  std::string error;
  std::optional<HostValue> value = hostParseJson(text, error);
  EXPECT_TRUE(value) << text << ": " << error;
  return value ? *value : HostValue();
}

// Renders one argument as a body would, with what went wrong.
struct Rendered {
  // The text appended for the one argument.
  std::string text;
  // The problems the render context collected while rendering.
  std::vector<std::string> problems;
};

// Renders the value as the only element of a list, at index 0 and with no direction, using a fresh
// context for the given locale and zone. Sao Paulo is the default zone, so 14:30Z shows as 11:30.
Rendered render(const HostValue& value, std::string_view tag,
                std::string_view zone = "America/Sao_Paulo") {
  // Static, so formatters built for one call are kept for every later render in the test binary.
  static HostArgumentFormatters formatters;
  const HostLocale locale = *HostLocale::fromTag(tag);
  const HostTimeZone timeZone = *HostTimeZone::fromName(zone);
  HostRenderContext context(locale, timeZone, formatters);
  Rendered out;
  hostAppendArgumentAt(HostList({value}), 0, std::nullopt, out.text, &context);
  // The problems are copied out of the context before it goes out of scope.
  out.problems = context.problems;
  return out;
}

// Each argument is rendered in five locales and compared with the text expected for each locale,
// in the order of kLocales.
TEST(TypedArgumentTest, KindsAcrossLocales) {
  const char* kLocales[] = {"en-US", "de-DE", "pt-BR", "ar-EG", "ja-JP"};
  const struct {
    const char* argument;
    std::vector<const char*> want;  // in the order of kLocales
  } kCases[] = {
      {R"({"number":1234.5})",
       {"1,234.5", "1.234,5", "1.234,5", "١٬٢٣٤٫٥", "1,234.5"}},
      {R"({"amount":"50.00","currency":"BRL"})",
       {"R$50.00", "50,00\u00a0R$", "R$\u00a050,00", "\u200f٥٠٫٠٠\u00a0R$", "R$50.00"}},
      {R"({"date":"2026-12-17T14:30:00Z"})",
       {"Dec 17, 2026", "17. Dez. 2026", "17 de dez. de 2026", "١٧ ديسمبر ٢٠٢٦", "2026年12月17日"}},
      {R"({"time":"2026-12-17T14:30:00Z"})",
       {"11:30\u202fAM", "11:30", "11:30", "١١:٣٠ ص", "11:30"}},
      {R"({"datetime":"2026-12-17T14:30:00Z"})",
       {"Dec 17, 2026, 11:30\u202fAM", "17. Dez. 2026, 11:30", "17 de dez. de 2026, 11:30", "١٧ ديسمبر ٢٠٢٦، ١١:٣٠ ص", "2026年12月17日 11:30"}},
      {R"({"relative":-3600})",
       {"1 hour ago", "vor 1 Stunde", "há 1 hora", "قبل ساعة واحدة", "1 時間前"}},
      {R"({"measure":12.5,"unit":"kilometer"})",
       {"12.5 km", "12,5 km", "12,5 km", "١٢٫٥ كم", "12.5 km"}},
      {R"({"list":["Ann","Bob","Cy"]})",
       {"Ann, Bob, and Cy", "Ann, Bob und Cy", "Ann, Bob e Cy", "Ann وBob وCy", "Ann、Bob、Cy"}},
      {R"({"number":1234.5,"style":"integer"})",
       {"1,234", "1.234", "1.234", "١٬٢٣٤", "1,234"}},
      {R"({"number":0.25,"style":"percent"})",
       {"25%", "25\u00a0%", "25%", "٢٥٪\u061c", "25%"}},
      {R"({"number":1234567,"style":"compact"})",
       {"1.2M", "1,2\u00a0Mio.", "1,2\u00a0mi", "١٫٢\u00a0مليون", "123万"}},
      {R"({"measure":12.5,"unit":"kilometer","width":"long"})",
       {"12.5 kilometers", "12,5 Kilometer", "12,5 quilômetros", "١٢٫٥ كيلومتر", "12.5 キロメートル"}},
      {R"({"list":["Ann","Bob","Cy"],"type":"or"})",
       {"Ann, Bob, or Cy", "Ann, Bob oder Cy", "Ann, Bob ou Cy", "Ann أو Bob أو Cy", "Ann、Bob、またはCy"}},
      {R"({"date":"2026-12-17T14:30:00Z","skeleton":"EEEE"})",
       {"Thursday", "Donnerstag", "quinta-feira", "الخميس", "木曜日"}},
  };
  for (const auto& c : kCases) {
    // i indexes both kLocales and each case's want, so every want list must hold five entries.
    for (std::size_t i = 0; i < std::size(kLocales); ++i) {
      SCOPED_TRACE(std::string(kLocales[i]) + " " + c.argument);
      const Rendered got = render(json(c.argument), kLocales[i]);
      EXPECT_EQ(got.text, c.want[i]);
      // The streamed message that calls front() is evaluated only when the check fails, which is
      // when problems is not empty.
      EXPECT_TRUE(got.problems.empty()) << got.problems.front();
    }
  }
}

// The wall time comes from the system's zone files at the instant, not from
// ICU's older rules: Mexico City dropped summer time in 2022.
TEST(TypedArgumentTest, TimesInTheUsersZone) {
  // 17:00 at +02:00 is 15:00Z, the same instant as the first case, so both show 9:00 AM at UTC-6.
  // 14:30:00.999Z in Kolkata is 20:00:00.999, shown as 8:00 PM. Berlin in July adds two hours to
  // 00:30Z, and Kiritimati adds fourteen hours to 14:30Z, giving 04:30.
  const struct {
    const char* zone;
    const char* instant;
    const char* want;
  } kCases[] = {
      {"America/Mexico_City", "2023-07-17T15:00:00Z", "9:00\u202fAM"},
      {"America/Mexico_City", "2023-07-17T17:00:00+02:00", "9:00\u202fAM"},
      {"UTC", "2026-12-17T14:30:00Z", "2:30\u202fPM"},
      {"America/Sao_Paulo", "2026-12-17T14:30:00Z", "11:30\u202fAM"},
      {"Asia/Kolkata", "2026-12-17T14:30:00.999Z", "8:00\u202fPM"},
      {"Europe/Berlin", "2026-07-01T00:30:00Z", "2:30\u202fAM"},    // summer time
      {"Pacific/Kiritimati", "2026-12-17T14:30:00Z", "4:30\u202fAM"},  // +14:00, the next day
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
    // The time is built with a dictionary builder instead of parsed from JSON, as the only member
    // of the argument.
    HostDictionaryBuilder time;
    time.set("time", HostValue::text(c.instant));
    EXPECT_EQ(render(HostValue::dictionary(std::move(time).build()), "en-US", c.zone).text, c.want);
  }
  // A skeleton that asks for the zone shows the user's offset, never "GMT"
  // at another offset.
  const struct {
    const char* zone;
    const char* skeleton;
    const char* want;
  } kZoneFields[] = {
      {"America/Sao_Paulo", "jmmz", "11:30\u202fAM GMT-3"},
      {"Asia/Kolkata", "Hmmzzzz", "20:00 GMT+05:30"},
      {"UTC", "Hmmz", "14:30 GMT"},
  };
  for (const auto& c : kZoneFields) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.skeleton);
    // The skeleton is spliced into a JSON text; none of the skeletons here contains a quote, so
    // the text stays valid.
    const std::string argument =
        std::string(R"({"time": "2026-12-17T14:30:00Z", "skeleton": ")") + c.skeleton + "\"}";
    EXPECT_EQ(render(json(argument), "en-US", c.zone).text, c.want);
  }
  // The date follows the zone too.
  EXPECT_EQ(render(json(R"({"date": "2026-12-17T23:30:00-03:00"})"), "en-US", "Asia/Tokyo").text,
            "Dec 18, 2026");
}

TEST(TypedArgumentTest, NumberingSystemOfTheTag) {
  // The -u-nu-arab extension gives en-US Arabic-Indic digits, and -u-nu-latn gives ar-EG Latin
  // digits while the unit stays in Arabic.
  EXPECT_EQ(render(json(R"({"number": 1234.5})"), "en-US-u-nu-arab").text, "١٬٢٣٤٫٥");
  EXPECT_EQ(render(json(R"({"measure": 3, "unit": "minute"})"), "ar-EG-u-nu-latn").text,
            "3 د");
}

// hostRelativeUnitOf picks the largest unit with at least one whole step and truncates the count
// toward zero. For example, -119 s is -1 minute, -86399 s is -23 hours, and 604799 s is 6 days.
// 1e12 s divided by 31556952 is about 31688.7, so the result is 31688 years.
TEST(TypedArgumentTest, RelativeTimeTakesTheLargestWholeUnit) {
  using Unit = HostArgumentFormatters::RelativeUnit;
  const struct {
    double seconds;
    std::int64_t count;
    Unit unit;
  } kCases[] = {
      {0, 0, Unit::second},        {0.9, 0, Unit::second},     {-0.9, 0, Unit::second},
      {59, 59, Unit::second},      {60, 1, Unit::minute},      {-119, -1, Unit::minute},
      {3600, 1, Unit::hour},       {-86399, -23, Unit::hour},  {86400, 1, Unit::day},
      {604799, 6, Unit::day},      {604800, 1, Unit::week},    {2629746, 1, Unit::month},
      {-31556952, -1, Unit::year}, {1e12, 31688, Unit::year},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.seconds);
    const auto [count, unit] = hostRelativeUnitOf(c.seconds);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(unit, c.unit);
  }
  EXPECT_EQ(render(json(R"({"relative": 86400})"), "en-US").text, "in 1 day");  // not "tomorrow"
  // 0.2 s truncates to 0 seconds, yet its positive sign still reads as the future.
  EXPECT_EQ(render(json(R"({"relative": 0.2})"), "en-US").text, "in 0 seconds");
}

// A bad typed argument shows nothing, never the raw object, and says why
// once; a list gives its element's reason.
TEST(TypedArgumentTest, BadArgumentsRenderEmptyWithTheirProblem) {
  // Builds a list of 65 elements, one more than the 64 allowed; only the first element has no
  // leading comma.
  std::string longList = R"({"list": [)";
  for (int i = 0; i < 65; ++i) longList += i ? ",\"a\"" : "\"a\"";
  longList += "]}";
  // Each message names the 1-based argument and, in parentheses, the kind it found. "1e5" and
  // "50,00" are refused as amounts, and an offset is required on every date or time. An impossible
  // date such as February 30 is refused, and a relative value of 1e13 seconds is refused although
  // hostRelativeUnitOf accepts 1e12 above.
  const struct {
    std::string argument;
    const char* problem;
  } kCases[] = {
      {R"({})", "argument 1 (object): an object without a kind member"},
      {R"({"name": "Ann"})", "argument 1 (object): an object without a kind member"},
      {R"({"number": 1, "amount": 2})", "two kind members (\"number\" and \"amount\")"},
      {R"({"number": 1, "colour": "red"})", "a member other than"},
      {R"({"number": "12"})", "argument 1 (number): the value is not a number"},
      {R"({"number": 1, "style": "roman"})", "\"style\" is not"},
      {R"({"number": 1, "skeleton": "precision-bogus"})", "ICU refuses the skeleton"},
      {R"({"amount": "50,00", "currency": "BRL"})", "not a number or a decimal text"},
      {R"({"amount": "1e5", "currency": "BRL"})", "not a number or a decimal text"},
      {R"({"amount": 5, "currency": "XXQ"})", "the currency is not an ISO 4217 code ICU lists"},
      {R"({"amount": 5, "currency": "brl"})", "the currency is not an ISO 4217 code ICU lists"},
      {R"({"amount": 5})", "the currency is not an ISO 4217 code ICU lists"},
      {R"({"measure": 5, "unit": "furlong-per-fortnight"})", "the unit is not a unit identifier"},
      {R"({"measure": 5, "unit": "Kilometer"})", "the unit is not a unit identifier"},
      {R"({"measure": 5, "unit": "meter", "width": "wide"})", "\"width\" is not"},
      {R"({"measure": 5, "unit": "meter", "skeleton": "percent percent"})",
       "ICU refuses the skeleton"},
      {R"({"date": "2026-12-17T14:30:00"})", "not an ISO 8601 date and time with an offset"},
      {R"({"date": "2026-12-17"})", "not an ISO 8601 date and time with an offset"},
      {R"({"time": "2026-02-30T14:30:00Z"})", "not an ISO 8601 date and time with an offset"},
      {R"({"time": "Thursday"})", "not an ISO 8601 date and time with an offset"},
      {R"({"datetime": 1766000000})", "not an ISO 8601 date and time with an offset"},
      {R"({"date": "2026-12-17T14:30:00Z", "skeleton": "y'M"})", "ICU refuses the skeleton"},
      {R"({"time": "2026-12-17T14:30:00Z", "skeleton": "VVVVVVVVVVVVVVVV"})",
       "ICU refuses the skeleton"},  // ICU shows nothing for it
      {R"({"relative": "yesterday"})", "not a number of seconds"},
      {R"({"relative": 1e13})", "not a number of seconds"},
      {R"({"list": "Ann"})", "\"list\" is not an array"},
      {R"({"list": [["Ann"]]})", "an element is not a text, a number or a typed argument"},
      {R"({"list": ["Ann", {"list": ["Bob"]}]})", "an element: (list): a list inside a list"},
      {R"({"list": ["Ann", {"amount": 1, "currency": "XXQ"}]})",
       "an element: (amount): the currency is not"},
      {R"({"list": ["Ann"], "type": "xor"})", "\"type\" is not"},
      {longList, "more than 64 elements"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    const Rendered got = render(json(c.argument), "en-US");
    EXPECT_EQ(got.text, "");
    // The problem is matched as a substring, so each case pins only the part that identifies its
    // fault.
    ASSERT_EQ(got.problems.size(), 1u);
    EXPECT_NE(got.problems[0].find(c.problem), std::string::npos) << got.problems[0];
  }
}

// Without a render context an object is the empty text, as before typed
// arguments; an isolated typed argument is isolated as a text is.
TEST(TypedArgumentTest, ContextAndIsolation) {
  std::string out;
  hostAppendArgumentText(json(R"({"number": 5})"), std::nullopt, out);
  EXPECT_EQ(out, "");

  // The list is formatted to "Ann and Bob" first and then isolated once for right-to-left, exactly
  // as hostAppendIsolated wraps a plain text.
  HostArgumentFormatters formatters;
  const HostLocale locale = *HostLocale::fromTag("en-US");
  const HostTimeZone zone = HostTimeZone::utc();
  HostRenderContext context(locale, zone, formatters);
  std::string isolated;
  hostAppendArgumentText(json(R"({"list": ["Ann", "Bob"]})"), HostTextDirection::rightToLeft,
                         isolated, &context);
  std::string expected;
  hostAppendIsolated("Ann and Bob", HostTextDirection::rightToLeft, expected);
  EXPECT_EQ(isolated, expected);
}

// A typed number, amount or measure chooses its plural form on the number
// it shows, after rounding.
TEST(TypedArgumentTest, PluralChoiceOnTheDisplayedNumber) {
  // A plural entry whose count is argument 1, with an explicit =0 form besides one and other.
  // "many %1$s" is the other form, so a want of "many %1$s" means the `other` category.
  std::string error;
  const std::optional<HostValue> table = hostParseJson(
      R"({"count": 1, "=0": "none", "one": "one %1$s", "other": "many %1$s"})", error);
  ASSERT_TRUE(table);
  const std::optional<HostPluralEntry> entry =
      HostPluralEntry::fromJson(*table->asDictionary(), error);
  ASSERT_TRUE(entry) << error;
  HostArgumentFormatters formatters;
  HostPluralRules rules;
  // Each case is chosen on the displayed number. $1.00 shows two fraction digits, so English picks
  // other, while French goes by the integer part of 1.00 and picks one. 1000 in compact style
  // shows 1K, which is not 1, and $0.00 still matches =0 by value.
  const struct {
    const char* argument;
    const char* language;
    const char* want;
  } kCases[] = {
      {R"({"number": 1})", "en", "one %1$s"},
      {R"({"number": 0.6, "style": "integer"})", "en", "one %1$s"},  // shows "1"
      {R"({"number": 1.0004})", "en", "one %1$s"},                   // shows "1"
      {R"({"number": 0.0004})", "en", "none"},                        // shows "0"
      {R"({"number": 2})", "en", "many %1$s"},
      {R"({"measure": 1, "unit": "kilometer"})", "en", "one %1$s"},
      {R"({"measure": 1.5, "unit": "kilometer"})", "en", "many %1$s"},
      {R"({"amount": 1, "currency": "JPY"})", "en", "one %1$s"},
      {R"({"measure": 1.5, "unit": "kilometer"})", "fr", "one %1$s"},
      // The fraction digits shown count, trailing zeros included.
      {R"({"amount": 1, "currency": "USD"})", "en", "many %1$s"},     // $1.00: v = 2
      {R"({"amount": "1.00", "currency": "EUR"})", "fr", "one %1$s"}, // i = 1
      {R"({"amount": 1, "currency": "RUB"})", "ru", "many %1$s"},     // v != 0: other
      {R"({"amount": 21, "currency": "RUB"})", "ru", "many %1$s"},
      {R"({"amount": 0, "currency": "USD"})", "en", "none"},          // =0 by value
      {R"({"number": 0.01, "skeleton": "percent scale/100 .00"})", "en", "many %1$s"},  // 1.00%
      {R"({"number": 0.01, "style": "percent"})", "en", "one %1$s"},                     // 1%
      {R"({"measure": 1, "unit": "kilometer", "skeleton": ".0"})", "en", "many %1$s"},  // 1.0 km
      {R"({"measure": 1, "unit": "kilometer", "skeleton": ".0"})", "fr", "one %1$s"},
      {R"({"number": 1000, "style": "compact"})", "en", "many %1$s"},  // 1K
      {R"({"date": "2026-12-17T14:30:00Z"})", "en", "many %1$s"},  // not a number: other
      {R"({"amount": 1, "currency": "XXQ"})", "en", "many %1$s"},   // bad: other
  };
  // A fresh context per case carries that case's language, while the formatters and rules are
  // shared across cases.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.argument);
    const HostLocale locale = *HostLocale::fromTag(c.language);
    const HostTimeZone zone = HostTimeZone::utc();
    HostRenderContext context(locale, zone, formatters);
    const HostList arguments({json(c.argument)});
    EXPECT_EQ(entry->choose(arguments, c.language, rules, &context).text, c.want);
    // Choosing records no problem, not even for the unknown currency XXQ.
    EXPECT_TRUE(context.problems.empty());
  }
  // Without a context a typed argument chooses `other`.
  EXPECT_EQ(entry->choose(HostList({json(R"({"number": 1})")}), "en", rules).text, "many %1$s");
}

// The caches stay bounded: a stream of ever new currencies builds one
// formatter each and keeps a fixed number, and a stream that comes back to
// a few builds each once.
TEST(TypedArgumentTest, FormattersAreKept) {
  // Three rounds over four currencies make twelve money requests. Only four builds means the
  // second and third rounds are served from the formatters the first round built.
  HostArgumentFormatters formatters;
  const HostLocale locale = *HostLocale::fromTag("de-DE");
  HostFormatFault fault = HostFormatFault::none;
  // The amount is given as decimal text, and the same fault variable is passed to every call by
  // reference.
  for (int round = 0; round < 3; ++round) {
    for (const char* code : {"EUR", "USD", "BRL", "JPY"}) {
      ASSERT_TRUE(formatters.money(locale, "1", code, fault));
    }
  }
  EXPECT_EQ(formatters.buildCountForTesting(), 4u);
}

}  // namespace
