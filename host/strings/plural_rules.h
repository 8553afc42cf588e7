// The CLDR plural category of a number in a language, from ICU's plural
// rules.
//
// A category is chosen for the number as it is displayed: the decimal that
// the number formatter rendered (HostFormattedNumber::decimal), so that a
// 1.4 shown as "1" is `one` in English and a 1.5 shown as "2" is `other`.
// A numeral text chooses by its digits as shown: the fraction digits it
// shows count, trailing zeros included ("1.0" is `other` in English).
//
// HostPluralRules keeps the rules of the few languages (and rule types) used
// last, so that each is built once, and the categories of the integers each chose last. Not thread-safe: use one object from one thread at a
// time.
#ifndef HOST_STRINGS_PLURAL_RULES_H_
#define HOST_STRINGS_PLURAL_RULES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

enum class HostPluralCategory : std::uint8_t { zero, one, two, few, many, other };
// Cardinal rules count ("1 item", "2 items"); ordinal rules rank ("1st",
// "2nd", "3rd").
enum class HostPluralType : std::uint8_t { cardinal, ordinal };

// "zero" ... "other" to the category, or std::nullopt for any other name.
std::optional<HostPluralCategory> hostPluralCategoryNamed(std::string_view name);
std::string_view hostPluralCategoryName(HostPluralCategory category);

// The categories ICU's cardinal (or ordinal) rules of `language` (a BCP-47
// tag) use, in the order zero ... other; `other` alone for a malformed tag
// or a language without rules of its own.
std::vector<HostPluralCategory> hostPluralCategoriesOf(
    std::string_view language, HostPluralType type = HostPluralType::cardinal);
// Up to `limit` integers that ICU's rules of `language` put in `category`,
// smallest first, from the samples CLDR gives for it: one integer alone
// means the category covers just that number (de "one": 1), several that
// it covers more (ru "one": 1, 21, 31, ...). Empty for a malformed tag or a
// category the language does not use for integers.
std::vector<double> hostPluralIntegerSamples(std::string_view language,
                                             HostPluralCategory category, std::size_t limit);
// The value of `decimal` when it is an integer that a double holds exactly
// and shows no fraction digits ("12", "1E+2"; not "1.0"), else std::nullopt.
std::optional<double> hostPluralIntegerOf(std::string_view decimal);

class HostPluralRules {
 public:
  HostPluralRules();
  ~HostPluralRules();
  HostPluralRules(const HostPluralRules&) = delete;
  HostPluralRules& operator=(const HostPluralRules&) = delete;

  // The category of `decimal` (ASCII decimal text as ICU writes it: "2",
  // "1.5", "1E+2", "-3") under the rules of `language` (a BCP-47 tag).
  // `other` when the tag is malformed, the decimal cannot be read or ICU
  // reports an error; a language without rules of its own gets ICU's root
  // rules, where everything is `other`.
  // Ordinal rules with `type`.
  HostPluralCategory category(std::string_view language, std::string_view decimal,
                              HostPluralType type = HostPluralType::cardinal);
  // The same for a decimal already read by hostPluralIntegerOf.
  HostPluralCategory categoryOfInteger(std::string_view language, double integer,
                                       HostPluralType type = HostPluralType::cardinal);

  // Test seam: how many languages' rules this object has built so far.
  std::uint64_t buildCountForTesting() const { return builds_; }

 private:
  struct Language;
  Language* rulesFor(std::string_view language, HostPluralType type);

  std::vector<std::unique_ptr<Language>> kept_;  // most recently used first
  std::uint64_t builds_ = 0;
};

#endif  // HOST_STRINGS_PLURAL_RULES_H_
