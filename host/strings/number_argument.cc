/*
 * Renders the number, money and measure typed arguments. Each function refuses unknown members,
 * turns its value member into a decimal text with hostArgumentDecimal, checks its text options
 * before ICU sees them, then calls the matching method of context.formatters in context.locale. A
 * failure gives std::nullopt with `problem` set, either directly for a bad option or through
 * faultText for the fault a formatter reports.
 */
#include "host/strings/number_argument.h"

#include <string_view>
#include <utility>

#include "host/strings/typed_argument.h"

namespace {

using Formatters = HostArgumentFormatters;

// The text member `name` of `object`: absent gives `fallback`, another kind
// of value gives std::nullopt.
std::optional<std::string_view> textMember(const HostDictionary& object, std::string_view name,
                                           std::string_view fallback) {
  const HostValue* value = object.find(name);
  if (value == nullptr) return fallback;
  if (const std::string* text = value->asText()) return std::string_view(*text);
  return std::nullopt;
}

// ICU skeletons are short ASCII texts; anything else is refused before ICU
// sees it.
bool plausibleSkeleton(std::string_view skeleton) {
  // Refuses skeletons over 128 bytes and, below, any control byte or any byte 0x7f and up, which
  // rules out DEL and every byte of a non-ASCII UTF-8 character; the empty skeleton passes.
  if (skeleton.size() > 128) return false;
  for (char c : skeleton) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return false;
  }
  return true;
}

std::string faultText(HostFormatFault fault) {
  switch (fault) {
    case HostFormatFault::unknownCurrency:
      return "the currency is not an ISO 4217 code ICU lists";
    case HostFormatFault::unknownUnit:
      return "the unit is not a unit identifier ICU knows";
    case HostFormatFault::badSkeleton:
      return "ICU refuses the skeleton";
    // outOfRange, none and any fault not listed share the generic message, so a formatter that
    // fails without setting a fault still yields a sentence.
    case HostFormatFault::outOfRange:
    case HostFormatFault::none:
      break;
  }
  return "ICU cannot format the value";
}

// Lets each failure set `problem` and return in one statement.
std::optional<HostFormattedNumber> failed(HostFormatFault fault, std::string& problem) {
  problem = faultText(fault);
  return std::nullopt;
}

}  // namespace

std::optional<HostFormattedNumber> hostRenderNumberArgument(const HostDictionary& object,
                                                            HostRenderContext& context,
                                                            std::string& problem) {
  if (!hostHasOnlyMembers(object, {"number", "style", "skeleton"})) {
    problem = "a member other than \"number\", \"style\", \"skeleton\"";
    return std::nullopt;
  }
  std::optional<std::string> decimal = hostArgumentDecimal(*object.find("number"), false, problem);
  if (!decimal) return std::nullopt;
  // An absent "style" means "decimal" and an absent "skeleton" the empty skeleton. A "style" that
  // is not a text gives std::nullopt, which equals none of the names below, so the last branch
  // refuses it; a non-text "skeleton" is reported as badSkeleton.
  const std::optional<std::string_view> styleName = textMember(object, "style", "decimal");
  const std::optional<std::string_view> skeleton = textMember(object, "skeleton", "");
  Formatters::NumberStyle style = Formatters::NumberStyle::decimal;
  if (styleName == "integer") {
    style = Formatters::NumberStyle::integer;
  } else if (styleName == "percent") {
    style = Formatters::NumberStyle::percent;
  } else if (styleName == "compact") {
    style = Formatters::NumberStyle::compact;
  } else if (styleName != "decimal") {
    problem = "\"style\" is not \"decimal\", \"integer\", \"percent\" or \"compact\"";
    return std::nullopt;
  }
  if (!skeleton || !plausibleSkeleton(*skeleton)) return failed(HostFormatFault::badSkeleton, problem);
  HostFormatFault fault = HostFormatFault::none;
  std::optional<HostFormattedNumber> out =
      context.formatters.number(context.locale, *decimal, style, *skeleton, fault);
  // The fault the formatter set picks the message; a fault left at none gives the generic text.
  if (!out) return failed(fault, problem);
  return out;
}

std::optional<HostFormattedNumber> hostRenderMoneyArgument(const HostDictionary& object,
                                                           HostRenderContext& context,
                                                           std::string& problem) {
  if (!hostHasOnlyMembers(object, {"amount", "currency"})) {
    problem = "a member other than \"amount\", \"currency\"";
    return std::nullopt;
  }
  std::optional<std::string> decimal = hostArgumentDecimal(*object.find("amount"), true, problem);
  if (!decimal) return std::nullopt;
  const HostValue* currency = object.find("currency");
  // A missing or non-text "currency" is refused as unknownCurrency without calling the formatter.
  // A text is not checked here, so whether it names a currency is left to the fault the formatter
  // reports.
  const std::string* code = currency ? currency->asText() : nullptr;
  if (code == nullptr) return failed(HostFormatFault::unknownCurrency, problem);
  HostFormatFault fault = HostFormatFault::none;
  std::optional<HostFormattedNumber> out =
      context.formatters.money(context.locale, *decimal, *code, fault);
  if (!out) return failed(fault, problem);
  return out;
}

std::optional<HostFormattedNumber> hostRenderMeasureArgument(const HostDictionary& object,
                                                             HostRenderContext& context,
                                                             std::string& problem) {
  if (!hostHasOnlyMembers(object, {"measure", "unit", "width", "skeleton"})) {
    problem = "a member other than \"measure\", \"unit\", \"width\", \"skeleton\"";
    return std::nullopt;
  }
  std::optional<std::string> decimal = hostArgumentDecimal(*object.find("measure"), false, problem);
  if (!decimal) return std::nullopt;
  const HostValue* unitValue = object.find("unit");
  const std::string* unit = unitValue ? unitValue->asText() : nullptr;
  // Unit identifiers are short lowercase ASCII words joined by '-'.
  if (unit == nullptr || unit->empty() || unit->size() > 64 ||
      unit->find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos) {
    // For example "length-meter" passes this check and "Meter" fails on its capital; either way
    // ICU never sees a refused unit.
    return failed(HostFormatFault::unknownUnit, problem);
  }
  // An absent "width" means short. A non-text "width" gives std::nullopt and is refused by the
  // last branch, as "style" is in hostRenderNumberArgument.
  const std::optional<std::string_view> widthName = textMember(object, "width", "short");
  Formatters::UnitWidth width = Formatters::UnitWidth::shortWidth;
  if (widthName == "long") {
    width = Formatters::UnitWidth::longWidth;
  } else if (widthName == "narrow") {
    width = Formatters::UnitWidth::narrowWidth;
  } else if (widthName != "short") {
    problem = "\"width\" is not \"short\", \"long\" or \"narrow\"";
    return std::nullopt;
  }
  // The skeleton is checked only after the unit and width, so a bad unit is reported ahead of a
  // bad skeleton.
  const std::optional<std::string_view> skeleton = textMember(object, "skeleton", "");
  if (!skeleton || !plausibleSkeleton(*skeleton)) return failed(HostFormatFault::badSkeleton, problem);
  HostFormatFault fault = HostFormatFault::none;
  std::optional<HostFormattedNumber> out =
      context.formatters.measure(context.locale, *decimal, *unit, width, *skeleton, fault);
  if (!out) return failed(fault, problem);
  return out;
}
