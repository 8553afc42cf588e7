#include "runner/payload_preview.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "host/deferred_notification_string.h"
#include "host/log/log_render.h"
#include "host/notification_request.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"
#include "host/log/scoped_log_sink.h"
#include "host/log/system_log.h"
#include "runner/bundle_check.h"
#include "runner/command.h"
#include "runner/extension_session.h"

namespace fs = std::filesystem;

namespace {

// The extension's log message that tells that it suppressed the
// notification.
constexpr std::string_view kSuppressingMessage =
    "Unable to localize notification %s. Suppressing notification.";

struct CapturedRecord {
  HostLogLevel level;
  std::string format;
  std::string message;
};

// Keeps every record of one locale's run.
class CaptureSink final : public HostLogSink {
 public:
  void receive(const HostLogRecord& record) override {
    CapturedRecord captured{record.level, std::string(record.format),
                            hostRenderLogMessage(record.format, record.arguments)};
    std::lock_guard lock(mutex_);
    records_.push_back(std::move(captured));
  }

  std::vector<CapturedRecord> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(records_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<CapturedRecord> records_;
};

// The answer slot of one locale's run.
struct Delivery final : RunnerAnswerSlot {
  void extensionThrew(std::string_view) override { threw = true; }

  std::shared_ptr<HostNotificationContent> content;  // set by the claiming delivery
  bool threw = false;  // only set on the thread that runs the calls
};

// The key the extension last asked the host to render a body from, as it
// asked: with its NUL bytes and all.
class DeferredKey {
 public:
  void observe(std::string_view key) {
    std::lock_guard lock(mutex_);
    key_ = std::string(key);
  }
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(key_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> key_;
};

// What the bundle last told of a body it rendered.
class RenderedFrom {
 public:
  void observe(const HostBundleRenderReport& report) {
    Seen seen{std::string(report.key), report.table, std::string(report.tableTag), report.pseudo,
              report.cases};
    std::lock_guard lock(mutex_);
    seen_ = std::move(seen);
  }
  struct Seen {
    std::string key;
    std::string table;
    std::string tableTag;
    std::optional<HostPseudoLocale> pseudo;
    std::vector<HostIcuTakenCase> cases;
  };
  std::optional<Seen> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(seen_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<Seen> seen_;
};

// Whether a body from the table of `tableTag` is untranslated for `locale`:
// the table's language is another.
bool untranslatedFor(const HostLocale& locale, std::string_view tableTag) {
  if (tableTag.empty()) return false;
  const std::optional<HostLocale> table = HostLocale::fromTag(tableTag);
  return table && table->language() != locale.language();
}

// Puts back what a run takes over, on every path out.
class ProcessStateScope {
 public:
  ProcessStateScope()
      : bundle_(HostResourceBundle::extensionBundle()),
        locale_(HostLocale::userLocale()),
        level_(hostMinimumLogLevel()) {}
  ~ProcessStateScope() {
    HostResourceBundle::setExtensionBundle(bundle_);
    HostLocale::setUserLocale(locale_);
    hostSetMinimumLogLevel(level_);
  }
  ProcessStateScope(const ProcessStateScope&) = delete;
  ProcessStateScope& operator=(const ProcessStateScope&) = delete;

 private:
  std::shared_ptr<HostResourceBundle> bundle_;
  HostLocale locale_;
  HostLogLevel level_;
};

std::vector<std::string> fallbackKeysOf(const HostContentFields& content) {
  std::vector<std::string> keys;
  if (!content.userInfo) return keys;
  const HostValue* value = content.userInfo->find(ZVKUserNotificationFallbackFormatStringKeysKey);
  const HostList* list = value ? value->asList() : nullptr;
  if (list == nullptr) return keys;
  for (const HostValue& key : *list) {
    const std::string* text = key.asText();
    keys.push_back(text ? *text : std::string());
  }
  return keys;
}

std::string primaryKeyOf(const HostContentFields& content) {
  if (!content.userInfo) return {};
  const HostValue* value = content.userInfo->find(ZVKUserNotificationFormatStringKey);
  const std::string* text = value ? value->asText() : nullptr;
  return text ? *text : std::string();
}

// Reads the outcome from what was delivered, the key the body was asked
// for and what was logged.
void readOutcome(const std::shared_ptr<HostNotificationContent>& delivered,
                 const std::optional<std::string>& renderedKey,
                 const std::vector<CapturedRecord>& records, const HostContentFields& content,
                 RunnerPreviewOutcome& outcome) {
  if (!delivered || delivered->fields().isEmpty()) {
    outcome.suppressed = true;
    outcome.title = content.title;
    // The first error says why; without one, the message that suppressed it.
    for (const CapturedRecord& record : records) {
      if (record.level == HostLogLevel::error) {
        outcome.reason = record.message;
        break;
      }
      if (record.format == kSuppressingMessage) outcome.reason = record.message;
    }
    if (outcome.reason.empty()) outcome.reason = "the extension delivered no content";
    return;
  }
  outcome.title = delivered->fields().title;
  outcome.body = delivered->fields().body;
  outcome.key = primaryKeyOf(content);
  // The primary key when it was the one rendered; else the first fallback
  // key equal to it, which is the one the extension chose: an earlier equal
  // key would have been chosen before it.
  if (!renderedKey || *renderedKey == outcome.key) return;
  const std::vector<std::string> keys = fallbackKeysOf(content);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == *renderedKey) {
      outcome.key = keys[i];
      outcome.fallback = i + 1;
      return;
    }
  }
}

std::optional<HostLocale> developmentLocaleOf(const HostResourceBundle& bundle) {
  if (auto value = bundle.infoValue(kHostDevelopmentLanguageKey)) {
    if (const std::string* text = value->asText()) return HostLocale::fromTag(*text);
  }
  return std::nullopt;
}

}  // namespace

std::vector<HostLocale> runnerPreviewLocales(const std::vector<fs::path>& bundles) {
  std::vector<HostLocale> locales;
  auto add = [&](const std::optional<HostLocale>& locale) {
    if (locale && std::find(locales.begin(), locales.end(), *locale) == locales.end()) {
      locales.push_back(*locale);
    }
  };
  for (const fs::path& directory : bundles) {
    std::string ignored;
    std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(directory, ignored);
    add(bundle ? developmentLocaleOf(*bundle) : std::nullopt);
    std::vector<std::string> tags;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(directory, ec);
    for (const fs::path& file : runnerTableFiles(directory)) {
      // A table that resolves outside the bundle is not read, nor shown.
      const fs::path relative = fs::weakly_canonical(file, ec).lexically_relative(root);
      if (relative.empty() || *relative.begin() == "..") continue;
      tags.push_back(file.stem().string());
    }
    // By tag, which is not quite by file name ("en" before "en-GB").
    std::sort(tags.begin(), tags.end());
    for (const std::string& tag : tags) add(HostLocale::fromTag(tag));
  }
  if (locales.empty()) locales.push_back(*HostLocale::fromTag(kHostDefaultLanguage));
  return locales;
}

std::optional<RunnerPreviewColumn> runnerPreviewBundle(const fs::path& directory,
                                                       std::string_view identifier,
                                                       const HostContentFields& content,
                                                       const std::vector<HostLocale>& locales,
                                                       double timeLimitSeconds,
                                                       const HostBundleLimits& limits,
                                                       std::string& error) {
  RunnerPreviewColumn column;
  column.bundle = directory;
  // The bundle may outlive this run (an extension may keep it), so its
  // diagnostics hold the slot, not this frame.
  auto current = std::make_shared<RunnerPreviewOutcome*>(nullptr);
  auto diagnostics = [current](const fs::path& file, std::string_view what) {
    if (*current != nullptr) (*current)->notes.push_back(file.string() + ": " + std::string(what));
  };

  ProcessStateScope restore;
  // The outcomes need the default level's messages; a lower minimum stays.
  hostSetMinimumLogLevel(std::min(hostMinimumLogLevel(), HostLogLevel::default_));
  auto sink = std::make_shared<CaptureSink>();
  HostScopedLogSink scopedSink(sink);
  auto renderedKey = std::make_shared<DeferredKey>();
  HostScopedDeferredStringObserver observer(
      [renderedKey](std::string_view key, const std::optional<HostList>&) {
        renderedKey->observe(key);
      });
  std::unique_ptr<RunnerExtensionSession> extension =
      RunnerExtensionSession::start(directory, limits, diagnostics, error);
  if (!extension) return std::nullopt;
  // Preview shows a translator's bundle: nothing of a table that resolves
  // outside it is read. Tables load on first use, after this.
  extension->bundle()->setConfined(true);
  auto renderedFrom = std::make_shared<RenderedFrom>();
  extension->bundle()->setRenderObserver(
      [renderedFrom](const HostBundleRenderReport& report) { renderedFrom->observe(report); });
  column.version = runnerBundleVersion(extension->bundle().get());

  const auto timeLimit = runnerTimeLimit(timeLimitSeconds);
  for (const HostLocale& locale : locales) {
    RunnerPreviewOutcome& outcome = column.outcomes.emplace_back();
    outcome.locale = locale.tag();
    *current = &outcome;
    HostLocale::setUserLocale(locale);
    auto delivery = std::make_shared<Delivery>();
    auto request = std::make_shared<HostNotificationRequest>(
        std::string(identifier), std::make_shared<HostNotificationContent>(content));
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    (void)renderedKey->take();
    (void)renderedFrom->take();
    bool threw = false;
    try {
      extension->run(
          request,
          [delivery](std::shared_ptr<HostNotificationContent> given) {
            if (!delivery->claim()) return;
            delivery->content = std::move(given);
            delivery->complete();
          },
          *delivery, deadline);
    } catch (...) {
      threw = true;
    }
    threw = threw || delivery->threw;
    // Claiming the slot here keeps a later delivery out; when a delivery
    // has claimed it, its content is read once it is complete.
    const bool answered = !delivery->claim();
    if (answered) delivery->waitForCompletion();
    const std::shared_ptr<HostNotificationContent> delivered = delivery->content;
    const std::vector<CapturedRecord> records = sink->take();
    if (threw) {
      outcome.suppressed = true;
      outcome.title = content.title;
      outcome.reason = "the extension threw";
    } else if (!answered) {
      // Serving sends the notification as it arrived.
      outcome.title = content.title;
      outcome.body = content.body;
      outcome.reason = "no answer within the time limit; the notification goes out as it arrived";
    } else {
      const std::optional<std::string> key = renderedKey->take();
      readOutcome(delivered, key, records, content, outcome);
      std::optional<RenderedFrom::Seen> from = renderedFrom->take();
      if (!outcome.suppressed && from && key && from->key == *key) {
        outcome.table = std::move(from->table);
        outcome.tableTag = std::move(from->tableTag);
        outcome.pseudo = from->pseudo;
        outcome.untranslated = !outcome.pseudo && untranslatedFor(locale, outcome.tableTag);
        outcome.cases = std::move(from->cases);
      }
    }
    *current = nullptr;
  }
  return column;
}
