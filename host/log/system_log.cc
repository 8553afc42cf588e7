#include "host/log/system_log.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/log/log_render.h"
#include "host/log/stderr_log_sink.h"

constinit std::atomic<std::uint8_t> host_log::minimumLevel{
    static_cast<std::uint8_t>(HostLogLevel::default_)};

namespace {

// The installed sink: owned by `owner`, read by `write` through
// `currentSink` without touching the reference count, and with no guard of
// a function's static to pass: null until the first install, which means
// the stderr sink. The sink is installed before requests are served and
// kept while they are, so a plain pointer read is enough; `mutex` orders
// installs. Never destroyed, so that logging from static destructors stays
// safe.
constinit std::atomic<HostLogSink*> currentSink{nullptr};

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<HostLogSink> owner = hostStderrLogSink();
};

SinkSlot& sinkSlot() {
  static auto* slot = new SinkSlot;
  return *slot;
}

// Room for a message's decoded arguments, left unset: the decoder
// constructs each argument it decodes, and a line needs no more.
union DecodedArguments {
  DecodedArguments() {}
  std::array<HostLogArgument, kHostLogMaxArguments> items;
};
static_assert(std::is_trivially_destructible_v<HostLogArgument>);

}  // namespace

std::shared_ptr<HostLogSink> hostInstallLogSink(std::shared_ptr<HostLogSink> sink) {
  if (sink == nullptr) sink = hostStderrLogSink();
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  currentSink.store(sink.get(), std::memory_order_release);
  slot.owner.swap(sink);
  return sink;
}

void hostSetMinimumLogLevel(HostLogLevel level) {
  host_log::minimumLevel.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
}

HostLogLevel hostMinimumLogLevel() {
  return static_cast<HostLogLevel>(host_log::minimumLevel.load(std::memory_order_relaxed));
}

HostSystemLog::HostSystemLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {
  for (std::size_t level = 0; level < headers_.size(); ++level) {
    headers_[level] =
        hostRenderLogHeader(static_cast<HostLogLevel>(level), subsystem_, category_);
  }
}

void HostSystemLog::write(HostLogLevel level, std::string_view format,
                          std::span<const std::uint8_t> arguments) const {
  if (!isEnabled(level)) return;
  DecodedArguments decoded;
  std::size_t count = 0;
  const bool wellFormed = hostDecodeLogArguments(arguments, decoded.items, count);
  const HostLogRecord record{level,
                             subsystem_,
                             category_,
                             format,
                             std::span<const HostLogArgument>(decoded.items.data(), count),
                             arguments,
                             !wellFormed,
                             static_cast<std::size_t>(level) < headers_.size()
                                 ? std::string_view(headers_[static_cast<std::size_t>(level)])
                                 : std::string_view(),
                             /*constantFormat=*/true};
  HostLogSink* sink = currentSink.load(std::memory_order_acquire);
  if (sink == nullptr) sink = hostStderrLogSink().get();
  sink->receive(record);
}
