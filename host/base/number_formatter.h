// Locale-aware rendering of payload numbers, built on ICU.
//
// Style 0, the plain style, renders a number as an integer, rounded half to
// even, without grouping, in the locale's own digits: 1234567.5 gives
// "1234568", 2.5 gives "2", and ar-EG gives Arabic-Indic digits. A zero
// has no sign: -0, -0.4 and -2.5e-3 give "0".
//
// `text(for:)` gives none for NaN and infinities, for a style other than 0,
// and when ICU reports an error. The ICU formatters are built from the
// locale's formattingLocale(), so tags that share one share a formatter
// (de-DE-1996 renders as de-DE). A number that shows no minus sign comes
// out as its numbering system's digits alone in every locale, so it goes
// through one formatter per numbering system, shared by every locale of
// that system: a stream that rotates through every language and numbering
// system builds at most one per system (ICU has 88) and never rebuilds.
// A negative number goes through the locale's own formatter, whose minus
// sign and marks are the locale's; the formatters of the few locales used
// last are kept. Setting the locale the formatter already has rebuilds
// nothing. Memory stays bounded under any stream of tags: at most 128
// locale formatters, one per numbering system, and the numbering system of
// at most 2,048 formatting locales remembered, some 1.6 MB in all. The
// texts of the numbers formatted last are remembered, a few slots chosen
// by value, and a number that goes into ICU exactly as one of them (the
// same form, bits and literal, under the same locale) gets that text
// shared: a long list that repeats a few numbers then holds each text
// once, not one per element. Not thread-safe: one formatter per service
// instance, used on the thread that serves requests.
#ifndef HOST_BASE_NUMBER_FORMATTER_H_
#define HOST_BASE_NUMBER_FORMATTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/base/host_value.h"
#include "host/base/locale.h"

class HostNumberFormatter {
 public:
  // A new formatter: style 0, locale "en". Virtual operations let tests
  // substitute one that counts calls or gives none.
  HostNumberFormatter();
  virtual ~HostNumberFormatter();

  HostNumberFormatter(const HostNumberFormatter&) = delete;
  HostNumberFormatter& operator=(const HostNumberFormatter&) = delete;

  // How the service makes its formatter: a new HostNumberFormatter, or what
  // a factory installed by a test makes.
  using Factory = std::function<std::shared_ptr<HostNumberFormatter>()>;
  static std::shared_ptr<HostNumberFormatter> make();
  // Test seam: installs `factory` (nullptr: plain formatters again) and
  // returns the one it replaces, so a test can put it back.
  [[nodiscard]] static Factory exchangeFactoryForTesting(Factory factory);

  virtual std::int64_t formatStyle() const { return formatStyle_; }
  virtual void setFormatStyle(std::int64_t style) { formatStyle_ = style; }
  virtual HostLocale formatLocale() const;
  virtual void setFormatLocale(const HostLocale& locale);

  // The number's text under the current style and locale, with the value
  // it displays, or none.
  [[nodiscard]] virtual HostNumberText text(const HostNumber& number);

  // Test seam: how many ICU formatters this object has built so far.
  std::uint64_t icuBuildCountForTesting() const;

 private:
  // text() without the recent texts: writes the number's text and decimal
  // into `out` (whose strings keep their room), or gives false.
  bool format(const HostNumber& number, HostFormattedNumber& out);

  struct Icu;
  struct RecentTexts;
  std::int64_t formatStyle_ = 0;
  std::unique_ptr<Icu> icu_;
  std::unique_ptr<RecentTexts> recent_;
};

#endif  // HOST_BASE_NUMBER_FORMATTER_H_
