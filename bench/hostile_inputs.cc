// Writes the request lines of an attack, for the figures scripts/bench.sh
// prints about hostile input (no test asserts times or sizes):
//
//   zvk_hostile_inputs one-tag N         N requests, all in one locale
//   zvk_hostile_inputs distinct-tags N   N requests, each in a locale of its own
//   zvk_hostile_inputs colliding-keys N  one request whose user info has N keys
//                                        of one std::hash value
//   zvk_hostile_inputs random-keys N     the same with random keys of that length
//   zvk_hostile_inputs variants N        one request whose locale has N variants
//   zvk_hostile_inputs small-elements B  one line of about B bytes: a list of zeros
//   zvk_hostile_inputs percent-table B   a string table {"K": "% % ..."} of about B bytes
//   zvk_hostile_inputs plain-table B     a string table {"K": "aaa..."} of about B bytes
//   zvk_hostile_inputs exact-plural N    a string table whose "K" is a plural entry of
//                                        N exact values ("=0" to "=N-1") and `other`
//   zvk_hostile_inputs plain-entry N     a string table whose "K" is that `other` text
//   zvk_hostile_inputs key-requests N    N requests for "K" with a count beyond every
//                                        exact value, in no locale of their own
//   zvk_hostile_inputs rotating N TAG... N requests for a key with a number argument,
//                                        the locale rotating through TAG... (one TAG:
//                                        every request in that locale)
//   zvk_hostile_inputs rotating-negative N TAG...  the same with negative numbers
//   zvk_hostile_inputs numbering-tags LANG...  each LANG with every numbering system
//                                        ICU has (LANG-u-nu-...), one tag a line
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/numsys.h>
#include <unicode/strenum.h>

#include "host/base/json_writer.h"
#include "tests/support/colliding_keys.h"

namespace {

constexpr std::string_view kKey = "NotificationNewMessageFormat";

std::string request(std::string_view identifier, std::string_view locale,
                    std::string_view extraInfo = {}) {
  std::string line = "{\"identifier\":\"";
  line.append(identifier);
  line.append("\",");
  if (!locale.empty()) {
    line.append("\"locale\":\"");
    line.append(locale);
    line.append("\",");
  }
  line.append("\"content\":{\"userInfo\":{");
  line.append(extraInfo);
  line.append("\"ZVKUserNotificationFormatStringKey\":\"");
  line.append(kKey);
  line.append("\",\"ZVKUserNotificationFormatStringArgsKey\":[\"Ana\"]}}}\n");
  return line;
}

std::string keysInfo(const std::vector<std::string>& keys) {
  std::string info;
  for (const std::string& key : keys) {
    hostAppendJsonString(key, info);
    info += ":1,";
  }
  return info;
}

// `count` random keys of `length` letters.
std::vector<std::string> randomKeys(std::size_t count, std::size_t length) {
  std::mt19937_64 random(2024);
  std::vector<std::string> keys(count);
  for (std::string& key : keys) {
    for (std::size_t i = 0; i < length; ++i) key += static_cast<char>('a' + random() % 26);
  }
  return keys;
}

// Every numbering system ICU names, in its order.
std::vector<std::string> numberingSystems() {
  std::vector<std::string> names;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> all(icu::NumberingSystem::getAvailableNames(status));
  while (U_SUCCESS(status)) {
    const char* name = all->next(nullptr, status);
    if (name == nullptr) break;
    names.emplace_back(name);
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s KIND N [TAG...]\n", argv[0]);
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::size_t n = std::strtoull(argv[2], nullptr, 10);
  std::string out;
  if (kind == "numbering-tags") {
    const std::vector<std::string> systems = numberingSystems();
    for (int i = 3; i < argc; ++i) {
      for (const std::string& system : systems) out += std::string(argv[i]) + "-u-nu-" + system + "\n";
    }
  } else if (kind == "percent-table" || kind == "plain-table") {
    const std::string_view step = kind == "percent-table" ? "% " : "aa";
    out = "{\"K\": \"";
    while (out.size() + 4 < n) out += step;
    out += "\"}\n";
  } else if (kind == "exact-plural" || kind == "plain-entry") {
    if (kind == "exact-plural") {
      out = "{\"K\": {\"count\": 1";
      for (std::size_t i = 0; i < n; ++i) out += ", \"=" + std::to_string(i) + "\": \"exactly %1$d\"";
      out += ", \"other\": \"%1$d items\"}}\n";
    } else {
      out = "{\"K\": \"%1$d items\"}\n";
    }
  } else if (kind == "key-requests") {
    for (std::size_t i = 0; i < n; ++i) {
      out += "{\"identifier\":\"r-" + std::to_string(i) +
             "\",\"content\":{\"userInfo\":{\"ZVKUserNotificationFormatStringKey\":\"K\","
             "\"ZVKUserNotificationFormatStringArgsKey\":[" + std::to_string(1000000000 + i % 1000) +
             "]}}}\n";
    }
  } else if (kind == "rotating" || kind == "rotating-negative") {
    if (argc < 4) {
      std::fprintf(stderr, "%s: %s needs at least one tag\n", argv[0], argv[1]);
      return 2;
    }
    const std::string sign = kind == "rotating" ? "" : "-";
    const std::size_t tags = static_cast<std::size_t>(argc - 3);
    for (std::size_t i = 0; i < n; ++i) {
      out += "{\"identifier\":\"r-" + std::to_string(i) + "\",\"locale\":\"" + argv[3 + i % tags] +
             "\",\"content\":{\"userInfo\":{\"ZVKUserNotificationFormatStringKey\":"
             "\"NotificationDeliveryArrivingFormat\",\"ZVKUserNotificationFormatStringArgsKey\":"
             "[\"Pizzeria Roma\"," + sign + std::to_string(1 + i % 120) + "]}}}\n";
      if (out.size() > (1 << 20)) {
        std::cout << out;
        out.clear();
      }
    }
  } else if (kind == "one-tag" || kind == "distinct-tags") {
    for (std::size_t i = 0; i < n; ++i) {
      const std::string tag =
          kind == "one-tag" ? "de-DE" : "de-DE-x-t" + std::to_string(i);
      out += request("r-" + std::to_string(i), tag);
    }
  } else if (kind == "colliding-keys" || kind == "random-keys") {
    const std::vector<std::string> colliding = collidingKeys(n);
    const std::vector<std::string> keys =
        kind == "colliding-keys" ? colliding : randomKeys(n, colliding.front().size());
    out = request("keys", "", keysInfo(keys));
  } else if (kind == "variants") {
    std::string tag = "de";
    for (std::size_t i = 0; i < n; ++i) tag += "-v" + std::to_string(10000 + i % 90000);
    out = request("variants", tag);
  } else if (kind == "small-elements") {
    out = "{\"identifier\":\"wide\",\"content\":{\"userInfo\":{\"ZVKUserNotificationFormatStringKey\":"
          "\"NotificationNewMessageFormat\",\"ZVKUserNotificationFormatStringArgsKey\":[0";
    while (out.size() + 8 < n) out += ",0";
    out += "]}}}\n";
  } else {
    std::fprintf(stderr, "%s: unknown kind %s\n", argv[0], argv[1]);
    return 2;
  }
  std::cout << out;
  return 0;
}
