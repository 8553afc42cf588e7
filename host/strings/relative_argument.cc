/*
 * Renders a relative-time typed argument. It checks that the object has no member but "relative"
 * and reads that number, in any of its three forms, as seconds. It then bounds the value, has
 * hostRelativeUnitOf pick a whole count and unit, and has the context's formatters localize the
 * result. On failure it returns nullopt with a short reason in `problem`.
 */
#include "host/strings/relative_argument.h"

#include <cmath>

#include "host/strings/typed_argument.h"

std::pair<std::int64_t, HostArgumentFormatters::RelativeUnit> hostRelativeUnitOf(double seconds) {
  using Unit = HostArgumentFormatters::RelativeUnit;
  // Seconds in each unit, largest first.
  static constexpr std::pair<double, Unit> kUnits[] = {
      {31556952, Unit::year}, {2629746, Unit::month}, {604800, Unit::week}, {86400, Unit::day},
      {3600, Unit::hour},     {60, Unit::minute},     {1, Unit::second}};
  const double magnitude = std::fabs(seconds);
  for (const auto& [length, unit] : kUnits) {
    // For example, -5400 s has a magnitude of 5400, which is at least 3600, so it gives
    // trunc(-1.5) = -1 hour.
    if (magnitude >= length) {
      return {static_cast<std::int64_t>(std::trunc(seconds / length)), unit};
    }
  }
  // Magnitudes under one second, zero included, land here.
  return {0, Unit::second};
}

std::optional<std::string> hostRenderRelativeArgument(const HostDictionary& object,
                                                      HostRenderContext& context,
                                                      std::string& problem) {
  if (!hostHasOnlyMembers(object, {"relative"})) {
    problem = "a member other than \"relative\"";
    return std::nullopt;
  }
  const HostNumber* number = object.find("relative")->asNumber();
  double seconds = 0;
  if (number != nullptr) {
    switch (number->form()) {
      case HostNumber::Form::integer:
        seconds = static_cast<double>(number->integerValue());
        break;
      case HostNumber::Form::unsignedInteger:
        seconds = static_cast<double>(number->unsignedValue());
        break;
      case HostNumber::Form::floating:
        seconds = number->floatingValue();
        break;
    }
  }
  // A null number means a non-number value. NaN and infinities are refused before the bound is
  // checked.
  if (number == nullptr || !std::isfinite(seconds) || std::fabs(seconds) > kHostMaxRelativeSeconds) {
    problem = "the value is not a number of seconds within 1e12 of zero";
    return std::nullopt;
  }
  const auto [count, unit] = hostRelativeUnitOf(seconds);
  HostFormatFault fault = HostFormatFault::none;
  std::optional<std::string> out = context.formatters.relative(context.locale, count, unit, fault);
  if (!out) problem = "ICU cannot format the value";
  return out;
}
