#include "host/strings/plural_rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include "host/base/locale.h"

namespace number = icu::number;

namespace {

constexpr std::array<std::string_view, 6> kCategoryNames = {"zero", "one", "two",
                                                             "few",  "many", "other"};

// A bundle has tables in a few dozen languages at most; past this many the
// one used longest ago is dropped. Rules of one language take a few
// kilobytes.
constexpr std::size_t kKeptLanguages = 64;

// Fraction digits a numeral shows, as ICU counts them for `v`: the digits
// after its point, unless it is written with an exponent ("1.5E+3"), whose
// value alone decides. ICU shows at most 999.
int32_t shownFractionDigits(std::string_view decimal) {
  if (decimal.find_first_of("eE") != std::string_view::npos) return 0;
  const std::size_t point = decimal.find('.');
  if (point == std::string_view::npos) return 0;
  return static_cast<int32_t>(std::min<std::size_t>(decimal.size() - point - 1, 999));
}

// Integers up to this magnitude are exact in a double.
constexpr std::int64_t kExactIntegers = std::int64_t{1} << 53;

}  // namespace

std::optional<double> hostPluralIntegerOf(std::string_view decimal) {
  // Fraction digits shown, zeros included, are part of what chooses ("1.0"
  // has v = 1), so a text that shows any is not an integer here.
  if (decimal.find('.') != std::string_view::npos) return std::nullopt;
  const char* const first = decimal.data();
  const char* const last = first + decimal.size();
  std::int64_t integer = 0;
  const std::from_chars_result asInteger = std::from_chars(first, last, integer);
  if (asInteger.ec == std::errc() && asInteger.ptr == last) {
    if (integer < -kExactIntegers || integer > kExactIntegers) return std::nullopt;
    return static_cast<double>(integer);
  }
  double value = 0;
  const std::from_chars_result asDouble = std::from_chars(first, last, value);
  if (asDouble.ec != std::errc() || asDouble.ptr != last || std::trunc(value) != value ||
      std::fabs(value) > static_cast<double>(kExactIntegers)) {
    return std::nullopt;
  }
  return value;
}

namespace {

// The category ICU names by `keyword`; `other` for a name it is not.
// Keywords are ASCII, compared as they come, without a conversion.
HostPluralCategory categoryOfKeyword(const icu::UnicodeString& keyword) {
  for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
    const std::string_view name = kCategoryNames[i];
    if (keyword.length() != static_cast<int32_t>(name.size())) continue;
    bool same = true;
    for (std::size_t j = 0; j < name.size() && same; ++j) {
      same = keyword.charAt(static_cast<int32_t>(j)) == static_cast<char16_t>(name[j]);
    }
    if (same) return static_cast<HostPluralCategory>(i);
  }
  return HostPluralCategory::other;
}

}  // namespace

std::optional<HostPluralCategory> hostPluralCategoryNamed(std::string_view name) {
  for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
    if (kCategoryNames[i] == name) return static_cast<HostPluralCategory>(i);
  }
  return std::nullopt;
}

std::string_view hostPluralCategoryName(HostPluralCategory category) {
  return kCategoryNames[static_cast<std::size_t>(category)];
}

namespace {

UPluralType icuType(HostPluralType type) {
  return type == HostPluralType::ordinal ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL;
}

}  // namespace

std::vector<HostPluralCategory> hostPluralCategoriesOf(std::string_view language,
                                                       HostPluralType type) {
  std::vector<HostPluralCategory> used;
  const std::optional<HostLocale> locale = HostLocale::fromTag(language);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules;
  if (locale) {
    rules.reset(icu::PluralRules::forLocale(locale->icuLocale(), icuType(type), status));
  }
  if (!rules || U_FAILURE(status)) return {HostPluralCategory::other};
  for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
    const std::string_view name = kCategoryNames[i];
    const icu::UnicodeString keyword(name.data(), static_cast<int32_t>(name.size()), US_INV);
    if (rules->isKeyword(keyword)) used.push_back(static_cast<HostPluralCategory>(i));
  }
  return used;
}

std::vector<double> hostPluralIntegerSamples(std::string_view language,
                                             HostPluralCategory category, std::size_t limit) {
  std::vector<double> integers;
  const std::optional<HostLocale> locale = HostLocale::fromTag(language);
  if (!locale || limit == 0) return integers;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(locale->icuLocale(), UPLURAL_TYPE_CARDINAL, status));
  if (!rules || U_FAILURE(status)) return integers;
  const std::string_view name = hostPluralCategoryName(category);
  const icu::UnicodeString keyword(name.data(), static_cast<int32_t>(name.size()), US_INV);
  // ICU's samples list integers first, then decimals; room for both, so
  // that integers are not crowded out.
  std::vector<double> samples(limit * 2 + 8);
  const int32_t count = rules->getSamples(keyword, samples.data(),
                                          static_cast<int32_t>(samples.size()), status);
  if (U_FAILURE(status)) return integers;
  for (int32_t i = 0; i < count && integers.size() < limit; ++i) {
    const double value = samples[static_cast<std::size_t>(i)];
    if (std::trunc(value) == value &&
        std::find(integers.begin(), integers.end(), value) == integers.end()) {
      integers.push_back(value);
    }
  }
  std::sort(integers.begin(), integers.end());
  return integers;
}

// ICU selects a category from a formatted number, so the displayed decimal
// is formatted again, with every digit it has, by a formatter of the same
// language. The categories ICU gave for recent integers are remembered, in
// a small table indexed by the integer's low bits, since bodies tend to
// repeat the same few counts.
struct HostPluralRules::Language {
  struct Remembered {
    double integer = 0;
    bool known = false;
    HostPluralCategory category = HostPluralCategory::other;
  };
  static constexpr std::size_t kRemembered = 64;

  std::string tag;
  HostPluralType type = HostPluralType::cardinal;
  std::unique_ptr<icu::PluralRules> rules;
  number::LocalizedNumberFormatter exact;
  std::array<Remembered, kRemembered> remembered{};

  HostPluralCategory categoryOfInteger(double integer) {
    Remembered& slot =
        remembered[static_cast<std::uint64_t>(static_cast<std::int64_t>(integer)) % kRemembered];
    if (!slot.known || slot.integer != integer) {
      // An integer has no fraction digits to show, so its value alone
      // decides, and ICU selects for a double several times faster than it
      // formats.
      slot = {integer, true, categoryOfKeyword(rules->select(integer))};
    }
    return slot.category;
  }
};

HostPluralRules::HostPluralRules() = default;
HostPluralRules::~HostPluralRules() = default;

HostPluralRules::Language* HostPluralRules::rulesFor(std::string_view language,
                                                    HostPluralType type) {
  if (!kept_.empty() && kept_.front()->tag == language && kept_.front()->type == type) {
    return kept_.front().get();
  }
  auto it = std::find_if(kept_.begin(), kept_.end(), [&](const std::unique_ptr<Language>& l) {
    return l->tag == language && l->type == type;
  });
  if (it != kept_.end()) {
    std::rotate(kept_.begin(), it, it + 1);
    return kept_.front().get();
  }
  const std::optional<HostLocale> locale = HostLocale::fromTag(language);
  if (!locale) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(locale->icuLocale(), icuType(type), status));
  if (U_FAILURE(status) || !rules) return nullptr;
  ++builds_;
  if (kept_.size() == kKeptLanguages) kept_.pop_back();
  kept_.insert(kept_.begin(),
               std::make_unique<Language>(Language{
                   std::string(language), type, std::move(rules),
                   number::NumberFormatter::withLocale(locale->icuLocale())
                       .precision(number::Precision::unlimited())
                       .grouping(UNUM_GROUPING_OFF)}));
  return kept_.front().get();
}

HostPluralCategory HostPluralRules::categoryOfInteger(std::string_view language, double integer,
                                                      HostPluralType type) {
  Language* rules = rulesFor(language, type);
  return rules == nullptr ? HostPluralCategory::other : rules->categoryOfInteger(integer);
}

HostPluralCategory HostPluralRules::category(std::string_view language, std::string_view decimal,
                                             HostPluralType type) {
  Language* rules = rulesFor(language, type);
  if (rules == nullptr || decimal.empty()) return HostPluralCategory::other;
  if (std::optional<double> value = hostPluralIntegerOf(decimal)) {
    return rules->categoryOfInteger(*value);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::StringPiece digits(decimal.data(), static_cast<int32_t>(decimal.size()));
  // The text is formatted again with every fraction digit it shows, trailing
  // zeros included, so that ICU's operands v and f count them.
  const int32_t fraction = shownFractionDigits(decimal);
  const number::FormattedNumber formatted =
      fraction == 0 ? rules->exact.formatDecimal(digits, status)
                    : rules->exact.precision(number::Precision::minFraction(fraction))
                          .formatDecimal(digits, status);
  if (U_FAILURE(status)) return HostPluralCategory::other;
  const icu::UnicodeString keyword = rules->rules->select(formatted, status);
  if (U_FAILURE(status)) return HostPluralCategory::other;
  return categoryOfKeyword(keyword);
}
