// An ICU time zone at one fixed offset east of UTC, for showing a wall time
// whose offset the system's zone files gave (ICU's own zone rules are older).
//
// The zone is named by its offset, in ICU's custom form ("GMT-03:00", "GMT"
// at zero, with ":ss" for the odd seconds of old local mean times), so that
// a pattern that shows the zone shows that offset: under a bare "GMT" ICU
// would write "GMT" or "Greenwich Mean Time" at any offset.
#ifndef HOST_BASE_FIXED_OFFSET_ZONE_H_
#define HOST_BASE_FIXED_OFFSET_ZONE_H_

#include <cstdint>
#include <memory>

#include <unicode/timezone.h>

[[nodiscard]] std::unique_ptr<icu::TimeZone> hostFixedOffsetZone(std::int32_t offsetSeconds);

#endif  // HOST_BASE_FIXED_OFFSET_ZONE_H_
