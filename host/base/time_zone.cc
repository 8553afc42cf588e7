#include "host/base/time_zone.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <cctz/civil_time.h>
#include <cctz/time_zone.h>

#include "host/base/published_value.h"

struct HostTimeZone::Data {
  std::string name;
  cctz::time_zone zone;
};

HostTimeZone::HostTimeZone(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

namespace {

// Where the system's time zone database lives (the zone library reads the
// same folder, or TZDIR).
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";

// Whether `name` can be a zone file's name under the database's folder:
// nothing that climbs out of it or names a file elsewhere.
bool plausibleZoneName(std::string_view name) {
  if (name.empty() || name.size() > HostTimeZone::kMaxNameBytes || name.front() == '/') {
    return false;
  }
  std::size_t segmentStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      if (i == segmentStart || name[segmentStart] == '.') return false;
      segmentStart = i + 1;
      continue;
    }
    const char c = name[i];
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// Read for every request that formats a time, set at start and when a
// request names a zone.
HostPublished<HostTimeZone>& userTimeZoneState() {
  static auto* state = new HostPublished<HostTimeZone>(HostTimeZone::utc());  // never destroyed
  return *state;
}

}  // namespace

std::optional<HostTimeZone> HostTimeZone::fromName(std::string_view name) {
  // Request lines name a few zones over and over, and looking one up asks
  // the file system, so each thread keeps the answers for the names it
  // looked up last (a HostTimeZone is immutable, so sharing one is the
  // same as looking it up again).
  struct Remembered {
    std::string name;
    std::optional<HostTimeZone> zone;
  };
  thread_local std::array<Remembered, 8> remembered;
  thread_local std::size_t next = 0;
  for (const Remembered& each : remembered) {
    if (!each.name.empty() && each.name == name) return each.zone;
  }
  std::optional<HostTimeZone> zone = lookUp(name);
  if (!name.empty()) {
    remembered[next] = Remembered{std::string(name), zone};
    next = (next + 1) % remembered.size();
  }
  return zone;
}

std::optional<HostTimeZone> HostTimeZone::lookUp(std::string_view name) {
  if (!plausibleZoneName(name)) return std::nullopt;
  // "localtime" is a name the zone library takes for the system's zone,
  // which is not a zone a sender can name.
  if (name == "localtime") return std::nullopt;
  // The zone library remembers every name it is asked for, zones or not;
  // asking it only for names of zone files keeps that memory bounded by the
  // database, whatever names requests bring.
  if (name != "UTC") {
    const char* folder = std::getenv("TZDIR");
    std::error_code error;
    const std::filesystem::path file =
        std::filesystem::path(folder != nullptr && *folder != '\0' ? folder : kZoneFolder) /
        std::filesystem::path(name);
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  }
  cctz::time_zone zone;
  if (!cctz::load_time_zone(std::string(name), &zone)) return std::nullopt;
  return HostTimeZone(std::make_shared<const Data>(Data{std::string(name), zone}));
}

HostTimeZone HostTimeZone::utc() {
  static const auto* zone =
      new HostTimeZone(std::make_shared<const Data>(Data{"UTC", cctz::utc_time_zone()}));
  return *zone;
}

HostTimeZone HostTimeZone::systemZone() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    if (std::optional<HostTimeZone> zone = fromName(name)) return *zone;
  }
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error) {
    // ".../zoneinfo/Europe/Berlin" names Europe/Berlin.
    const std::string path = target.string();
    const std::string_view marker = "zoneinfo/";
    if (const std::size_t at = path.rfind(marker); at != std::string::npos) {
      if (std::optional<HostTimeZone> zone = fromName(path.substr(at + marker.size()))) {
        return *zone;
      }
    }
  }
  return utc();
}

HostTimeZone HostTimeZone::userTimeZone() { return userTimeZoneState().get(); }

void HostTimeZone::setUserTimeZone(HostTimeZone zone) {
  userTimeZoneState().set(std::move(zone));
}

const std::string& HostTimeZone::name() const { return data_->name; }

std::int32_t HostTimeZone::offsetAt(std::int64_t unixSeconds) const {
  const cctz::time_point<cctz::seconds> instant{cctz::seconds(unixSeconds)};
  return static_cast<std::int32_t>(data_->zone.lookup(instant).offset);
}

std::optional<std::int64_t> hostParseInstant(std::string_view text) {
  // The longest form: "9999-12-31T23:59:59.123456789+14:00", with room.
  if (text.size() < 17 || text.size() > 40) return std::nullopt;
  // Four-digit years only, so that the date's fields are where ISO 8601
  // puts them and the year stays in range.
  for (std::size_t i = 0; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  if (text[4] != '-') return std::nullopt;
  std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds> instant;
  // %Ez takes "Z" as well as "+hh:mm".
  if (!cctz::parse("%Y-%m-%dT%H:%M:%E*S%Ez", std::string(text), cctz::utc_time_zone(),
                   &instant)) {
    return std::nullopt;
  }
  if (text.substr(0, 4) == "0000") return std::nullopt;
  return instant.time_since_epoch().count();
}
