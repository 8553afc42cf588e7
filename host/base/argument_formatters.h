// The ICU formatters that typed arguments render through (numbers in a
// style or skeleton, money, measures, dates and times, relative times,
// lists), kept per formatting locale and what else shapes them.
//
// Building an ICU formatter costs as much as formatting thousands of values,
// so each kind keeps the formatters it built last, a bounded number of them:
// memory stays flat under any stream of locales, currencies, units and
// skeletons, and a stream that comes back to the same few builds each once.
// Formatters are keyed by HostLocale::formattingLocale(), so tags that share
// one share a formatter.
//
// Each call gives the text in UTF-8, or std::nullopt and a fault saying
// why. Not thread-safe: one object per catalog, used on the thread that
// renders.
#ifndef HOST_BASE_ARGUMENT_FORMATTERS_H_
#define HOST_BASE_ARGUMENT_FORMATTERS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/base/host_value.h"
#include "host/base/locale.h"

// Why a value could not be formatted.
enum class HostFormatFault : std::uint8_t {
  none,
  unknownCurrency,  // not an ISO 4217 code ICU lists
  unknownUnit,      // not a unit identifier ICU knows
  badSkeleton,      // a skeleton ICU refuses
  outOfRange,       // a value ICU cannot format
};

class HostArgumentFormatters {
 public:
  enum class NumberStyle : std::uint8_t { decimal, integer, percent, compact };
  enum class UnitWidth : std::uint8_t { shortWidth, longWidth, narrowWidth };
  enum class ListType : std::uint8_t { andList, orList, unitList };
  enum class RelativeUnit : std::uint8_t { second, minute, hour, day, week, month, year };

  HostArgumentFormatters();
  ~HostArgumentFormatters();
  HostArgumentFormatters(const HostArgumentFormatters&) = delete;
  HostArgumentFormatters& operator=(const HostArgumentFormatters&) = delete;

  // `decimal` is an ASCII decimal number ("1234.5", "-0.25", "1e3"). A
  // non-empty `skeleton` (an ICU number skeleton) replaces the style. The
  // result's decimal is the value displayed, as the plain number formatter
  // gives it (host/base/number_formatter.h).
  [[nodiscard]] std::optional<HostFormattedNumber> number(const HostLocale& locale,
                                                          std::string_view decimal,
                                                          NumberStyle style,
                                                          std::string_view skeleton,
                                                          HostFormatFault& fault);
  // An amount of `currency` (an ISO 4217 code) in the currency's digits.
  [[nodiscard]] std::optional<HostFormattedNumber> money(const HostLocale& locale,
                                                         std::string_view decimal,
                                                         std::string_view currency,
                                                         HostFormatFault& fault);
  // A measure of `unit` (a CLDR unit identifier such as "kilometer"); a
  // non-empty `skeleton` replaces the default precision (up to 3 fraction
  // digits).
  [[nodiscard]] std::optional<HostFormattedNumber> measure(const HostLocale& locale,
                                                           std::string_view decimal,
                                                           std::string_view unit,
                                                           UnitWidth width,
                                                           std::string_view skeleton,
                                                           HostFormatFault& fault);
  // The instant `unixMillis` as the wall time at `offsetSeconds` east of
  // UTC, in the locale's best pattern for the date `skeleton` ("yMMMd").
  [[nodiscard]] std::optional<std::string> dateTime(const HostLocale& locale,
                                                    std::string_view skeleton,
                                                    std::int64_t unixMillis,
                                                    std::int32_t offsetSeconds,
                                                    HostFormatFault& fault);
  // `count` units from now (negative: past) in ICU's numeric style ("1 hour
  // ago", "in 2 days").
  [[nodiscard]] std::optional<std::string> relative(const HostLocale& locale, std::int64_t count,
                                                    RelativeUnit unit, HostFormatFault& fault);
  // `items` joined as the locale joins a list of `type`.
  [[nodiscard]] std::optional<std::string> list(const HostLocale& locale, ListType type,
                                                std::span<const std::string> items,
                                                HostFormatFault& fault);

  // Whether `code` is an ISO 4217 code that ICU lists.
  [[nodiscard]] static bool isKnownCurrency(std::string_view code);

  // Test seam: how many ICU formatters this object has built so far.
  std::uint64_t buildCountForTesting() const;

 private:
  struct Icu;
  std::unique_ptr<Icu> icu_;
};

#endif  // HOST_BASE_ARGUMENT_FORMATTERS_H_
