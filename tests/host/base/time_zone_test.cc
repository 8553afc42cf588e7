/*
 * Checks the host time-zone layer against the system's zone database: which names fromName
 * accepts, the UTC offset a zone gives at an instant, and how hostParseInstant turns ISO-style
 * text into milliseconds since the epoch or rejects it. The offset test chains the two, parsing an
 * instant and handing its seconds to the named zone.
 */
#include "host/base/time_zone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TimeZoneTest, NamesOfTheSystemsDatabase) {
  // A name must match a database entry exactly: a bare area, relative or absolute paths, a doubled
  // slash, the localtime alias and a trailing space are all refused.
  const struct {
    const char* name;
    bool known;
  } kCases[] = {
      {"America/Mexico_City", true}, {"UTC", true},          {"Etc/GMT+3", true},
      {"Europe/Berlin", true},       {"Mars/Olympus", false}, {"", false},
      {"America", false},            {"../zoneinfo/UTC", false}, {"America//Lima", false},
      {"/usr/share/zoneinfo/UTC", false}, {"localtime", false}, {"America/Lima ", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<HostTimeZone> zone = HostTimeZone::fromName(c.name);
    EXPECT_EQ(zone.has_value(), c.known);
    if (zone) {
      EXPECT_EQ(zone->name(), c.name);
    }
  }
  EXPECT_FALSE(HostTimeZone::fromName(std::string(HostTimeZone::kMaxNameBytes + 1, 'A')));
}

// Offsets come from the zone files at the instant: current rules, summer
// time included.
TEST(TimeZoneTest, OffsetAtAnInstant) {
  const struct {
    const char* zone;
    const char* instant;
    int offset;
  } kCases[] = {
      {"America/Mexico_City", "2023-07-17T15:00:00Z", -6 * 3600},  // no summer time since 2022
      {"America/Mexico_City", "2021-07-17T15:00:00Z", -5 * 3600},
      {"Europe/Berlin", "2026-01-15T12:00:00Z", 3600},
      {"Europe/Berlin", "2026-07-15T12:00:00Z", 7200},
      {"Asia/Kolkata", "2026-07-15T12:00:00Z", 19800},
      {"UTC", "2026-07-15T12:00:00Z", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.instant);
    const std::optional<std::int64_t> millis = hostParseInstant(c.instant);
    ASSERT_TRUE(millis);
    // fromName is dereferenced unchecked, so every listed zone must be known; offsetAt takes whole
    // seconds and returns seconds east of UTC, as 19800 is five and a half hours.
    EXPECT_EQ(HostTimeZone::fromName(c.zone)->offsetAt(*millis / 1000), c.offset);
  }
}

TEST(TimeZoneTest, ParseInstant) {
  const struct {
    const char* text;
    std::optional<std::int64_t> millis;
  } kCases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-17T14:30:00Z", 1797517800000},
      {"2026-12-17T11:30:00-03:00", 1797517800000},
      {"2026-12-17T14:30:00.250Z", 1797517800250},
      {"1969-12-31T23:59:59.5Z", -500},
      {"2026-12-17T14:30:00", std::nullopt},
      {"2026-12-17 14:30:00Z", std::nullopt},
      {"2026-12-17", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"0000-01-01T00:00:00Z", std::nullopt},
      {"12026-01-01T00:00:00Z", std::nullopt},
      {"2026-12-17T14:30:00+25:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // A numeric offset is folded into UTC: 11:30 at -03:00 is 14:30Z, so both texts give the same
    // milliseconds; text with neither Z nor an offset is refused.
    EXPECT_EQ(hostParseInstant(c.text), c.millis);
  }
}

}  // namespace
