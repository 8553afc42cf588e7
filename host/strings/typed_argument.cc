/*
 * Renders one typed argument by finding its single kind member, handing the object to that kind's
 * renderer, and appending the text or recording exactly one problem in the context. Number, amount
 * and measure objects also yield a displayed decimal, which hostTypedPluralNumber keeps in the
 * context for plural selection. The last two functions are shared checks the kinds' renderers use
 * to refuse unknown members and to validate numeric values before formatting.
 */
#include "host/strings/typed_argument.h"

#include <array>
#include <cmath>
#include <utility>

#include "host/strings/date_argument.h"
#include "host/strings/list_argument.h"
#include "host/strings/number_argument.h"
#include "host/strings/relative_argument.h"

namespace {

// Member name to kind, scanned by both kindOf and hostArgumentKindMember, so a kind without a row
// here can neither be recognised nor named in a problem.
constexpr std::array<std::pair<std::string_view, HostArgumentKind>, 8> kKinds = {{
    {"number", HostArgumentKind::number},
    {"amount", HostArgumentKind::money},
    {"measure", HostArgumentKind::measure},
    {"date", HostArgumentKind::date},
    {"time", HostArgumentKind::time},
    {"datetime", HostArgumentKind::datetime},
    {"relative", HostArgumentKind::relative},
    {"list", HostArgumentKind::list},
}};

// The kind `object` names, or std::nullopt with `problem` set when it names
// none or several.
std::optional<HostArgumentKind> kindOf(const HostDictionary& object, std::string& problem) {
  std::optional<HostArgumentKind> found;
  // Every member is tested against every row, so a second kind member is caught in any position:
  // {"number": 1, "date": "..."} stops with two kind members ("number" and "date"). Members that
  // name no kind are passed over here and left to the kind's renderer.
  for (const auto& [name, value] : object) {
    for (const auto& [member, kind] : kKinds) {
      if (name != member) continue;
      if (found) {
        problem = "two kind members (\"" + std::string(hostArgumentKindMember(*found)) +
                  "\" and \"" + std::string(member) + "\")";
        return std::nullopt;
      }
      found = kind;
    }
  }
  if (!found) problem = "an object without a kind member";
  return found;
}

// The number-like kinds' text and displayed decimal.
std::optional<HostFormattedNumber> renderNumberLike(HostArgumentKind kind,
                                                    const HostDictionary& object,
                                                    HostRenderContext& context,
                                                    std::string& problem) {
  // Non-numeric kinds return std::nullopt without setting `problem`, which is how
  // hostTypedPluralNumber declines a date or list silently.
  switch (kind) {
    case HostArgumentKind::number:
      return hostRenderNumberArgument(object, context, problem);
    case HostArgumentKind::money:
      return hostRenderMoneyArgument(object, context, problem);
    case HostArgumentKind::measure:
      return hostRenderMeasureArgument(object, context, problem);
    default:
      return std::nullopt;
  }
}

// Prefixes the problem with where the argument stood: "(money)…" inside a list, "argument 2
// (amount): …" at position 2, "an argument (object): …" when the position is 0 and no kind was
// found.
void addProblem(HostRenderContext& context, std::optional<HostArgumentKind> kind, bool inList,
                std::string problem) {
  std::string what;
  if (inList) {
    what = "(";
  } else if (context.argumentPosition > 0) {
    what = "argument " + std::to_string(context.argumentPosition) + " (";
  } else {
    what = "an argument (";
  }
  what += kind ? hostArgumentKindMember(*kind) : std::string_view("object");
  what += "): ";
  what += problem;
  context.problems.push_back(std::move(what));
}

}  // namespace

std::string_view hostArgumentKindMember(HostArgumentKind kind) {
  for (const auto& [member, each] : kKinds) {
    if (each == kind) return member;
  }
  return {};
}

void hostAppendTypedArgument(const HostDictionary& object, HostRenderContext& context,
                             std::string& out, bool inList) {
  std::string problem;
  const std::optional<HostArgumentKind> kind = kindOf(object, problem);
  if (!kind) {
    addProblem(context, kind, inList, std::move(problem));
    return;
  }
  std::optional<std::string> text;
  switch (*kind) {
    case HostArgumentKind::number:
    case HostArgumentKind::money:
    case HostArgumentKind::measure:
      if (std::optional<HostFormattedNumber> number =
              renderNumberLike(*kind, object, context, problem)) {
        text = std::move(number->text);
      }
      break;
    case HostArgumentKind::date:
    case HostArgumentKind::time:
    case HostArgumentKind::datetime:
      // The three date kinds share one renderer, which learns which one it renders from the member
      // name.
      text = hostRenderDateArgument(object, hostArgumentKindMember(*kind), context, problem);
      break;
    case HostArgumentKind::relative:
      text = hostRenderRelativeArgument(object, context, problem);
      break;
    case HostArgumentKind::list:
      // An element of a list that is itself a list is refused, so list rendering recurses at most
      // one level.
      if (inList) {
        problem = "a list inside a list";
      } else {
        text = hostRenderListArgument(object, context, problem);
      }
      break;
  }
  // Each failure path leaves `problem` set, either here or by the kind's renderer, so a bad
  // argument appends nothing and adds exactly one problem.
  if (!text) {
    addProblem(context, kind, inList, std::move(problem));
    return;
  }
  out += *text;
}

std::optional<std::string_view> hostTypedPluralNumber(const HostDictionary& object,
                                                      HostRenderContext& context) {
  std::string problem;
  const std::optional<HostArgumentKind> kind = kindOf(object, problem);
  if (!kind) return std::nullopt;
  std::optional<HostFormattedNumber> number = renderNumberLike(*kind, object, context, problem);
  if (!number) return std::nullopt;
  // The returned view points into the context, so it stays valid only until the next call
  // overwrites `pluralDecimal`.
  context.pluralDecimal = std::move(number->decimal);
  return std::string_view(context.pluralDecimal);
}

bool hostHasOnlyMembers(const HostDictionary& object,
                        std::initializer_list<std::string_view> allowed) {
  for (const auto& [name, value] : object) {
    bool known = false;
    for (std::string_view each : allowed) known = known || name == each;
    if (!known) return false;
  }
  return true;
}

std::optional<std::string> hostArgumentDecimal(const HostValue& value, bool textAllowed,
                                               std::string& problem) {
  if (const HostNumber* number = value.asNumber()) {
    std::string text = number->jsonText();
    // JSON numbers beyond a double's range read as infinities; their
    // literal is kept, but no formatter takes them.
    if (number->form() == HostNumber::Form::floating && !std::isfinite(number->floatingValue())) {
      problem = "the number is out of range";
      return std::nullopt;
    }
    return text;
  }
  if (const std::string* text = value.asText(); text && textAllowed) {
    std::string_view digits(*text);
    // The length is bounded before any scan; then one leading '-' is dropped and the whole part,
    // plus any fraction, must each be one or more digits: "50.00" and "-3" pass, while ".5", "5."
    // and "1e3" fail. The original text, sign included, is what is returned.
    bool plausible = !digits.empty() && digits.size() <= kHostMaxDecimalBytes;
    if (plausible && digits.front() == '-') digits.remove_prefix(1);
    const std::size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    auto allDigits = [](std::string_view part) {
      return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    plausible = plausible && allDigits(whole) &&
                (point == std::string_view::npos || allDigits(fraction));
    if (plausible) return *text;
  }
  problem = textAllowed ? "the value is not a number or a decimal text such as \"50.00\""
                        : "the value is not a number";
  return std::nullopt;
}
