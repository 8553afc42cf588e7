// Dates and times as typed arguments (see host/strings/typed_argument.h):
//
//   {"date": "2026-12-17T14:30:00Z"}      default skeleton yMMMd  (Dec 17, 2026)
//   {"time": "2026-12-17T14:30:00Z"}      default skeleton jmm    (2:30 PM)
//   {"datetime": "2026-12-17T14:30:00Z"}  default skeleton yMMMdjmm
//   any of them with "skeleton": "EEEE"   an ICU date skeleton
//
// The value is an ISO 8601 date and time with an offset or Z
// (hostParseInstant); it shows as the wall time in the user's time zone at
// that instant (the offset from the system's zone database), in the
// locale's best pattern for the skeleton. Gives the text, or std::nullopt
// with `problem` set. Pure functions over the context.
#ifndef HOST_STRINGS_DATE_ARGUMENT_H_
#define HOST_STRINGS_DATE_ARGUMENT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/host_value.h"
#include "host/strings/render_context.h"

// `member` is "date", "time" or "datetime", the object's kind member.
std::optional<std::string> hostRenderDateArgument(const HostDictionary& object,
                                                  std::string_view member,
                                                  HostRenderContext& context,
                                                  std::string& problem);

// The instant, in milliseconds since 1970, of `object` when it is a date,
// time or datetime argument that would render (its members and value as
// hostRenderDateArgument takes them, its skeleton plausible); std::nullopt
// for any other object. For a pattern that formats the instant in a style
// of its own ({0, date, short}); nothing is added to any problem list.
std::optional<std::int64_t> hostDateArgumentInstant(const HostDictionary& object);

#endif  // HOST_STRINGS_DATE_ARGUMENT_H_
