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
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s KIND N\n", argv[0]);
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::size_t n = std::strtoull(argv[2], nullptr, 10);
  std::string out;
  if (kind == "one-tag" || kind == "distinct-tags") {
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
