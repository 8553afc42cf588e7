/*
 * Checks hostScanFormat, which reads a format text and reports the highest argument position its
 * directives ask for. It also reports whether a directive other than %s or %@ appears (such as %d,
 * %x, %n or position 0), whether numbered and unnumbered directives are mixed, and whether a
 * percent sign stands alone. The second test checks fits, which compares that summary with a given
 * argument count.
 */
#include "host/format_directives.h"

#include <gtest/gtest.h>

namespace {

TEST(ScanFormatTest, WhatATextAsksOfItsArguments) {
  const struct {
    const char* format;
    std::size_t highest;
    bool drops, mixes, lone;
  } kCases[] = {
      {"no placeholders", 0, false, false, false},
      {"%s and %@", 2, false, false, false},
      {"%2$s before %1$s", 2, false, false, false},
      {"%1$s and %1$s", 1, false, false, false},
      {"%3$s only", 3, false, false, false},
      {"%s then %3$s", 3, false, true, false},
      {"%d items", 1, true, false, false},
      {"%s has %ld and %n", 3, true, false, false},
      {"%2$x", 2, true, false, false},
      {"[%0$s]", 0, true, false, false},
      {"100%% sure", 0, false, false, false},
      {"50% off", 0, false, false, true},
      {"%5s wide", 0, false, false, true},
      {"ends in %", 0, false, false, true},
      {"%99999999999999999999$s", static_cast<std::size_t>(-1) / 10, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    const HostFormatSummary s = hostScanFormat(c.format);
    // The overlong position is expected to saturate rather than wrap. The table marks it with
    // SIZE_MAX / 10, and only a lower bound is checked.
    if (c.highest == static_cast<std::size_t>(-1) / 10) {
      EXPECT_GT(s.highestPosition, 1000000u);  // saturated, far past any list
    } else {
      EXPECT_EQ(s.highestPosition, c.highest);
    }
    EXPECT_EQ(s.dropsArgument, c.drops);
    EXPECT_EQ(s.mixesPositions, c.mixes);
    EXPECT_EQ(s.lonePercent, c.lone);
  }
}

// In these cases fits(count) holds when highestPosition is at most count and no directive sets
// dropsArgument. "%1$s and %3$s" needs 3 but gets 2, and "%d" fails even with one argument.
TEST(ScanFormatTest, FitsWhenEveryDirectiveShowsAGivenArgument) {
  const struct {
    const char* format;
    std::size_t count;
    bool fits;
  } kCases[] = {
      {"%1$s and %2$s", 2, true},
      {"%1$s and %2$s", 3, true},  // fewer than given is fine
      {"%1$s and %3$s", 2, false},
      {"%s %s %s", 2, false},
      {"%d", 1, false},
      {"plain", 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(hostScanFormat(c.format).fits(c.count), c.fits);
  }
}

}  // namespace
