/*
 * Maps log levels to their names and back, finding a level by comparing each enumerator's name in
 * turn.
 */
#include "host/log/log_level.h"

std::string_view hostLogLevelName(HostLogLevel level) {
  switch (level) {
    case HostLogLevel::debug: return "debug";
    case HostLogLevel::info: return "info";
    case HostLogLevel::default_: return "default";
    case HostLogLevel::error: return "error";
  }
  // Reached only for a value outside the enumeration.
  return "unknown";
}

std::optional<HostLogLevel> hostLogLevelFromName(std::string_view name) {
  for (HostLogLevel level : {HostLogLevel::debug, HostLogLevel::info,
                             HostLogLevel::default_, HostLogLevel::error}) {
    // The comparison is exact, so "Debug" gives std::nullopt.
    if (hostLogLevelName(level) == name) return level;
  }
  return std::nullopt;
}
