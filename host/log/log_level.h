// The levels of the host's system log and their names.
//
// Levels are ordered: a message is written when its level is at or above
// the process's minimum (see system_log.h). The names are the ones the
// runner's --log-level option takes and each log line shows.
#ifndef HOST_LOG_LOG_LEVEL_H_
#define HOST_LOG_LOG_LEVEL_H_

#include <cstdint>
#include <optional>
#include <string_view>

// `default_` is the level named "default" (a C++ keyword).
enum class HostLogLevel : std::uint8_t { debug, info, default_, error };

// "debug", "info", "default", "error"; "unknown" for a value outside the
// enumeration. The view is of a constant and never dangles.
[[nodiscard]] std::string_view hostLogLevelName(HostLogLevel level);
// The level of that exact name (case-sensitive), or std::nullopt.
[[nodiscard]] std::optional<HostLogLevel> hostLogLevelFromName(std::string_view name);

#endif  // HOST_LOG_LOG_LEVEL_H_
