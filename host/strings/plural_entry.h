// A string-table entry with plural forms, and how one form is chosen.
//
// In a table file a value may be an object instead of a text:
//   "NotificationPostLikesFormat": {"count": 2,
//       "=0": "%1$s liked your post",
//       "one": "%1$s and %2$s other liked your post",
//       "other": "%1$s and %2$s others liked your post"}
// `count` is the 1-based position of the argument whose number chooses the
// form. The other members are CLDR plural categories (zero, one, two, few,
// many, other) and exact values ("=0", "=1", "=2.5"); `other` is required.
//
// The choice: the number is the value the argument displays (a text that
// number localization made remembers it; a typed number, amount or measure
// as the render context shows it), or a text that is a plain ASCII numeral
// ("15", "2.5", "1.0"; its fraction digits count as shown, so "1.0" is
// `other` in English); any other argument, a missing one or the absent
// text chooses `other`. An exact value equal to the number wins, then the
// number's category under the table language's rules when the entry has
// that form, then `other`.
//
// Entries are immutable values, safe to read from several threads.
#ifndef HOST_STRINGS_PLURAL_ENTRY_H_
#define HOST_STRINGS_PLURAL_ENTRY_H_

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/strings/bidi_isolation.h"
#include "host/strings/printf_text.h"
#include "host/base/host_value.h"
#include "host/strings/plural_rules.h"
#include "host/strings/render_context.h"

// One form of a plural entry, with what rendering needs to know of it,
// worked out once when the entry is read.
struct HostPluralForm {
  std::string text;
  HostFormatSummary summary;                      // hostScanFormat(text)
  std::optional<std::vector<HostFormatStep>> steps;  // hostFormatSteps(text)
  std::optional<HostTextDirection> firstStrong;  // hostFirstStrongDirection(text)
};

class HostPluralEntry {
 public:
  // Reads an entry from a table's JSON object. A malformed object (no
  // `other`, `count` not a positive integer, a member that is not a text, a
  // member name that is neither a category nor an exact value) gives
  // std::nullopt and sets `error` to one short description.
  static std::optional<HostPluralEntry> fromJson(const HostDictionary& object,
                                                 std::string& error);

  std::size_t countPosition() const { return countPosition_; }
  const std::string& other() const {
    return forms_[static_cast<std::size_t>(HostPluralCategory::other)]->text;
  }
  // The form of `category`, or nullptr when the entry has none.
  const std::string* form(HostPluralCategory category) const;
  // The exact-value forms ("=0" as 0), in the object's order.
  const std::vector<std::pair<double, HostPluralForm>>& exactForms() const { return exact_; }
  // Whether every form fits a list of `count` arguments
  // (HostFormatSummary::fits), so that whichever is chosen fits.
  bool allFormsFit(std::size_t count) const {
    return widestPosition_ <= count && !anyDropsArgument_;
  }

  // The same entry with every form's text replaced by `rewrite(text)`,
  // which must keep the form's placeholders as they are (a pseudo-locale's
  // text, host/strings/pseudo_locale.h): the count and the exact values stay.
  template <typename Rewrite>
  HostPluralEntry rewritten(const Rewrite& rewrite) const {
    HostPluralEntry copy = *this;
    for (auto& [value, form] : copy.exact_) form = preparedForm(rewrite(form.text));
    for (std::optional<HostPluralForm>& form : copy.forms_) {
      if (form) form = preparedForm(rewrite(form->text));
    }
    return copy;
  }

  // The form for `arguments` (std::nullopt: none given) in a table of
  // `language`, with typed arguments shown through `context` when given.
  // The reference lives as long as this entry.
  const HostPluralForm& choose(const std::optional<HostList>& arguments,
                               std::string_view language, HostPluralRules& rules,
                               HostRenderContext* context = nullptr) const;

 private:
  HostPluralEntry() = default;
  static HostPluralForm preparedForm(std::string text);

  std::size_t countPosition_ = 0;
  // Over all forms: the highest argument position, and whether any drops one.
  std::size_t widestPosition_ = 0;
  bool anyDropsArgument_ = false;
  std::vector<std::pair<double, HostPluralForm>> exact_;  // in the object's order
  // (value, index into exact_), sorted by value: a choice is a binary search.
  std::vector<std::pair<double, std::size_t>> exactIndex_;
  std::array<std::optional<HostPluralForm>, 6> forms_;    // by HostPluralCategory
};

// The decimal a plural form is chosen for (see above), or std::nullopt when
// `value` chooses `other` whatever the rules. The view lives as long as
// `value`; for a typed argument (rendered through `context`, without which
// it chooses `other`) until the next call with the same context.
std::optional<std::string_view> hostPluralNumberOf(const HostValue& value,
                                                   HostRenderContext* context = nullptr);

// What checking a plural entry against its table's language finds.
// `form` names the form it is about ("one"; empty: the entry as a whole);
// `message` is one sentence about the entry, without a final period.
struct HostPluralFinding {
  enum class Level : std::uint8_t { error, warning };
  Level level = Level::error;
  std::string form;
  std::string message;
};

// Every argument position the entry takes: those its forms take, shown or
// dropped, and the one whose number chooses the form.
[[nodiscard]] std::set<std::size_t> hostPluralEntryPositions(const HostPluralEntry& entry);

// The categories of the entry against those `language` uses (ICU's CLDR
// rules), in category order: a category the language uses and the entry
// lacks, one the entry has and the language never uses (warnings).
[[nodiscard]] std::vector<HostPluralFinding> hostCheckPluralCategories(
    const HostPluralEntry& entry, std::string_view language);

// A "zero", "one" or "two" form that does not show the count although its
// category covers more than one integer in `language` (ru "one" covers 1,
// 21, 31): it may say its number in words only when the category holds
// that one number (errors, by form).
[[nodiscard]] std::vector<HostPluralFinding> hostCheckPluralCountShown(
    const HostPluralEntry& entry, std::string_view language);

#endif  // HOST_STRINGS_PLURAL_ENTRY_H_
