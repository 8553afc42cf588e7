/*
 * Formats numbers, amounts, measures, dates and times, relative times and lists for a locale
 * through ICU, and gives each number both its text and the decimal that the text shows. Built ICU
 * objects are kept in small most-recently-used lists, one per kind, under a key made of the
 * formatting locale's name and the format's parts, so repeated requests reuse them and the build
 * counter grows only on new ones. Every number path runs through formatDecimal, which formats with
 * ICU and then has asShownDecimal rewrite ICU's decimal as the plain value, with no exponent and
 * with every fraction digit the text shows. Each method reports failure by setting a
 * HostFormatFault and returning nullopt.
 */
#include "host/base/argument_formatters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <unicode/dtptngen.h>
#include <unicode/formattedvalue.h>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>
#include <unicode/uenum.h>

#include "host/base/fixed_offset_zone.h"

namespace number = icu::number;

namespace {

// How many formatters of one kind are kept. A request names one locale and
// a few formats, so this covers a stream that switches between several
// users' settings; a stream of ever new ones builds a formatter each.
constexpr std::size_t kKeptPerKind = 32;
// This cap also applies to relative-time formatters, which, like pattern generators, are keyed by
// locale alone.
constexpr std::size_t kKeptPatternGenerators = 8;

// The formatters of one kind built last, most recently used first.
template <typename T>
class Kept {
 public:
  explicit Kept(std::size_t capacity) : capacity_(capacity) {}

  // This is a linear search. A hit is rotated to the front, so the entry found most recently is
  // the last to be evicted: with entries A, B, C, find("C") leaves C, A, B.
  T* find(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return e.key == key; });
    if (it == entries_.end()) return nullptr;
    if (it != entries_.begin()) std::rotate(entries_.begin(), it, it + 1);
    return entries_.front().value.get();
  }

  // Callers add only after find has missed, so a key is never held twice. When the list is full,
  // the least recently used entry at the back is dropped and its object is destroyed. The pointer
  // returned is owned by the list and stays valid until its entry is evicted.
  T* add(std::string key, std::unique_ptr<T> value) {
    if (entries_.size() == capacity_) entries_.pop_back();
    entries_.insert(entries_.begin(), Entry{std::move(key), std::move(value)});
    return entries_.front().value.get();
  }

 private:
  struct Entry {
    std::string key;
    std::unique_ptr<T> value;
  };
  std::size_t capacity_;
  std::vector<Entry> entries_;
};

// Joins the locale name and each part with newlines: a locale named "en" with {"number", ".###"}
// gives "en\nnumber\n.###", and with no parts gives just "en". Each kind has its own list, so keys
// of different kinds never meet.
std::string key(const HostLocale& locale, std::initializer_list<std::string_view> parts) {
  std::string out = locale.formattingLocale().getName();
  for (std::string_view part : parts) {
    out += '\n';
    out.append(part);
  }
  return out;
}

icu::UnicodeString utf16(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The skeleton of each number style.
std::string_view styleSkeleton(HostArgumentFormatters::NumberStyle style) {
  switch (style) {
    case HostArgumentFormatters::NumberStyle::decimal:
      return ".###";
    case HostArgumentFormatters::NumberStyle::integer:
      return "precision-integer";
    case HostArgumentFormatters::NumberStyle::percent:
      return "percent scale/100 .###";
    case HostArgumentFormatters::NumberStyle::compact:
      return "compact-short";
  }
  // Reached only for a value outside the enumerators; it falls back to the decimal style's
  // skeleton.
  return ".###";
}

UNumberUnitWidth icuWidth(HostArgumentFormatters::UnitWidth width) {
  switch (width) {
    case HostArgumentFormatters::UnitWidth::shortWidth:
      return UNUM_UNIT_WIDTH_SHORT;
    case HostArgumentFormatters::UnitWidth::longWidth:
      return UNUM_UNIT_WIDTH_FULL_NAME;
    case HostArgumentFormatters::UnitWidth::narrowWidth:
      return UNUM_UNIT_WIDTH_NARROW;
  }
  return UNUM_UNIT_WIDTH_SHORT;
}

// Runs only on a cache miss. A skeleton that ICU refuses gives nullopt, which callers report as
// badSkeleton, and nothing is kept for it.
std::optional<number::UnlocalizedNumberFormatter> fromSkeleton(std::string_view skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError error;
  number::UnlocalizedNumberFormatter formatter =
      number::NumberFormatter::forSkeleton(utf16(skeleton), error, status);
  if (U_FAILURE(status)) return std::nullopt;
  return formatter;
}

// `digits` (-?digits[.digits]) times 10^exponent, written without an
// exponent: "1.2" and 3 give "1200", "12" and -1 give "1.2".
std::string shiftPoint(std::string_view digits, long exponent) {
  // The sign is taken off first so the point arithmetic counts digits only; it is put back in
  // front at the end.
  std::string sign;
  if (!digits.empty() && digits.front() == '-') {
    sign = "-";
    digits.remove_prefix(1);
  }
  // With no point, the whole text is the integer part: for "12", point is 2.
  const std::size_t point = std::min(digits.find('.'), digits.size());
  std::string all(digits.substr(0, point));
  if (point < digits.size()) all.append(digits.substr(point + 1));
  // For "1.2" with 3, at is 4 in "12", which is past its end, so two zeros are appended to give
  // "1200".
  long at = static_cast<long>(point) + exponent;  // where the point goes in `all`
  if (at > static_cast<long>(all.size())) all.append(static_cast<std::size_t>(at) - all.size(), '0');
  // A point at or before the first digit gets zeros in front, so one whole digit remains. For "5"
  // with -2, at is -1 and all becomes "005" with at set to 1, giving "0.05".
  if (at <= 0) {
    all.insert(0, static_cast<std::size_t>(1 - at), '0');
    at = 1;
  }
  const std::string_view whole = std::string_view(all).substr(0, static_cast<std::size_t>(at));
  // Leading zeros of the whole part are dropped, but its last digit is kept: "0.5" with 1 gives
  // "5", and "0.05" stays "0.05".
  const std::size_t nonZero = std::min(whole.find_first_not_of('0'), whole.size() - 1);
  std::string out = sign;
  out.append(whole.substr(nonZero));
  // No point is written when no digit follows it, so "1200" stays an integer.
  if (static_cast<std::size_t>(at) < all.size()) {
    out.push_back('.');
    out.append(std::string_view(all).substr(static_cast<std::size_t>(at)));
  }
  return out;
}

// How many fraction digits a formatter's texts show. Asking ICU where the
// fraction field is walks the text and costs more than formatting it, so
// that is left to formatters built from a caller's skeleton; the others'
// precision is known from how they were built.
struct ShownDigits {
  enum class Way : std::uint8_t {
    significant,  // no trailing zeros: as many as the value has (".###", integer)
    padded,       // trailing zeros, and no digit in the text but the number's (money)
    compact,      // a compact number: its scale decides, see below
    fromText,     // a skeleton's: asked of ICU for each text
  };
  Way way = Way::significant;
};

// ICU's decimal of a formatted number is not the number plural rules see:
// it drops the trailing zeros the text shows ("$1.00" gives "1", yet 1.00
// has v = 2, `other` in English), writes large values with an exponent
// ("1E+5"), and gives a compact number without its scale ("1K" gives "1",
// which would be `one`). Rewrites `decimal` as the value shown, in full,
// with every fraction digit the text shows. `input` is the decimal that
// was formatted: a compact text's scale is the power of ten between it and
// the digits shown.
void asShownDecimal(const number::FormattedNumber& formatted, const icu::UnicodeString& text,
                    std::string_view input, ShownDigits how, std::string& decimal,
                    UErrorCode& status) {
  // Only a skeleton's formatter needs ICU's field positions; for every other way the precision is
  // known from how the formatter was built.
  bool compact = how.way == ShownDigits::Way::compact;
  std::int32_t shown = 0;
  if (how.way == ShownDigits::Way::fromText) {
    // Each search walks the text, so each looks for one field only.
    const auto find = [&](UNumberFormatFields field, icu::ConstrainedFieldPosition& position) {
      position.constrainField(UFIELD_CATEGORY_NUMBER, field);
      return formatted.nextPosition(position, status) && U_SUCCESS(status);
    };
    icu::ConstrainedFieldPosition position;
    // When the text shows an exponent, the decimal is left exactly as ICU gave it.
    if (find(UNUM_EXPONENT_FIELD, position)) return;  // scientific: the digits are the mantissa's
    position.reset();
    // A compact field means the digits shown are scaled, so the fraction is not counted from the
    // text.
    compact = find(UNUM_COMPACT_FIELD, position);
    position.reset();
    // The fraction is counted in code points, so digits of any script count once each: a text
    // "1.50" gives 2.
    if (!compact && find(UNUM_FRACTION_FIELD, position)) {
      shown = text.countChar32(position.getStart(), position.getLimit() - position.getStart());
    }
    // A failed search leaves the decimal untouched; formatDecimal then sees the status and reports
    // outOfRange.
    if (U_FAILURE(status)) return;
  }
  long exponent = 0;
  std::string_view mantissa = decimal;
  // For an ICU decimal such as "1E+5", strtol reads "+5" as 5 and the mantissa is "1".
  if (const std::size_t e = decimal.find_first_of("Ee"); e != std::string::npos) {
    exponent = std::strtol(decimal.c_str() + e + 1, nullptr, 10);
    mantissa = std::string_view(decimal).substr(0, e);
  }
  // The scale is recovered from the value that was formatted, not from the text. Input "1000"
  // shown as "1K" has ICU decimal "1", a ratio of 1000 and a log10 of 3, so the decimal becomes
  // "1000". Rounding the logarithm absorbs digits ICU rounded off: if 1234 gives "1.2", the ratio
  // is about 1028 and still rounds to 3.
  if (compact) {
    const double value = std::strtod(std::string(input).c_str(), nullptr);
    const double digits = std::strtod(decimal.c_str(), nullptr);
    // A zero or non-finite value, or zero digits, has no scale to find, so the exponent is left
    // unchanged.
    if (digits != 0 && std::isfinite(value) && value != 0) {
      exponent += std::lround(std::log10(std::fabs(value / digits)));
    }
  }
  const bool padded = how.way == ShownDigits::Way::padded;
  if (exponent == 0 && shown == 0 && !padded) return;  // the common case: as ICU gives it
  // The mantissa view points into decimal and is read only by shiftPoint, before decimal is
  // replaced at the end; with no exponent, decimal is simply moved.
  std::string full = exponent == 0 ? std::move(decimal) : shiftPoint(mantissa, exponent);
  const std::size_t point = full.find('.');
  // has counts the fraction digits already written: "1.5" gives 1 and "1200" gives 0.
  const std::size_t has = point == std::string::npos ? 0 : full.size() - point - 1;
  if (padded) {
    // Every digit the text shows beyond the value's own is a trailing zero.
    std::int32_t inText = 0;
    // Every code point is walked, so digits outside ASCII, such as Arabic-Indic ones, are counted
    // too; ASCII digits are tested directly before u_isdigit is asked.
    const char16_t* units = text.getBuffer();
    for (std::int32_t i = 0, length = text.length(); i < length;) {
      UChar32 c;
      U16_NEXT(units, i, length, c);
      if ((c >= u'0' && c <= u'9') || (c > 0x7f && u_isdigit(c))) ++inText;
    }
    // The value's own digits are those of full, less its point and its sign.
    const auto inValue = static_cast<std::int32_t>(
        full.size() - (point == std::string::npos ? 0 : 1) - (full.front() == '-' ? 1 : 0));
    // For "$1.00" with decimal "1", the text holds 3 digits and the value holds 1, with has at 0,
    // so shown is 2. The max stops a text with fewer digits than the value from lowering the
    // count.
    shown = static_cast<std::int32_t>(has) + std::max(0, inText - inValue);
  }
  // Digits are only ever added, never cut: "1" with shown 2 becomes "1.00", and "1.5" with shown 2
  // becomes "1.50".
  if (static_cast<std::size_t>(shown) > has) {
    if (point == std::string::npos) full += '.';
    full.append(static_cast<std::size_t>(shown) - has, '0');
  }
  decimal = std::move(full);
}

std::optional<HostFormattedNumber> formatDecimal(const number::LocalizedNumberFormatter& formatter,
                                                 std::string_view decimal, ShownDigits shown,
                                                 HostFormatFault& fault) {
  UErrorCode status = U_ZERO_ERROR;
  number::FormattedNumber formatted = formatter.formatDecimal(
      icu::StringPiece(decimal.data(), static_cast<int32_t>(decimal.size())), status);
  // out starts engaged so that each step can fill its field in place; it is discarded if any step
  // fails.
  std::optional<HostFormattedNumber> out(std::in_place);
  if (U_SUCCESS(status)) out->decimal = formatted.toDecimalNumber<std::string>(status);
  // The text is a reference into formatted, so it is used only while formatted lives, inside this
  // call.
  const icu::UnicodeString& text = formatted.toTempString(status);
  // The rewrite runs after the decimal is read and before the text is converted, and all steps
  // share one status, so a failure anywhere along the chain yields outOfRange.
  if (U_SUCCESS(status)) asShownDecimal(formatted, text, decimal, shown, out->decimal, status);
  if (U_SUCCESS(status)) out->text = utf8(text);
  if (U_FAILURE(status)) {
    fault = HostFormatFault::outOfRange;
    return std::nullopt;
  }
  return out;
}

}  // namespace

// Holds the caches behind a HostArgumentFormatters, one list per kind. Pattern generators and
// relative formatters are keyed by locale alone, so they get the smaller capacity.
struct HostArgumentFormatters::Icu {
  Kept<number::LocalizedNumberFormatter> numbers{kKeptPerKind};
  Kept<icu::DateTimePatternGenerator> generators{kKeptPatternGenerators};
  Kept<icu::SimpleDateFormat> dates{kKeptPerKind};
  Kept<icu::RelativeDateTimeFormatter> relatives{kKeptPatternGenerators};
  Kept<icu::ListFormatter> lists{kKeptPerKind};
  // Counts each number formatter, date format, pattern generator, relative formatter and list
  // formatter built, never one found in a list; buildCountForTesting returns it.
  std::uint64_t builds = 0;

  // The number formatter under `formatterKey`, built by `make` when it is
  // not kept; nullptr when `make` gives none.
  template <typename Make>
  const number::LocalizedNumberFormatter* numberFormatter(std::string formatterKey,
                                                          const Make& make) {
    // A failed make is not stored, so a refused skeleton is parsed again on each call and builds
    // does not grow.
    if (auto* kept = numbers.find(formatterKey)) return kept;
    std::optional<number::LocalizedNumberFormatter> made = make();
    if (!made) return nullptr;
    ++builds;
    return numbers.add(std::move(formatterKey),
                       std::make_unique<number::LocalizedNumberFormatter>(std::move(*made)));
  }
};

HostArgumentFormatters::HostArgumentFormatters() : icu_(std::make_unique<Icu>()) {}
HostArgumentFormatters::~HostArgumentFormatters() = default;

std::uint64_t HostArgumentFormatters::buildCountForTesting() const { return icu_->builds; }

std::optional<HostFormattedNumber> HostArgumentFormatters::number(const HostLocale& locale,
                                                                  std::string_view decimal,
                                                                  NumberStyle style,
                                                                  std::string_view skeleton,
                                                                  HostFormatFault& fault) {
  // A caller's skeleton takes precedence over the style. Both are keyed by the skeleton text, so a
  // caller skeleton equal to a style's, such as ".###", shares that style's formatter.
  const std::string_view chosen = skeleton.empty() ? styleSkeleton(style) : skeleton;
  const number::LocalizedNumberFormatter* formatter =
      icu_->numberFormatter(key(locale, {"number", chosen}),
                            [&]() -> std::optional<number::LocalizedNumberFormatter> {
                              std::optional<number::UnlocalizedNumberFormatter> unlocalized =
                                  fromSkeleton(chosen);
                              if (!unlocalized) return std::nullopt;
                              return unlocalized->locale(locale.formattingLocale());
                            });
  if (formatter == nullptr) {
    fault = HostFormatFault::badSkeleton;
    return std::nullopt;
  }
  // A caller's skeleton may show any digits, so they are read from the text. The compact style
  // needs its scale recovered. The other styles keep ICU's decimal unless it carries an exponent.
  ShownDigits shown;
  if (!skeleton.empty()) {
    shown.way = ShownDigits::Way::fromText;
  } else if (style == NumberStyle::compact) {
    shown.way = ShownDigits::Way::compact;
  }
  return formatDecimal(*formatter, decimal, shown, fault);
}

std::optional<HostFormattedNumber> HostArgumentFormatters::money(const HostLocale& locale,
                                                                 std::string_view decimal,
                                                                 std::string_view currency,
                                                                 HostFormatFault& fault) {
  // The set lookup comes first, so an unknown code never reaches ICU and never takes a place in
  // the list.
  if (!isKnownCurrency(currency)) {
    fault = HostFormatFault::unknownCurrency;
    return std::nullopt;
  }
  const number::LocalizedNumberFormatter* formatter = icu_->numberFormatter(
      key(locale, {"money", currency}), [&]() -> std::optional<number::LocalizedNumberFormatter> {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString code = utf16(currency);
        // The code is passed as a terminated UTF-16 buffer; a refusal from CurrencyUnit is
        // reported as unknownCurrency below.
        icu::CurrencyUnit unit(code.getTerminatedBuffer(), status);
        if (U_FAILURE(status)) return std::nullopt;
        return number::NumberFormatter::withLocale(locale.formattingLocale()).unit(unit);
      });
  if (formatter == nullptr) {
    fault = HostFormatFault::unknownCurrency;
    return std::nullopt;
  }
  // An amount shows its currency's digits, trailing zeros included.
  return formatDecimal(*formatter, decimal, {ShownDigits::Way::padded}, fault);
}

std::optional<HostFormattedNumber> HostArgumentFormatters::measure(const HostLocale& locale,
                                                                   std::string_view decimal,
                                                                   std::string_view unit,
                                                                   UnitWidth width,
                                                                   std::string_view skeleton,
                                                                   HostFormatFault& fault) {
  // The width is keyed as a single digit: '0' plus its enumerator's value.
  const char widthName[] = {static_cast<char>('0' + static_cast<int>(width)), '\0'};
  // Set only when make runs, which happens only on a cache miss. A null formatter always comes
  // from such a miss, and both failure paths in make set this, so it holds the cause.
  HostFormatFault buildFault = HostFormatFault::none;
  const number::LocalizedNumberFormatter* formatter = icu_->numberFormatter(
      key(locale, {"measure", unit, widthName, skeleton}),
      [&]() -> std::optional<number::LocalizedNumberFormatter> {
        UErrorCode status = U_ZERO_ERROR;
        const icu::MeasureUnit measureUnit =
            icu::MeasureUnit::forIdentifier(std::string(unit).c_str(), status);
        if (U_FAILURE(status)) {
          buildFault = HostFormatFault::unknownUnit;
          return std::nullopt;
        }
        // Without a skeleton, ".###" shows up to three fraction digits and no trailing zeros,
        // which is why the digits are then treated as significant.
        std::optional<number::UnlocalizedNumberFormatter> unlocalized =
            fromSkeleton(skeleton.empty() ? std::string_view(".###") : skeleton);
        if (!unlocalized) {
          buildFault = HostFormatFault::badSkeleton;
          return std::nullopt;
        }
        return unlocalized->unit(measureUnit)
            .unitWidth(icuWidth(width))
            .locale(locale.formattingLocale());
      });
  if (formatter == nullptr) {
    fault = buildFault;
    return std::nullopt;
  }
  return formatDecimal(*formatter, decimal,
                       {skeleton.empty() ? ShownDigits::Way::significant
                                         : ShownDigits::Way::fromText},
                       fault);
}

std::optional<std::string> HostArgumentFormatters::dateTime(const HostLocale& locale,
                                                            std::string_view skeleton,
                                                            std::int64_t unixMillis,
                                                            std::int32_t offsetSeconds,
                                                            HostFormatFault& fault) {
  // Formats are keyed by locale and skeleton, and generators by locale alone, each in their own
  // list, so one generator serves every skeleton of a locale.
  std::string formatKey = key(locale, {skeleton});
  icu::SimpleDateFormat* format = icu_->dates.find(formatKey);
  if (format == nullptr) {
    const std::string generatorKey = key(locale, {});
    icu::DateTimePatternGenerator* generator = icu_->generators.find(generatorKey);
    // One status serves both building the generator and asking it for a pattern; either failure is
    // reported as badSkeleton.
    UErrorCode status = U_ZERO_ERROR;
    if (generator == nullptr) {
      std::unique_ptr<icu::DateTimePatternGenerator> made(
          icu::DateTimePatternGenerator::createInstance(locale.formattingLocale(), status));
      if (U_FAILURE(status) || !made) {
        fault = HostFormatFault::badSkeleton;
        return std::nullopt;
      }
      ++icu_->builds;
      generator = icu_->generators.add(generatorKey, std::move(made));
    }
    const icu::UnicodeString pattern = generator->getBestPattern(utf16(skeleton), status);
    // An empty best pattern would format to nothing, so it is refused before any format is built.
    if (U_FAILURE(status) || pattern.isEmpty()) {
      fault = HostFormatFault::badSkeleton;
      return std::nullopt;
    }
    auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale.formattingLocale(), status);
    if (U_FAILURE(status)) {
      fault = HostFormatFault::badSkeleton;
      return std::nullopt;
    }
    ++icu_->builds;
    format = icu_->dates.add(std::move(formatKey), std::move(made));
  }
  // The offset comes from the system's zone files; ICU only shows the wall
  // time at it, and a skeleton asking for the zone shows that offset.
  format->adoptTimeZone(hostFixedOffsetZone(offsetSeconds).release());
  // The zone is set on the shared format just above on every call, so a format found in the list
  // never uses the offset of an earlier call. adoptTimeZone takes ownership of the released zone.
  icu::UnicodeString text;
  format->format(static_cast<UDate>(unixMillis), text);
  if (text.isBogus()) {
    fault = HostFormatFault::outOfRange;
    return std::nullopt;
  }
  // A skeleton of nothing but fields ICU leaves empty (say sixteen "V")
  // would show nothing at all.
  if (text.isEmpty()) {
    fault = HostFormatFault::badSkeleton;
    return std::nullopt;
  }
  return utf8(text);
}

std::optional<std::string> HostArgumentFormatters::relative(const HostLocale& locale,
                                                            std::int64_t count,
                                                            RelativeUnit unit,
                                                            HostFormatFault& fault) {
  // One formatter per locale, in long style and with no capitalization.
  const std::string formatterKey = key(locale, {});
  icu::RelativeDateTimeFormatter* formatter = icu_->relatives.find(formatterKey);
  if (formatter == nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
        locale.formattingLocale(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE,
        status);
    if (U_FAILURE(status)) {
      fault = HostFormatFault::outOfRange;
      return std::nullopt;
    }
    ++icu_->builds;
    formatter = icu_->relatives.add(formatterKey, std::move(made));
  }
  // Indexed by the RelativeUnit's value, so its enumerators must keep this order, from second to
  // year.
  static constexpr URelativeDateTimeUnit kUnits[] = {
      UDAT_REL_UNIT_SECOND, UDAT_REL_UNIT_MINUTE, UDAT_REL_UNIT_HOUR, UDAT_REL_UNIT_DAY,
      UDAT_REL_UNIT_WEEK,   UDAT_REL_UNIT_MONTH,  UDAT_REL_UNIT_YEAR};
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  formatter->formatNumeric(static_cast<double>(count), kUnits[static_cast<int>(unit)], text,
                           status);
  if (U_FAILURE(status)) {
    fault = HostFormatFault::outOfRange;
    return std::nullopt;
  }
  return utf8(text);
}

std::optional<std::string> HostArgumentFormatters::list(const HostLocale& locale, ListType type,
                                                        std::span<const std::string> items,
                                                        HostFormatFault& fault) {
  // Keyed the same way as measure's width: one digit per ListType.
  const char typeName[] = {static_cast<char>('0' + static_cast<int>(type)), '\0'};
  std::string formatterKey = key(locale, {typeName});
  icu::ListFormatter* formatter = icu_->lists.find(formatterKey);
  if (formatter == nullptr) {
    // Indexed by the ListType's value: and, or, units, in that order.
    static constexpr UListFormatterType kTypes[] = {ULISTFMT_TYPE_AND, ULISTFMT_TYPE_OR,
                                                    ULISTFMT_TYPE_UNITS};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::ListFormatter> made(icu::ListFormatter::createInstance(
        locale.formattingLocale(), kTypes[static_cast<int>(type)], ULISTFMT_WIDTH_WIDE, status));
    if (U_FAILURE(status) || !made) {
      fault = HostFormatFault::outOfRange;
      return std::nullopt;
    }
    ++icu_->builds;
    formatter = icu_->lists.add(std::move(formatterKey), std::move(made));
  }
  std::vector<icu::UnicodeString> texts;
  texts.reserve(items.size());
  // Items are converted to UTF-16 in order, and the vector keeps them alive through the format
  // call.
  for (const std::string& item : items) texts.push_back(utf16(item));
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text;
  formatter->format(texts.data(), static_cast<int32_t>(texts.size()), text, status);
  if (U_FAILURE(status)) {
    fault = HostFormatFault::outOfRange;
    return std::nullopt;
  }
  return utf8(text);
}

bool HostArgumentFormatters::isKnownCurrency(std::string_view code) {
  // Built once, on the first call, as a function-local static, whose initialization C++ runs only
  // once even under concurrent calls. std::less<> lets a string_view be looked up without building
  // a string.
  static const auto* codes = [] {
    auto* set = new std::set<std::string, std::less<>>;  // never destroyed
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* all = ucurr_openISOCurrencies(UCURR_ALL, &status);
    // If ICU cannot enumerate its currencies, the set stays empty and every code is unknown.
    if (U_SUCCESS(status)) {
      int32_t length = 0;
      // uenum_next returns null at the end of the list. length is each code's byte count, so the
      // code is copied as given.
      while (const char* next = uenum_next(all, &length, &status)) {
        if (U_FAILURE(status)) break;
        set->emplace(next, static_cast<std::size_t>(length));
      }
    }
    uenum_close(all);
    return set;
  }();
  // The match is exact, so the lookup is case-sensitive: a code must be written as ICU lists it.
  return codes->find(code) != codes->end();
}
