// Writes request lines for the end-to-end benchmark: the same seed gives the
// same lines on every machine.
//
//   zvk_request_generator --strings DIR [--count N] [--seed S]
//
// The format keys come from the string tables in DIR (<tag>.json); each
// format's placeholders decide how many arguments a request carries. The mix,
// per line:
//   ~70%  a primary key the development language knows (some of them missing
//         from the user's table, so they resolve through the development
//         language)
//   ~15%  an unknown primary key with one to three fallback keys, the last
//         of them known
//   ~10%  suppressed: every key unknown, or no format key at all
//   ~5%   a known key with extra or missing arguments
// Arguments are texts (ASCII and not) or, where the format reads as a count
// ("%2$s minutes"), mostly numbers: small integers, a few large, fractional
// or negative ones. Every line names a locale, drawn
// from a set where a few locales carry most of the traffic, and about a
// third carry an activity identifier.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

namespace {

// SplitMix64: a fixed, portable generator (the standard distributions may
// differ between library versions).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

 private:
  std::uint64_t state_;
};

struct Key {
  std::string name;
  // One entry per argument its development-language format consumes: true
  // where the argument is a count.
  std::vector<bool> counts;
};

// A placeholder reads as a count when the words after it say so
// ("%2$s minutes", "%s%% off", "%s-day streak").
bool followedByCount(std::string_view rest) {
  for (std::string_view unit : {" minutes", " others", "-day", "%%"}) {
    if (rest.starts_with(unit)) return true;
  }
  return false;
}

// The arguments a format consumes, by position: %N$s takes the N-th, %s the
// next.
std::vector<bool> argumentCounts(std::string_view format) {
  std::vector<bool> counts;
  std::size_t next = 0;
  for (std::size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char c = format[i + 1];
    std::size_t position;
    std::size_t end;
    if (c == '%') {
      ++i;
      continue;
    } else if (c >= '1' && c <= '9' && i + 3 < format.size() && format[i + 2] == '$') {
      position = static_cast<std::size_t>(c - '1');
      end = i + 4;
    } else if (c == 's' || c == '@') {
      position = next++;
      end = i + 2;
    } else {
      continue;
    }
    if (counts.size() <= position) counts.resize(position + 1, false);
    if (followedByCount(format.substr(end))) counts[position] = true;
  }
  return counts;
}

std::optional<HostDictionary> readTable(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<HostValue> value = hostParseJson(text, error);
  if (!value || !value->asDictionary()) return std::nullopt;
  return *value->asDictionary();
}

const std::vector<std::string> kTexts = {
    "Ana",         "Jonas",     "Léa",       "ليلى",          "Haruto",   "Carla",
    "週末キャンプ", "Pizzeria Roma", "すし海斗", "Atelier photo", "R$ 50,00", "18:30",
    "Müller & Söhne", "Zoë",    "O'Brien",   "\"Quoted\" name", "Back\\slash", "20"};

// Weighted: the first locales carry most of the traffic.
const std::vector<std::string> kLocales = {
    "en-US", "en-US", "en-US", "en-US", "de-DE", "de-DE", "de-DE", "fr-FR", "fr-FR", "pt-BR",
    "pt-BR", "ja-JP", "ja-JP", "ar-EG", "pt-PT", "en-GB", "es-ES", "de-AT"};

const std::vector<std::string> kUnknownKeys = {
    "NotificationVoiceNoteFormat",     "NotificationStoryMentionFormat",
    "NotificationStoryReplyFormat",    "NotificationProfileMentionFormat",
    "NotificationDeliveryLiveFormat",  "NotificationDeliveryEtaFormat",
    "NotificationReactionFormat",      "NotificationCallMissedFormat"};

const std::vector<std::string> kTitles = {"Ana Souza", "Pizzeria Roma", "Your post", "週末キャンプ",
                                          "Pagamento", "Atelier photo", "Léa",       "Jonas"};
const std::vector<std::string> kCategories = {"MESSAGE", "DELIVERY_UPDATE", "PAYMENT",
                                              "EVENT_REMINDER", "PROMOTION", "SOCIAL"};

void appendNumber(Random& random, std::string& out) {
  const std::size_t kind = random.below(100);
  if (kind < 80) {
    out += std::to_string(random.below(2000));
  } else if (kind < 88) {
    out += std::to_string(1'000'000 + random.below(9'000'000'000ull));
  } else if (kind < 96) {
    out += std::to_string(random.below(1000));
    out += '.';
    out += std::to_string(random.below(100));
  } else {
    out += '-';
    out += std::to_string(1 + random.below(500));
  }
}

// A count is mostly a JSON number, now and then a text; other arguments are
// mostly texts, now and then a number (a sender's mistake, or an amount).
void appendArguments(Random& random, const std::vector<bool>& counts, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) out += ", ";
    if (random.chance(counts[i] ? 90 : 5)) {
      appendNumber(random, out);
    } else {
      hostAppendJsonString(random.pick(kTexts), out);
    }
  }
  out += ']';
}

void appendArguments(Random& random, std::size_t count, std::string& out) {
  appendArguments(random, std::vector<bool>(count, false), out);
}

struct Member {
  std::string_view name;
  std::string value;  // JSON
};

void appendLine(Random& random, const std::vector<Key>& keys, std::size_t index,
                std::string& out) {
  std::vector<Member> info;
  const std::size_t shape = random.below(100);
  if (shape < 70) {
    const Key& key = random.pick(keys);
    std::string name;
    hostAppendJsonString(key.name, name);
    std::string arguments;
    appendArguments(random, key.counts, arguments);
    info.push_back({"ZVKUserNotificationFormatStringKey", name});
    info.push_back({"ZVKUserNotificationFormatStringArgsKey", arguments});
  } else if (shape < 85) {
    std::string primary;
    hostAppendJsonString(random.pick(kUnknownKeys), primary);
    std::string primaryArguments;
    appendArguments(random, 1 + random.below(3), primaryArguments);
    const std::size_t fallbacks = 1 + random.below(3);
    std::string names = "[";
    std::string lists = "[";
    for (std::size_t i = 0; i < fallbacks; ++i) {
      if (i > 0) {
        names += ", ";
        lists += ", ";
      }
      const bool last = i + 1 == fallbacks;
      const Key known = random.pick(keys);
      const Key unknown{random.pick(kUnknownKeys), std::vector<bool>(1 + random.below(2), false)};
      const Key& key = last ? known : unknown;
      hostAppendJsonString(key.name, names);
      appendArguments(random, key.counts, lists);
    }
    names += ']';
    lists += ']';
    info.push_back({"ZVKUserNotificationFormatStringKey", primary});
    info.push_back({"ZVKUserNotificationFormatStringArgsKey", primaryArguments});
    info.push_back({"ZVKUserNotificationFallbackFormatStringKeysKey", names});
    // Now and then the argument lists are left out.
    if (!random.chance(10)) info.push_back({"ZVKUserNotificationFallbackFormatStringArgsKey", lists});
  } else if (shape < 95) {
    if (random.chance(50)) {
      std::string arguments;
      appendArguments(random, 1, arguments);
      info.push_back({"ZVKUserNotificationFormatStringArgsKey", arguments});
    } else {
      std::string primary;
      hostAppendJsonString(random.pick(kUnknownKeys), primary);
      std::string names = "[";
      std::string lists = "[";
      const std::size_t fallbacks = random.below(3);
      for (std::size_t i = 0; i < fallbacks; ++i) {
        if (i > 0) {
          names += ", ";
          lists += ", ";
        }
        hostAppendJsonString(random.pick(kUnknownKeys), names);
        appendArguments(random, 1, lists);
      }
      names += ']';
      lists += ']';
      info.push_back({"ZVKUserNotificationFormatStringKey", primary});
      if (fallbacks > 0) {
        info.push_back({"ZVKUserNotificationFallbackFormatStringKeysKey", names});
        info.push_back({"ZVKUserNotificationFallbackFormatStringArgsKey", lists});
      }
    }
  } else {
    const Key& key = random.pick(keys);
    std::string name;
    hostAppendJsonString(key.name, name);
    std::string arguments;
    std::vector<bool> counts = key.counts;
    counts.resize(random.below(counts.size() + 3), false);
    appendArguments(random, counts, arguments);
    info.push_back({"ZVKUserNotificationFormatStringKey", name});
    info.push_back({"ZVKUserNotificationFormatStringArgsKey", arguments});
  }
  if (random.chance(33)) {
    info.push_back({"ZVKActivityNotificationUniqueIdentifierString",
                    "\"activity-" + std::to_string(random.below(100000)) + "\""});
  }

  out += "{\"identifier\": \"r-";
  out += std::to_string(index + 1);
  out += "\", \"locale\": ";
  hostAppendJsonString(random.pick(kLocales), out);
  out += ", \"content\": {\"title\": ";
  hostAppendJsonString(random.pick(kTitles), out);
  out += ", \"body\": \"You have a new notification\"";
  if (random.chance(40)) {
    out += ", \"categoryIdentifier\": ";
    hostAppendJsonString(random.pick(kCategories), out);
  }
  if (random.chance(20)) out += ", \"sound\": \"default\"";
  if (random.chance(15)) out += ", \"badge\": " + std::to_string(1 + random.below(20));
  out += ", \"userInfo\": {";
  for (std::size_t i = 0; i < info.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    out += info[i].name;
    out += "\": ";
    out += info[i].value;
  }
  out += "}}}\n";
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s --strings DIR [--count N] [--seed S]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path strings;
  std::uint64_t count = 1000;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return usage(argv[0]);
    const char* value = argv[++i];
    if (option == "--strings") {
      strings = value;
    } else if (option == "--count") {
      count = std::strtoull(value, nullptr, 10);
    } else if (option == "--seed") {
      seed = std::strtoull(value, nullptr, 10);
    } else {
      return usage(argv[0]);
    }
  }
  if (strings.empty()) return usage(argv[0]);

  // The development language's table names every key and its arguments.
  const std::optional<HostDictionary> development = readTable(strings / "en.json");
  if (!development || development->empty()) {
    std::fprintf(stderr, "%s: no usable en.json in %s\n", argv[0], strings.c_str());
    return 1;
  }
  std::vector<Key> keys;
  for (const auto& [name, format] : *development) {
    // A plural entry's `other` form shows the arguments the key takes.
    const std::string* text = format.asText();
    if (const HostDictionary* plural = format.asDictionary()) {
      const HostValue* other = plural->find("other");
      text = other ? other->asText() : nullptr;
    }
    if (text) keys.push_back({name, argumentCounts(*text)});
  }

  Random random(seed);
  std::string out;
  out.reserve(1 << 20);
  for (std::uint64_t i = 0; i < count; ++i) {
    appendLine(random, keys, i, out);
    if (out.size() >= (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
