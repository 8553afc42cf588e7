#include "host/base/number_formatter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/numberformatter.h>
#include <unicode/numsys.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "host/base/seeded_hash.h"

namespace number = icu::number;

namespace {

// The plain style without a locale; each locale's formatter derives from it.
// A zero never shows a sign, also one that rounding made from a small
// negative number (-0.4 gives "0").
const number::UnlocalizedNumberFormatter& plainStyle() {
  static const auto* style = new number::UnlocalizedNumberFormatter(
      number::NumberFormatter::with()
          .precision(number::Precision::integer())
          .roundingMode(UNUM_ROUND_HALFEVEN)
          .grouping(UNUM_GROUPING_OFF)
          .sign(UNUM_SIGN_NEGATIVE));
  return *style;
}

// Whether `number` comes out without a minus sign: not below zero, nor a
// negative zero (which may round from a small negative literal).
bool showsNoSign(const HostNumber& number) {
  switch (number.form()) {
    case HostNumber::Form::integer:
      return number.integerValue() >= 0;
    case HostNumber::Form::unsignedInteger:
      return true;
    case HostNumber::Form::floating:
      return !std::signbit(number.floatingValue()) &&
             (number.literal().empty() || number.literal().front() != '-');
  }
  return false;
}

struct FactoryState {
  std::mutex mutex;
  HostNumberFormatter::Factory factory;
};

FactoryState& factoryState() {
  static auto* state = new FactoryState;  // never destroyed
  return *state;
}

}  // namespace

// Requests switch between a handful of locales, and building an ICU
// formatter costs as much as formatting thousands of numbers (ICU also
// speeds a formatter up after its first few uses), so the formatters of the
// locales seen last are kept, at most this many. They serve the numbers
// that show a sign (whose minus sign and its marks belong to the locale);
// every other number goes through the formatters by numbering system below,
// so a stream that rotates through every language and numbering system
// builds those few and stays fast.
constexpr std::size_t kKeptFormatters = 128;
// How many formatting locales the numbering system is remembered of; past
// that many the memory starts over, so it stays bounded (some hundred bytes
// a locale) under any stream of tags. Enough for every language of a bundle
// under every numbering system ICU offers for "-u-nu-".
constexpr std::size_t kRememberedSystems = 2048;

struct HostNumberFormatter::Icu {
  // Keyed by the formatting locale's name: tags that differ only in what
  // does not change a number's text (variants, extensions, private use)
  // share one formatter, so no stream of tags builds more formatters than
  // ICU has locales, and ICU's caches see only names it has data for.
  struct Kept {
    std::string name;
    number::LocalizedNumberFormatter formatter;
  };

  HostLocale locale = *HostLocale::fromTag(kHostDefaultLanguage);
  // The current locale's formatter: built on first use after a locale
  // change (or taken from `kept`), then reused for every call.
  const number::LocalizedNumberFormatter* formatter = nullptr;
  // Most recently used first.
  std::vector<std::unique_ptr<Kept>> kept;
  std::uint64_t builds = 0;

  // A number without a sign shows as the digits of its numbering system
  // alone, the same in every locale that uses that system: no locale's
  // pattern adds anything around a number of this style but its minus sign
  // (tests/host/base/number_formatter_test.cc checks every locale ICU has
  // under every numbering system). So one formatter per numbering system,
  // at most one for each that ICU has, serves those numbers in every
  // locale, and is built to its fast form at once.
  std::map<std::string, std::unique_ptr<number::LocalizedNumberFormatter>, std::less<>> bySystem;
  // The formatter of `bySystem` for each formatting locale seen.
  std::unordered_map<std::string, const number::LocalizedNumberFormatter*, HostSeededTextHash,
                     std::equal_to<>>
      systemOfLocale;
  // The current locale's formatter of `bySystem`, as `formatter`; none when
  // ICU names no numbering system for the locale.
  const number::LocalizedNumberFormatter* unsignedFormatter = nullptr;
  bool unsignedResolved = false;

  // The texts of the digits 0 to 9 of a formatter of `bySystem` whose
  // integers without a sign show as those digits one for one; none for a
  // system that ICU writes otherwise. Built once per system from ICU and
  // checked against it, so that most integers skip ICU's formatting.
  // A digit is one character, at most four bytes of UTF-8; `ascii` says
  // they are '0' to '9' themselves, so that a number's text is its decimal.
  struct Digit {
    char bytes[4] = {};
    std::uint8_t size = 0;
  };
  struct Digits {
    std::array<Digit, 10> digit;
    bool ascii = false;
  };
  std::map<const number::LocalizedNumberFormatter*, std::optional<Digits>> digitsOfSystem;
  // The current locale's entry of `digitsOfSystem`, resolved with
  // `unsignedFormatter`; null when it has none.
  const Digits* unsignedDigits = nullptr;

  // What unsignedCurrent() resolved for the locales set last, known by the
  // locale's own data: requests switch between a few locales, each
  // request's a copy of one the user's locale holds, so a switch back finds
  // its formatter by one address compare rather than by hashing the
  // formatting locale's name. Each holds its locale, so the address stays
  // that locale's.
  struct RecentSystem {
    std::optional<HostLocale> locale;
    const std::string* tag = nullptr;  // &locale->tag(), the address compared
    const number::LocalizedNumberFormatter* formatter = nullptr;
    const Digits* digits = nullptr;
  };
  static constexpr std::size_t kRecentSystems = 8;
  std::array<RecentSystem, kRecentSystems> recentSystems;
  std::size_t nextRecentSystem = 0;

  void localeChanged() {
    formatter = nullptr;
    unsignedFormatter = nullptr;
    unsignedDigits = nullptr;
    unsignedResolved = false;
  }

  const number::LocalizedNumberFormatter& current() {
    if (formatter != nullptr) return *formatter;
    const icu::Locale& formattingLocale = locale.formattingLocale();
    const std::string_view name = formattingLocale.getName();
    auto it = std::find_if(kept.begin(), kept.end(),
                           [&](const std::unique_ptr<Kept>& k) { return k->name == name; });
    if (it == kept.end()) {
      if (kept.size() == kKeptFormatters) kept.pop_back();
      kept.insert(kept.begin(),
                  std::make_unique<Kept>(
                      Kept{std::string(name), plainStyle().locale(formattingLocale)}));
      ++builds;
    } else if (it != kept.begin()) {
      std::rotate(kept.begin(), it, it + 1);
    }
    formatter = &kept.front()->formatter;
    return *formatter;
  }

  // The formatter for a number without a sign in the current locale: its
  // numbering system's, else the locale's own.
  const number::LocalizedNumberFormatter& unsignedCurrent() {
    if (!unsignedResolved) resolveUnsigned();
    return unsignedFormatter != nullptr ? *unsignedFormatter : current();
  }

  // Sets `unsignedFormatter` and `unsignedDigits` for the current locale.
  // The formatters of `bySystem` and the entries of `digitsOfSystem` are
  // never dropped, so the recent slots' pointers stay valid.
  void resolveUnsigned() {
    const std::string* const tag = &locale.tag();
    for (const RecentSystem& recent : recentSystems) {
      if (recent.tag == tag) {
        unsignedFormatter = recent.formatter;
        unsignedDigits = recent.digits;
        unsignedResolved = true;
        return;
      }
    }
    unsignedFormatter = systemFormatter(locale.formattingLocale());
    unsignedDigits = nullptr;
    if (unsignedFormatter != nullptr) {
      const auto it = digitsOfSystem.find(unsignedFormatter);
      if (it != digitsOfSystem.end() && it->second) unsignedDigits = &*it->second;
    }
    unsignedResolved = true;
    recentSystems[nextRecentSystem] = RecentSystem{locale, tag, unsignedFormatter, unsignedDigits};
    nextRecentSystem = (nextRecentSystem + 1) % kRecentSystems;
  }

  // The digit texts for a number without a sign in the current locale, or
  // null when its numbers go through ICU.
  const Digits* unsignedCurrentDigits() {
    (void)unsignedCurrent();
    return unsignedDigits;
  }

  // ICU's text of `value`, or none.
  static std::optional<std::string> icuText(const number::LocalizedNumberFormatter& formatter,
                                            std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    const number::FormattedNumber formatted = formatter.formatInt(value, status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString text = formatted.toTempString(status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    text.toUTF8(sink);
    return out;
  }

  // The digits of `formatter` when ICU writes every probe (each digit in
  // each place, up to the largest integer) as those digits one for one.
  static std::optional<Digits> digitsOf(const number::LocalizedNumberFormatter& formatter) {
    Digits digits;
    digits.ascii = true;
    for (std::int64_t d = 0; d < 10; ++d) {
      const std::optional<std::string> text = icuText(formatter, d);
      if (!text || text->empty() || text->size() > sizeof(Digit::bytes)) return std::nullopt;
      Digit& digit = digits.digit[static_cast<std::size_t>(d)];
      std::memcpy(digit.bytes, text->data(), text->size());
      digit.size = static_cast<std::uint8_t>(text->size());
      digits.ascii = digits.ascii && *text == std::string(1, static_cast<char>('0' + d));
    }
    for (const std::int64_t probe : {std::int64_t{10}, std::int64_t{1234567890},
                                     std::int64_t{9087654321012345678},
                                     std::numeric_limits<std::int64_t>::max()}) {
      const std::optional<std::string> text = icuText(formatter, probe);
      if (!text || *text != spell(digits, probe)) return std::nullopt;
    }
    return digits;
  }

  // `value` (not below zero) written with `digits`.
  static std::string spell(const Digits& digits, std::uint64_t value) {
    char ascii[24];
    const char* const end = std::to_chars(ascii, ascii + sizeof ascii, value).ptr;
    std::string out;
    spell(digits, std::string_view(ascii, static_cast<std::size_t>(end - ascii)), out);
    return out;
  }

  // Sets `out` to the ASCII digits `ascii` written with `digits`, sized once
  // and written in place (its room is kept from the texts before).
  static void spell(const Digits& digits, std::string_view ascii, std::string& out) {
    if (digits.ascii) {
      out.assign(ascii);
      return;
    }
    std::size_t size = 0;
    for (const char c : ascii) size += digits.digit[static_cast<std::size_t>(c - '0')].size;
    // Each digit is copied whole, a fixed size (no call), so the last may
    // run up to three bytes past the text: room for them is made first.
    out.resize(size + sizeof(Digit::bytes) - 1);
    char* to = out.data();
    for (const char c : ascii) {
      const Digit& digit = digits.digit[static_cast<std::size_t>(c - '0')];
      std::memcpy(to, digit.bytes, sizeof digit.bytes);
      to += digit.size;
    }
    out.resize(size);
  }

  const number::LocalizedNumberFormatter* systemFormatter(const icu::Locale& formattingLocale) {
    const std::string_view name = formattingLocale.getName();
    if (const auto it = systemOfLocale.find(name); it != systemOfLocale.end()) return it->second;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberingSystem> system(
        icu::NumberingSystem::createInstance(formattingLocale, status));
    const number::LocalizedNumberFormatter* found = nullptr;
    if (U_SUCCESS(status) && system != nullptr) {
      const std::string_view systemName = system->getName();
      auto it = bySystem.find(systemName);
      if (it == bySystem.end()) {
        icu::Locale root = icu::Locale::getRoot();
        root.setKeywordValue("numbers", system->getName(), status);
        if (U_SUCCESS(status)) {
          // A threshold of 1 builds ICU's fast form on the first use
          // rather than the third: these formatters are few and used often.
          it = bySystem
                   .emplace(std::string(systemName),
                            std::make_unique<number::LocalizedNumberFormatter>(
                                plainStyle().threshold(1).locale(root)))
                   .first;
          ++builds;
          digitsOfSystem.emplace(it->second.get(), digitsOf(*it->second));
        }
      }
      if (it != bySystem.end()) found = it->second.get();
    }
    if (systemOfLocale.size() >= kRememberedSystems) systemOfLocale.clear();
    systemOfLocale.emplace(std::string(name), found);
    return found;
  }
};

// The texts of the numbers formatted last, a few slots chosen by value.
struct HostNumberFormatter::RecentTexts {
  static constexpr std::size_t kSlots = 16;
  static constexpr int kSlotBits = std::countr_zero(kSlots);

  // What ICU is given for a number: its form, its value's bits and its
  // literal (0 and -0 are equal values that may show apart, and a literal
  // may go to ICU in place of the value).
  struct Slot {
    HostNumber::Form form = HostNumber::Form::integer;
    std::uint64_t bits = 0;
    std::string literal;
    std::uint64_t locale = 0;  // the `locale` generation the text is of
    HostNumberText text;       // none: the slot is empty
  };
  std::array<Slot, kSlots> slots;
  // Counts locale changes, so that a change leaves the slots as they are
  // (requests change the locale often) and their texts simply stop matching.
  std::uint64_t locale = 1;

  static std::uint64_t bitsOf(const HostNumber& number) {
    switch (number.form()) {
      case HostNumber::Form::integer:
        return static_cast<std::uint64_t>(number.integerValue());
      case HostNumber::Form::unsignedInteger:
        return number.unsignedValue();
      case HostNumber::Form::floating:
        return std::bit_cast<std::uint64_t>(number.floatingValue());
    }
    return 0;
  }

  Slot& slotOf(std::uint64_t bits) {
    return slots[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits))];
  }

};

HostNumberFormatter::HostNumberFormatter()
    : icu_(std::make_unique<Icu>()), recent_(std::make_unique<RecentTexts>()) {}
HostNumberFormatter::~HostNumberFormatter() = default;

std::shared_ptr<HostNumberFormatter> HostNumberFormatter::make() {
  Factory factory;
  {
    FactoryState& state = factoryState();
    std::lock_guard<std::mutex> lock(state.mutex);
    factory = state.factory;
  }
  if (factory) return factory();
  return std::make_shared<HostNumberFormatter>();
}

HostNumberFormatter::Factory HostNumberFormatter::exchangeFactoryForTesting(Factory factory) {
  FactoryState& state = factoryState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.factory.swap(factory);
  return factory;
}

HostLocale HostNumberFormatter::formatLocale() const { return icu_->locale; }

void HostNumberFormatter::setFormatLocale(const HostLocale& locale) {
  if (locale.tag() == icu_->locale.tag()) return;
  icu_->locale = locale;
  icu_->localeChanged();
  ++recent_->locale;
}

std::uint64_t HostNumberFormatter::icuBuildCountForTesting() const { return icu_->builds; }

HostNumberText HostNumberFormatter::text(const HostNumber& number) {
  if (formatStyle_ != 0) return std::nullopt;
  if (number.form() == HostNumber::Form::floating && !std::isfinite(number.floatingValue())) {
    return std::nullopt;
  }
  const std::uint64_t bits = RecentTexts::bitsOf(number);
  RecentTexts::Slot& slot = recent_->slotOf(bits);
  if (slot.locale == recent_->locale && slot.form == number.form() && slot.bits == bits &&
      slot.literal == number.literal()) {
    return slot.text;
  }
  // The text is written straight into the slot's block, which is refilled
  // in place when the lists of earlier requests have let go of it, the
  // usual case.
  if (!format(number, slot.text.refill())) {
    slot.text = HostNumberText();
    return std::nullopt;
  }
  slot.form = number.form();
  slot.bits = bits;
  slot.literal.assign(number.literal());
  slot.locale = recent_->locale;
  return slot.text;
}

bool HostNumberFormatter::format(const HostNumber& number, HostFormattedNumber& out) {
  // An integer without a sign whose numbering system writes it digit by
  // digit is spelled from that system's digits, which ICU gave.
  if (number.form() != HostNumber::Form::floating && showsNoSign(number)) {
    const std::uint64_t value = number.form() == HostNumber::Form::integer
                                    ? static_cast<std::uint64_t>(number.integerValue())
                                    : number.unsignedValue();
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      if (const Icu::Digits* digits = icu_->unsignedCurrentDigits()) {
        // The value's ASCII digits are both its displayed decimal and what
        // is spelled.
        char ascii[24];
        const char* const end = std::to_chars(ascii, ascii + sizeof ascii, value).ptr;
        out.decimal.assign(ascii, static_cast<std::size_t>(end - ascii));
        Icu::spell(*digits, out.decimal, out.text);
        return true;
      }
    }
  }
  const number::LocalizedNumberFormatter& formatter =
      showsNoSign(number) ? icu_->unsignedCurrent() : icu_->current();

  UErrorCode status = U_ZERO_ERROR;
  // The value displayed. An integer shows as itself under the plain style,
  // so only a rounded number asks ICU for it.
  auto integerDecimal = [&](auto value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.decimal.assign(digits, end);
  };
  // Decimal text goes to ICU unchanged where a double would lose digits:
  // unsigned values beyond INT64_MAX, and floating numbers that came with
  // their JSON literal (integers beyond 64 bits, 1e308).
  auto formatDecimal = [&](std::string_view digits) {
    return formatter.formatDecimal(
        icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status);
  };
  // Made where it stays: one result, not a blank one assigned over.
  const number::FormattedNumber formatted = [&]() -> number::FormattedNumber {
    switch (number.form()) {
      case HostNumber::Form::integer:
        integerDecimal(number.integerValue());
        return formatter.formatInt(number.integerValue(), status);
      case HostNumber::Form::unsignedInteger: {
        const std::uint64_t value = number.unsignedValue();
        integerDecimal(value);
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return formatter.formatInt(static_cast<std::int64_t>(value), status);
        }
        // `decimal` holds the value's digits, the same as any literal it came with.
        return formatDecimal(out.decimal);
      }
      case HostNumber::Form::floating:
        return number.literal().empty() ? formatter.formatDouble(number.floatingValue(), status)
                                        : formatDecimal(number.literal());
    }
    status = U_INTERNAL_PROGRAM_ERROR;
    return number::FormattedNumber();
  }();
  if (U_FAILURE(status)) return false;
  if (number.form() == HostNumber::Form::floating) {
    out.decimal = formatted.toDecimalNumber<std::string>(status);
    if (U_FAILURE(status)) return false;
  }

  // toTempString aliases ICU's buffer; its UTF-8 is written straight into
  // `out.text` (a short text through the stack, a long one sized first).
  const icu::UnicodeString text = formatted.toTempString(status);
  if (U_FAILURE(status)) return false;
  const int32_t units = text.length();
  const char16_t* const buffer = text.getBuffer();
  // A UTF-16 unit is at most three bytes of UTF-8 (a pair of them, four).
  char shortText[3 * 64];
  if (units <= 64) {
    // Most texts are ASCII digits and signs, whose UTF-8 is their units
    // narrowed; any other unit leaves the text to ICU's conversion.
    int32_t ascii = 0;
    while (ascii < units && buffer[ascii] < 0x80) {
      shortText[ascii] = static_cast<char>(buffer[ascii]);
      ++ascii;
    }
    if (ascii == units) {
      out.text.assign(shortText, static_cast<std::size_t>(units));
      return true;
    }
    int32_t length = 0;
    u_strToUTF8WithSub(shortText, static_cast<int32_t>(sizeof shortText), &length, buffer, units,
                       0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return false;
    out.text.assign(shortText, static_cast<std::size_t>(length));
    return true;
  }
  int32_t length = 0;
  u_strToUTF8WithSub(nullptr, 0, &length, buffer, units, 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  status = U_ZERO_ERROR;
  out.text.resize(static_cast<std::size_t>(length));
  u_strToUTF8WithSub(out.text.data(), length, &length, buffer, units, 0xFFFD, nullptr, &status);
  return U_SUCCESS(status);
}
