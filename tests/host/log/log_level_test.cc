/*
 * Checks that hostLogLevelName and hostLogLevelFromName invert each other for all four levels,
 * that default_ is named "default", and that only exact names match, so "Default", "default_" and
 * "error " are refused.
 */
#include "host/log/log_level.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(LogLevelTest, NamesRoundTrip) {
  for (HostLogLevel level : {HostLogLevel::debug, HostLogLevel::info, HostLogLevel::default_,
                             HostLogLevel::error}) {
    EXPECT_EQ(hostLogLevelFromName(hostLogLevelName(level)), level);
  }
  EXPECT_EQ(hostLogLevelName(HostLogLevel::default_), "default");
  for (const char* unknown : {"", "Default", "default_", "warning", "error "}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(hostLogLevelFromName(unknown), std::nullopt);
  }
}

}  // namespace
