/*
 * Builds an ICU zone fixed at the given offset, named by that offset in ICU's custom form so that
 * a pattern showing the zone shows the offset.
 */
#include "host/base/fixed_offset_zone.h"

#include <cstdio>
#include <cstdlib>

#include <unicode/simpletz.h>
#include <unicode/unistr.h>

std::unique_ptr<icu::TimeZone> hostFixedOffsetZone(std::int32_t offsetSeconds) {
  // Widened before taking the magnitude, so that even INT32_MIN has a positive one.
  const std::int64_t magnitude = std::llabs(static_cast<long long>(offsetSeconds));
  const long long hours = magnitude / 3600, minutes = magnitude / 60 % 60, seconds = magnitude % 60;
  const char sign = offsetSeconds < 0 ? '-' : '+';
  char id[32] = "GMT";
  // For -10800, hours 3, minutes 0 and seconds 0 take the second branch and write "GMT-03:00"; an
  // offset of zero keeps "GMT".
  if (seconds != 0) {
    std::snprintf(id, sizeof id, "GMT%c%02lld:%02lld:%02lld", sign, hours, minutes, seconds);
  } else if (magnitude != 0) {
    std::snprintf(id, sizeof id, "GMT%c%02lld:%02lld", sign, hours, minutes);
  }
  return std::make_unique<icu::SimpleTimeZone>(offsetSeconds * 1000,
                                               icu::UnicodeString(id, -1, US_INV));
}
