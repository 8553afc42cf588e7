// A relative time as a typed argument (see host/strings/typed_argument.h):
//
//   {"relative": -3600}   seconds from now, negative in the past: "1 hour ago"
//
// It shows in the largest unit (second, minute, hour, day, week, month,
// year) of which the value holds at least one whole unit, counted in whole
// units toward zero, in ICU's numeric style ("1 day ago", never
// "yesterday"); under one second is "0 seconds". A month is an average
// Gregorian month (2629746 s), a year an average Gregorian year. The value
// must be a JSON number within kHostMaxRelativeSeconds of zero.
#ifndef HOST_STRINGS_RELATIVE_ARGUMENT_H_
#define HOST_STRINGS_RELATIVE_ARGUMENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "host/base/argument_formatters.h"
#include "host/base/host_value.h"
#include "host/strings/render_context.h"

// About 31,700 years either way.
inline constexpr double kHostMaxRelativeSeconds = 1e12;

// The whole count and unit that `seconds` shows in, as described above.
std::pair<std::int64_t, HostArgumentFormatters::RelativeUnit> hostRelativeUnitOf(double seconds);

std::optional<std::string> hostRenderRelativeArgument(const HostDictionary& object,
                                                      HostRenderContext& context,
                                                      std::string& problem);

#endif  // HOST_STRINGS_RELATIVE_ARGUMENT_H_
