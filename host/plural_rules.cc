/*
 * Maps a language tag and a decimal string to a cardinal plural category through ICU. Each
 * language's plural rules and a number formatter with unlimited precision and no grouping are
 * built together once, then kept in a list ordered by last use that holds at most eight languages.
 * `category` looks the language up through `rulesFor`, formats the decimal, asks the rules for a
 * keyword, and maps that keyword back to the enum by name. Any failure along the way yields
 * `other`.
 */
#include "host/plural_rules.h"

#include <algorithm>
#include <array>
#include <string>

#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include "host/locale.h"

namespace number = icu::number;

namespace {

// The position of each name is the category's numeric value: both conversions below cast between
// index and enum, so this order must match HostPluralCategory.
constexpr std::array<std::string_view, 6> kCategoryNames = {"zero", "one", "two",
                                                             "few",  "many", "other"};

// A bundle has tables in a handful of languages; past this many the one
// used longest ago is dropped.
constexpr std::size_t kKeptLanguages = 8;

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

// ICU selects a category from a formatted number, so the displayed decimal
// is formatted again, with every digit it has, by a formatter of the same
// language.
struct HostPluralRules::Language {
  std::string tag;
  // Owned here; released together with the entry when it is evicted.
  std::unique_ptr<icu::PluralRules> rules;
  number::LocalizedNumberFormatter exact;
};

HostPluralRules::HostPluralRules() = default;
HostPluralRules::~HostPluralRules() = default;

HostPluralRules::Language* HostPluralRules::rulesFor(std::string_view language) {
  auto it = std::find_if(kept_.begin(), kept_.end(),
                         [&](const std::unique_ptr<Language>& l) { return l->tag == language; });
  if (it != kept_.end()) {
    // Moves the hit to the front and shifts the entries before it back by one, so [a,b,c] with c
    // found becomes [c,a,b] and the back entry is the one used longest ago.
    std::rotate(kept_.begin(), it, it + 1);
    return kept_.front().get();
  }
  const std::optional<HostLocale> locale = HostLocale::fromTag(language);
  // A tag that does not parse, or rules ICU cannot build, caches nothing, so the next call with
  // that tag tries again and does not count a build.
  if (!locale) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(locale->icuLocale(), UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !rules) return nullptr;
  ++builds_;
  // Evicting before inserting keeps the list at kKeptLanguages or fewer.
  if (kept_.size() == kKeptLanguages) kept_.pop_back();
  kept_.insert(kept_.begin(),
               std::make_unique<Language>(Language{
                   std::string(language), std::move(rules),
                   number::NumberFormatter::withLocale(locale->icuLocale())
                       .precision(number::Precision::unlimited())
                       .grouping(UNUM_GROUPING_OFF)}));
  return kept_.front().get();
}

HostPluralCategory HostPluralRules::category(std::string_view language, std::string_view decimal) {
  Language* rules = rulesFor(language);
  // An unusable language or an empty decimal gives `other` without formatting anything.
  if (rules == nullptr || decimal.empty()) return HostPluralCategory::other;
  UErrorCode status = U_ZERO_ERROR;
  const number::FormattedNumber formatted = rules->exact.formatDecimal(
      icu::StringPiece(decimal.data(), static_cast<int32_t>(decimal.size())), status);
  if (U_FAILURE(status)) return HostPluralCategory::other;
  // Selecting on the formatted number, not on a double, lets the rules see the digits the decimal
  // was formatted with.
  const icu::UnicodeString keyword = rules->rules->select(formatted, status);
  if (U_FAILURE(status)) return HostPluralCategory::other;
  std::string name;
  keyword.toUTF8String(name);
  // A keyword outside the six known names also falls back to `other`.
  return hostPluralCategoryNamed(name).value_or(HostPluralCategory::other);
}
