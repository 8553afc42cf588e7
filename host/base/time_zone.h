// The user's time zone, with the current rules of the system's time zone
// database (the tzdata files under /usr/share/zoneinfo), and ISO 8601
// instants.
//
// HostTimeZone is a cheap, immutable value. The process has one current user
// time zone, owned by the host like the user's locale (host/base/locale.h):
// the runner sets it from --time-zone, else TZ, else the system's zone, and
// a request line may change it. Set and read it from the thread that serves
// requests.
//
// The rules come from the zone files, not from ICU's own copy, which is as
// old as the ICU release: a formatter asks offsetAt() for the offset at an
// instant and lets ICU format the wall time at that fixed offset.
#ifndef HOST_BASE_TIME_ZONE_H_
#define HOST_BASE_TIME_ZONE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class HostTimeZone {
 public:
  // The zone of an IANA name ("America/Mexico_City", "UTC"); std::nullopt
  // when the name is longer than kMaxNameBytes, is not of the characters
  // zone names use (letters, digits, '/', '_', '-', '+'), starts with '/',
  // has an empty or dot segment, or names no zone file.
  [[nodiscard]] static std::optional<HostTimeZone> fromName(std::string_view name);
  static constexpr std::size_t kMaxNameBytes = 64;

  static HostTimeZone utc();
  // The zone TZ names when it is a zone, else the one /etc/localtime links
  // to, else UTC.
  static HostTimeZone systemZone();

  // The user's current zone (UTC until something sets it).
  static HostTimeZone userTimeZone();
  static void setUserTimeZone(HostTimeZone zone);

  const std::string& name() const;
  // Seconds east of UTC in this zone at `unixSeconds`.
  std::int32_t offsetAt(std::int64_t unixSeconds) const;
  // The same at `unixMillis`, within its second (rounded toward the past).
  std::int32_t offsetAtMillis(std::int64_t unixMillis) const {
    return offsetAt(unixMillis / 1000 - (unixMillis % 1000 < 0 ? 1 : 0));
  }

  friend bool operator==(const HostTimeZone& a, const HostTimeZone& b) {
    return a.name() == b.name();
  }

 private:
  struct Data;
  explicit HostTimeZone(std::shared_ptr<const Data> data);
  // fromName without the per-thread memory of recent names.
  [[nodiscard]] static std::optional<HostTimeZone> lookUp(std::string_view name);
  std::shared_ptr<const Data> data_;
};

// The instant of an ISO 8601 date and time with its offset
// ("2026-12-17T14:30:00Z", "2026-12-17T11:30:00.250-03:00"), in milliseconds
// since 1970-01-01T00:00:00Z; std::nullopt for any other text, a missing
// offset, a field out of range or a year outside 1 to 9999.
[[nodiscard]] std::optional<std::int64_t> hostParseInstant(std::string_view text);

#endif  // HOST_BASE_TIME_ZONE_H_
