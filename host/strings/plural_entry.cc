/*
 * Reads a plural entry from a table's JSON object, chooses one of its forms for a call's
 * arguments, and checks an entry against a language's plural rules. fromJson validates every
 * member and prepares each form's text once. It keeps category forms in a six-slot array and
 * exact-value forms in object order, plus a value-sorted index for binary search. It also folds
 * every form's format summary into the widest position and a drops flag, which allFormsFit reads.
 * choose takes the count argument's displayed decimal from hostPluralNumberOf and tries the exact
 * index, then the language's category, then falls back to `other`.
 */
#include "host/strings/plural_entry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/base/json_writer.h"
#include "host/strings/typed_argument.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits, optionally followed by '.' and more digits.
bool isPlainNumeral(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isDigit(text[i])) ++i;
  // No leading digit refuses the text, so the empty text, ".5" and "-1" (no sign is accepted) are
  // not plain numerals.
  if (i == 0) return false;
  if (i == text.size()) return true;
  // A point must be followed by at least one digit: "2." is refused, "2.0" accepted.
  if (text[i] != '.' || i + 1 == text.size()) return false;
  for (++i; i < text.size(); ++i) {
    if (!isDigit(text[i])) return false;
  }
  return true;
}

// "12" reads as an integer; "2.5" stops the integer reading at the point and falls to the double
// reading.
std::optional<double> decimalValue(std::string_view decimal) {
  // Most decimals are integers, which read faster as such; a double holds
  // the same value from either reading.
  std::int64_t integer = 0;
  const auto [integerEnd, integerEc] =
      std::from_chars(decimal.data(), decimal.data() + decimal.size(), integer);
  if (integerEc == std::errc() && integerEnd == decimal.data() + decimal.size()) {
    return static_cast<double>(integer);
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  // An integer too large for int64 fails the first reading but is read here as a double. Only a
  // value the double reading refuses, or a non-finite one, gives std::nullopt.
  if (ec != std::errc() || end != decimal.data() + decimal.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Scans, steps and direction are computed here once, so choosing a form at render time does no
// parsing.
HostPluralForm prepared(const std::string& text) {
  return HostPluralForm{text, hostScanFormat(text), hostFormatSteps(text),
                        hostFirstStrongDirection(text)};
}

}  // namespace

HostPluralForm HostPluralEntry::preparedForm(std::string text) { return prepared(text); }

std::optional<std::string_view> hostPluralNumberOf(const HostValue& value,
                                                   HostRenderContext* context) {
  // A value from number localization carries the decimal it displays. It is checked before the
  // text, so the displayed rounding chooses.
  if (const std::string* decimal = value.displayedDecimal()) return *decimal;
  if (const std::string* text = value.asText(); text && isPlainNumeral(*text)) return *text;
  // A dictionary is a typed argument; without a context it chooses `other`.
  if (const HostDictionary* object = value.asDictionary(); object && context) {
    return hostTypedPluralNumber(*object, *context);
  }
  return std::nullopt;
}

std::optional<HostPluralEntry> HostPluralEntry::fromJson(const HostDictionary& object,
                                                         std::string& error) {
  HostPluralEntry entry;
  for (const auto& [name, value] : object) {
    if (name == "count") {
      // A signed 64-bit integer, as the string-table reader gives it: a
      // position beyond that is refused the same way from either reader.
      const HostNumber* number = value.asNumber();
      // Only a number in integer form above zero is accepted, so zero, negatives and fractions all
      // give the same error.
      if (!number || number->form() != HostNumber::Form::integer || number->integerValue() <= 0) {
        error = "\"count\" is not a positive integer";
        return std::nullopt;
      }
      // The position is 1-based; choose subtracts one to index the arguments.
      entry.countPosition_ = static_cast<std::size_t>(number->integerValue());
      continue;
    }
    const std::string* text = value.asText();
    if (text == nullptr) {
      error = "the value of " + hostJsonQuoted(name) + " is not a text";
      return std::nullopt;
    }
    // Category names are tried first; a name starting with '=' is never one, so the two branches
    // cannot overlap.
    if (auto category = hostPluralCategoryNamed(name)) {
      entry.forms_[static_cast<std::size_t>(*category)] = prepared(*text);
    } else if (name.size() > 1 && name[0] == '=' && isPlainNumeral(std::string_view(name).substr(1))) {
      const std::optional<double> exact = decimalValue(std::string_view(name).substr(1));
      if (!exact) {
        error = "the exact value " + hostJsonQuoted(name) + " is out of range";
        return std::nullopt;
      }
      // Equal values such as "=1" and "=1.0" are both kept; the stable sort below decides which
      // one is found.
      entry.exact_.emplace_back(*exact, prepared(*text));
    } else {
      error = hostJsonQuoted(name) +
              " is neither a plural category nor an exact value such as \"=0\"";
      return std::nullopt;
    }
  }
  // countPosition_ stays 0 only when no "count" member was seen, because a zero count is refused
  // above.
  if (entry.countPosition_ == 0) {
    error = "\"count\" is not a positive integer";
    return std::nullopt;
  }
  // choose and other() dereference this slot unconditionally, so an entry is never returned
  // without it.
  if (!entry.forms_[static_cast<std::size_t>(HostPluralCategory::other)]) {
    error = "\"other\" is missing";
    return std::nullopt;
  }
  // Sorted by value, the first in the object's order first among equal ones.
  entry.exactIndex_.reserve(entry.exact_.size());
  for (std::size_t i = 0; i < entry.exact_.size(); ++i) {
    entry.exactIndex_.emplace_back(entry.exact_[i].first, i);
  }
  // Stable, so among equal values the earliest in object order comes first, and lower_bound in
  // choose finds that one.
  std::stable_sort(entry.exactIndex_.begin(), entry.exactIndex_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  auto widen = [&entry](const HostFormatSummary& summary) {
    entry.widestPosition_ = std::max(entry.widestPosition_, summary.highestPosition);
    entry.anyDropsArgument_ = entry.anyDropsArgument_ || summary.dropsArgument;
  };
  // Exact forms and category forms are folded alike, because either may be chosen at render time.
  for (const auto& [value, form] : entry.exact_) widen(form.summary);
  for (const std::optional<HostPluralForm>& form : entry.forms_) {
    if (form) widen(form->summary);
  }
  return entry;
}

const std::string* HostPluralEntry::form(HostPluralCategory category) const {
  const std::optional<HostPluralForm>& form = forms_[static_cast<std::size_t>(category)];
  return form ? &form->text : nullptr;
}

const HostPluralForm& HostPluralEntry::choose(const std::optional<HostList>& arguments,
                                              std::string_view language,
                                              HostPluralRules& rules,
                                              HostRenderContext* context) const {
  // Present in every entry, as fromJson requires it.
  const HostPluralForm& other = *forms_[static_cast<std::size_t>(HostPluralCategory::other)];
  // With no arguments, or count 3 and two arguments, the count argument is absent and `other` is
  // chosen.
  if (!arguments || countPosition_ > arguments->size()) return other;
  const std::optional<std::string_view> number = hostPluralNumberOf((*arguments)[countPosition_ - 1], context);
  if (!number) return other;
  // Counts are mostly integers, read once for both steps.
  const std::optional<double> integer = hostPluralIntegerOf(*number);
  if (!exact_.empty()) {
    // A non-integer such as "2.50" is read as 2.5 here and matches "=2.5". Its category below
    // still sees the shown digits.
    if (const std::optional<double> value = integer ? integer : decimalValue(*number)) {
      const auto found = std::lower_bound(
          exactIndex_.begin(), exactIndex_.end(), *value,
          [](const std::pair<double, std::size_t>& e, double v) { return e.first < v; });
      // lower_bound gives the first entry not below the value, so equality must be checked.
      if (found != exactIndex_.end() && found->first == *value) return exact_[found->second].second;
    }
  }
  // Integers go through the rules' per-integer memo; other decimals are formatted again by ICU.
  const HostPluralCategory category = integer ? rules.categoryOfInteger(language, *integer)
                                              : rules.category(language, *number);
  const std::optional<HostPluralForm>& form = forms_[static_cast<std::size_t>(category)];
  // A category the entry lacks, such as `few` in an entry with only `one` and `other`, falls back
  // to `other`.
  return form ? *form : other;
}

namespace {

// Listed in enum order, so findings come out in category order.
constexpr std::array<HostPluralCategory, 6> kCheckedCategories = {
    HostPluralCategory::zero, HostPluralCategory::one,  HostPluralCategory::two,
    HostPluralCategory::few,  HostPluralCategory::many, HostPluralCategory::other};

// How many integers a category's samples are asked for: two tell that it
// covers more than one number, a few more make the message's example.
constexpr std::size_t kSampledIntegers = 4;

// {1, 21, 31, 41} gives "1, 21, 31, 41, ..."; the trailing ellipsis is always appended.
std::string sampleList(const std::vector<double>& integers) {
  std::string out;
  for (double value : integers) {
    if (!out.empty()) out.append(", ");
    out.append(std::to_string(static_cast<long long>(value)));
  }
  return out + ", ...";
}

}  // namespace

std::set<std::size_t> hostPluralEntryPositions(const HostPluralEntry& entry) {
  std::set<std::size_t> positions;
  // merge moves positions not already in the set; the per-form sets are temporaries.
  for (const auto& [value, form] : entry.exactForms()) positions.merge(hostPrintfPositions(form.text));
  for (HostPluralCategory category : kCheckedCategories) {
    if (const std::string* form = entry.form(category)) {
      positions.merge(hostPrintfPositions(*form));
    }
  }
  // The count position is included even when no form shows it.
  positions.insert(entry.countPosition());
  return positions;
}

std::vector<HostPluralFinding> hostCheckPluralCategories(const HostPluralEntry& entry,
                                                         std::string_view language) {
  std::vector<HostPluralFinding> findings;
  // For a malformed tag this is `other` alone, so any other form the entry has is reported as
  // never used.
  const std::vector<HostPluralCategory> used = hostPluralCategoriesOf(language);
  for (HostPluralCategory category : kCheckedCategories) {
    const bool uses = std::find(used.begin(), used.end(), category) != used.end();
    const bool has = entry.form(category) != nullptr;
    const std::string name = hostJsonQuoted(hostPluralCategoryName(category));
    if (uses && !has) {
      findings.push_back({HostPluralFinding::Level::warning, "",
                          "the plural entry has no " + name + " form, which " +
                              std::string(language) +
                              " uses; such numbers get the \"other\" form"});
    } else if (has && !uses) {
      findings.push_back({HostPluralFinding::Level::warning, "",
                          "the plural entry has a " + name + " form, which " +
                              std::string(language) + " never uses"});
    }
  }
  return findings;
}

std::vector<HostPluralFinding> hostCheckPluralCountShown(const HostPluralEntry& entry,
                                                         std::string_view language) {
  std::vector<HostPluralFinding> findings;
  const std::size_t count = entry.countPosition();
  for (HostPluralCategory category :
       {HostPluralCategory::zero, HostPluralCategory::one, HostPluralCategory::two}) {
    const std::string* form = entry.form(category);
    // Only forms that exist and omit the count position are examined.
    if (form == nullptr || hostPrintfPositions(*form).contains(count)) continue;
    const std::vector<double> integers =
        hostPluralIntegerSamples(language, category, kSampledIntegers);
    // Fewer than two sample integers means the category holds at most one number, which a form may
    // state in words.
    if (integers.size() < 2) continue;
    const std::string name(hostPluralCategoryName(category));
    findings.push_back({HostPluralFinding::Level::error, name,
                        "the " + hostJsonQuoted(name) + " form does not show the count (argument " +
                            std::to_string(count) + "), but in " + std::string(language) + " " +
                            hostJsonQuoted(name) + " covers " + sampleList(integers) +
                            "; write %" + std::to_string(count) + "$s where the number goes"});
  }
  return findings;
}
