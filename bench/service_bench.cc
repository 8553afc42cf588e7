// In-process cost of one request through the principal class's didReceive,
// per request path, next to the floor of that path: the least work that
// gives the same answer (the key lookups the path needs in hash tables
// built up front, the same ICU number formatter for its numbers, and the
// placeholder fill). scripts/bench.sh prints each path as a ratio to its
// floor:
//   path/localized        a supported primary key, three arguments, one a number
//   path/fallback         the primary key and two fallback keys unsupported,
//                         the third fallback key supported
//   path/suppressed       no key supported: the notification is suppressed
//   path/localized_debug  path/localized with debug messages enabled
// Log messages go to a sink that renders each one into a reused string and
// drops it, so their cost is counted but no I/O is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <unicode/numberformatter.h>

#include "host/base/json_reader.h"
#include "host/base/locale.h"
#include "host/log/log_render.h"
#include "host/notification_content.h"
#include "host/notification_request.h"
#include "runner/request_line.h"
#include "host/resource_bundle.h"
#include "host/log/system_log.h"
#include "product/ov_notification_service_extension.h"

namespace {

// Renders every message as the stderr sink would, then drops it.
class RenderingSink final : public HostLogSink {
 public:
  void receive(const HostLogRecord& record) override {
    line_.clear();
    hostRenderLogLine(record, line_);
    benchmark::DoNotOptimize(line_.data());
  }

 private:
  std::string line_;
};

struct Path {
  const char* line;      // the request as the runner reads it
  const char* expected;  // the body of the answer; nullptr: suppressed
};

constexpr Path kLocalized = {
    R"({"identifier": "r-1", "locale": "de-DE", "content": {"title": "Léa", "body": "People liked your post", "categoryIdentifier": "SOCIAL", "userInfo": {"ZVKUserNotificationFormatStringKey": "NotificationPostLikesFormat", "ZVKUserNotificationFormatStringArgsKey": ["Léa", 1250, "Ana"], "ZVKActivityNotificationUniqueIdentifierString": "activity-post-7781"}}})",
    "Léa und 1250 weiteren Personen gefällt dein Beitrag"};

constexpr Path kFallback = {
    R"({"identifier": "r-2", "locale": "de-DE", "content": {"title": "Pizzeria Roma", "body": "Your order is on its way", "categoryIdentifier": "DELIVERY_UPDATE", "userInfo": {"ZVKUserNotificationFormatStringKey": "NotificationDeliveryLiveFormat", "ZVKUserNotificationFormatStringArgsKey": ["Pizzeria Roma", 12], "ZVKUserNotificationFallbackFormatStringKeysKey": ["NotificationDeliveryEtaFormat", "NotificationDeliveryStatusFormat", "NotificationDeliveryArrivingFormat"], "ZVKUserNotificationFallbackFormatStringArgsKey": [["Pizzeria Roma", 12], ["Pizzeria Roma"], ["Pizzeria Roma", 12]], "ZVKActivityNotificationUniqueIdentifierString": "activity-order-5521"}}})",
    "Deine Bestellung von Pizzeria Roma kommt in 12 Minuten an"};

constexpr Path kSuppressed = {
    R"({"identifier": "r-3", "locale": "de-DE", "content": {"title": "Jonas", "body": "You have a new voice message", "threadIdentifier": "chat-jonas", "userInfo": {"ZVKUserNotificationFormatStringKey": "NotificationVoiceNoteFormat", "ZVKUserNotificationFormatStringArgsKey": ["Jonas", 42], "ZVKUserNotificationFallbackFormatStringKeysKey": ["NotificationVoiceMessageFormat", "NotificationAudioFormat"], "ZVKUserNotificationFallbackFormatStringArgsKey": [["Jonas"], ["Jonas"]]}}})",
    nullptr};

// What every benchmark shares: the shipped bundle and the rendering sink,
// installed once for the process.
void installEnvironment() {
  static const bool installed = [] {
    std::string error;
    std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(ZVK_BENCH_BUNDLE, error);
    if (!bundle) {
      std::fprintf(stderr, "cannot open the bundle: %s\n", error.c_str());
      std::exit(1);
    }
    HostResourceBundle::setExtensionBundle(std::move(bundle));
    hostInstallLogSink(std::make_shared<RenderingSink>());
    return true;
  }();
  (void)installed;
}

std::shared_ptr<HostNotificationRequest> makeRequest(const Path& path) {
  RequestLineError error;
  std::optional<RequestLine> line = decodeRequestLine(path.line, 64, error);
  if (!line) {
    std::fprintf(stderr, "bad bench request: %s\n", error.message.c_str());
    std::exit(1);
  }
  if (line->locale) HostLocale::setUserLocale(*line->locale);
  return std::make_shared<HostNotificationRequest>(
      line->identifier, std::make_shared<HostNotificationContent>(std::move(line->content)));
}

void runPath(benchmark::State& state, const Path& path, HostLogLevel level) {
  installEnvironment();
  hostSetMinimumLogLevel(level);
  const std::shared_ptr<HostNotificationRequest> request = makeRequest(path);
  const auto service = std::make_shared<OVNotificationServiceExtension>();
  std::shared_ptr<HostNotificationContent> answer;
  const ContentHandler handler = [&answer](std::shared_ptr<HostNotificationContent> content) {
    answer = std::move(content);
  };

  service->didReceive(request, handler);
  const HostContentFields fields = answer ? answer->fields() : HostContentFields{};
  const bool right = path.expected == nullptr ? fields.isEmpty()
                                              : fields.body && *fields.body == path.expected;
  if (!right) {
    state.SkipWithError("the service gave another answer than expected");
    return;
  }
  for (auto _ : state) {
    service->didReceive(request, handler);
    benchmark::DoNotOptimize(answer.get());
  }
  hostSetMinimumLogLevel(HostLogLevel::default_);
}

// ---- Floors -----------------------------------------------------------------

struct TransparentHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using FloorTable = std::unordered_map<std::string, std::string, TransparentHash, std::equal_to<>>;

FloorTable loadTable(std::string_view tag) {
  const std::string file = std::string(ZVK_BENCH_BUNDLE) + "/strings/" + std::string(tag) + ".json";
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  const std::optional<HostValue> value = hostParseJson(text, error);
  FloorTable table;
  if (value && value->asDictionary()) {
    for (const auto& [key, format] : *value->asDictionary()) {
      // A plural entry: its `other` form, the one the bench's count takes.
      const HostValue* text = &format;
      if (const HostDictionary* plural = format.asDictionary()) text = plural->find("other");
      if (text && text->asText()) table.emplace(key, *text->asText());
    }
  }
  return table;
}

// The floor's string tables: the user's (de) and the development language's.
struct FloorTables {
  FloorTable chosen = loadTable("de");
  FloorTable development = loadTable("en");

  const std::string* find(std::string_view key) const {
    if (auto it = chosen.find(key); it != chosen.end()) return &it->second;
    if (auto it = development.find(key); it != development.end()) return &it->second;
    return nullptr;
  }
};

const FloorTables& floorTables() {
  static const auto* tables = new FloorTables;
  return *tables;
}

icu::number::LocalizedNumberFormatter floorFormatter() {
  namespace number = icu::number;
  return number::NumberFormatter::with()
      .precision(number::Precision::integer())
      .roundingMode(UNUM_ROUND_HALFEVEN)
      .grouping(UNUM_GROUPING_OFF)
      .locale(icu::Locale("de", "DE"));
}

std::string formatInteger(const icu::number::LocalizedNumberFormatter& formatter,
                          std::int64_t value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted = formatter.formatInt(value, status);
  std::string out;
  formatted.toTempString(status).toUTF8String(out);
  return out;
}

// The least placeholder fill for the bench's formats: %s, %N$s and %%.
std::string fill(std::string_view format, std::span<const std::string_view> arguments) {
  std::string out;
  out.reserve(format.size() + 32);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    std::size_t p = i + 1;
    if (format[p] == '%') {
      out += '%';
      i = p;
      continue;
    }
    std::size_t index = next++;
    if (format[p] >= '1' && format[p] <= '9' && p + 2 < format.size() && format[p + 1] == '$') {
      index = static_cast<std::size_t>(format[p] - '1');
      p += 2;
    }
    if (index < arguments.size()) out += arguments[index];
    i = p;
  }
  return out;
}

void floorLocalized(benchmark::State& state) {
  const FloorTables& tables = floorTables();
  const icu::number::LocalizedNumberFormatter formatter = floorFormatter();
  for (auto _ : state) {
    const std::string* format = tables.find("NotificationPostLikesFormat");
    const std::string number = formatInteger(formatter, 1250);
    const std::string_view arguments[] = {"Léa", number, "Ana"};
    std::string body = fill(*format, arguments);
    benchmark::DoNotOptimize(body.data());
  }
}

void floorFallback(benchmark::State& state) {
  const FloorTables& tables = floorTables();
  const icu::number::LocalizedNumberFormatter formatter = floorFormatter();
  for (auto _ : state) {
    const std::string* format = tables.find("NotificationDeliveryLiveFormat");
    if (format == nullptr) format = tables.find("NotificationDeliveryEtaFormat");
    if (format == nullptr) format = tables.find("NotificationDeliveryStatusFormat");
    if (format == nullptr) format = tables.find("NotificationDeliveryArrivingFormat");
    const std::string number = formatInteger(formatter, 12);
    const std::string_view arguments[] = {"Pizzeria Roma", number};
    std::string body = fill(*format, arguments);
    benchmark::DoNotOptimize(body.data());
  }
}

void floorSuppressed(benchmark::State& state) {
  const FloorTables& tables = floorTables();
  for (auto _ : state) {
    bool found = tables.find("NotificationVoiceNoteFormat") != nullptr ||
                 tables.find("NotificationVoiceMessageFormat") != nullptr ||
                 tables.find("NotificationAudioFormat") != nullptr;
    benchmark::DoNotOptimize(found);
  }
}

// The floors give the paths' answers; checked once so a floor cannot drift.
bool floorsAgree() {
  const FloorTables& tables = floorTables();
  const icu::number::LocalizedNumberFormatter formatter = floorFormatter();
  const std::string likes = formatInteger(formatter, 1250);
  const std::string_view a[] = {"Léa", likes, "Ana"};
  const std::string minutes = formatInteger(formatter, 12);
  const std::string_view b[] = {"Pizzeria Roma", minutes};
  return fill(*tables.find("NotificationPostLikesFormat"), a) == kLocalized.expected &&
         fill(*tables.find("NotificationDeliveryArrivingFormat"), b) == kFallback.expected &&
         tables.find("NotificationVoiceNoteFormat") == nullptr;
}

}  // namespace

BENCHMARK_CAPTURE(runPath, localized, kLocalized, HostLogLevel::default_)->Name("path/localized");
BENCHMARK_CAPTURE(runPath, fallback, kFallback, HostLogLevel::default_)->Name("path/fallback");
BENCHMARK_CAPTURE(runPath, suppressed, kSuppressed, HostLogLevel::default_)
    ->Name("path/suppressed");
BENCHMARK_CAPTURE(runPath, localized_debug, kLocalized, HostLogLevel::debug)
    ->Name("path/localized_debug");
BENCHMARK(floorLocalized)->Name("floor/localized");
BENCHMARK(floorFallback)->Name("floor/fallback");
BENCHMARK(floorSuppressed)->Name("floor/suppressed");

int main(int argc, char** argv) {
  if (!floorsAgree()) {
    std::fprintf(stderr, "a floor gives another answer than its path\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
