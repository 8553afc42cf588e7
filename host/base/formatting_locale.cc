/*
 * Reduces a parsed locale to one that ICU has data for, checking names against ICU's locale and
 * numbering-system names, which are read once on first use. The name is the first known candidate
 * among language-script-region, language-script and language. An "@numbers" keyword is added only
 * when ICU knows that system, and an empty name yields the root locale.
 */
#include "host/base/formatting_locale.h"

#include <memory>
#include <set>
#include <string>

#include <unicode/numsys.h>
#include <unicode/strenum.h>
#include <unicode/uenum.h>
#include <unicode/uloc.h>

namespace {

// What ICU has data for, read once: locale names (aliases such as zh_TW
// included) and numbering system names.
struct IcuInventory {
  std::set<std::string, std::less<>> locales;
  std::set<std::string, std::less<>> numberingSystems;
};

const IcuInventory& icuInventory() {
  // A function-local static, so it is initialized once even when several threads make the first
  // call at the same time.
  static const IcuInventory* inventory = [] {
    auto* made = new IcuInventory;  // never destroyed
    UErrorCode status = U_ZERO_ERROR;
    UEnumeration* names = uloc_openAvailableByType(ULOC_AVAILABLE_WITH_LEGACY_ALIASES, &status);
    while (U_SUCCESS(status)) {
      const char* name = uenum_next(names, nullptr, &status);
      if (name == nullptr) break;
      made->locales.emplace(name);
    }
    uenum_close(names);
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> systems(
        icu::NumberingSystem::getAvailableNames(status));
    // A failed getAvailableNames that returns null leaves only the three names added below.
    while (systems && U_SUCCESS(status)) {
      const char* name = systems->next(nullptr, status);
      if (name == nullptr) break;
      made->numberingSystems.emplace(name);
    }
    // Names ICU resolves per locale rather than lists.
    for (const char* name : {"native", "traditional", "finance"}) {
      made->numberingSystems.emplace(name);
    }
    return made;
  }();
  return *inventory;
}

}  // namespace

icu::Locale hostFormattingLocale(const icu::Locale& locale) {
  const IcuInventory& inventory = icuInventory();
  const std::string language = locale.getLanguage();
  const std::string script = locale.getScript();
  const std::string region = locale.getCountry();

  std::string name;  // the root locale's name is empty
  if (!language.empty()) {
    // zh-Hant-TW gives "zh_Hant_TW", "zh_Hant", "zh". Without a script the middle candidate stays
    // empty and is skipped.
    std::string candidates[3];
    candidates[0] = language;
    if (!script.empty()) candidates[0] += "_" + script;
    if (!region.empty()) candidates[0] += "_" + region;
    if (!script.empty()) candidates[1] = language + "_" + script;
    candidates[2] = language;
    for (const std::string& candidate : candidates) {
      if (!candidate.empty() && inventory.locales.count(candidate) > 0) {
        name = candidate;
        break;
      }
    }
  }

  char numbers[ULOC_KEYWORDS_CAPACITY] = "";
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = locale.getKeywordValue("numbers", numbers, sizeof numbers, status);
  // A value that exactly filled the buffer (not-terminated warning) or overflowed it (error
  // status) is dropped, as is any system missing from the inventory.
  if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING && length > 0 &&
      inventory.numberingSystems.count(std::string_view(numbers, static_cast<std::size_t>(length))) > 0) {
    name += "@numbers=";
    name.append(numbers, static_cast<std::size_t>(length));
  }
  return icu::Locale(name.c_str());
}
