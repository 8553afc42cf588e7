#include "host/deferred_notification_string.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

#include "host/format_directives.h"
#include "host/resource_bundle.h"

namespace {

// `installed` says whether `observer` is set, so that the common case (no
// observer) takes neither the lock nor a copy of the observer.
struct ObserverState {
  std::mutex mutex;
  HostDeferredStringObserver observer;
  std::atomic<bool> installed{false};
};

ObserverState& observerState() {
  static auto* state = new ObserverState;  // never destroyed
  return *state;
}

void appendArgument(const std::optional<HostList>& arguments, std::size_t index,
                    std::optional<HostTextDirection> isolateIn, std::string& out) {
  if (!arguments || index >= arguments->size()) return;
  const HostValue& value = (*arguments)[index];
  if (isolateIn) {
    if (const std::string* text = value.asText()) {
      hostAppendIsolated(*text, *isolateIn, out);
      return;
    }
    // Other kinds render as ASCII, which only a right-to-left text can
    // need to isolate.
    if (*isolateIn == HostTextDirection::rightToLeft) {
      std::string rendered;
      appendArgument(arguments, index, std::nullopt, rendered);
      hostAppendIsolated(rendered, *isolateIn, out);
      return;
    }
  }
  switch (value.kind()) {
    case HostValue::Kind::text:
      out += *value.asText();
      break;
    case HostValue::Kind::boolean:
      out += *value.asBoolean() ? "true" : "false";
      break;
    case HostValue::Kind::number:
      out += value.asNumber()->jsonText();
      break;
    case HostValue::Kind::null:
    case HostValue::Kind::absentText:
    case HostValue::Kind::list:
    case HostValue::Kind::dictionary:
    case HostValue::Kind::other:
      break;
  }
}

}  // namespace

std::string hostExpandNotificationFormat(std::string_view format,
                                         const std::optional<HostList>& arguments,
                                         std::optional<HostTextDirection> isolateIn) {
  std::string out;
  out.reserve(format.size());
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    switch (piece.kind) {
      case HostFormatPiece::Kind::text:
      case HostFormatPiece::Kind::percent:
      case HostFormatPiece::Kind::lonePercent:
        out.append(piece.text);
        break;
      case HostFormatPiece::Kind::argument:
        appendArgument(arguments, piece.index, isolateIn, out);
        break;
      case HostFormatPiece::Kind::dropped:
        break;
    }
  }
  return out;
}

std::string hostExpandPreparedFormat(std::string_view format,
                                     std::span<const HostFormatStep> steps,
                                     const std::optional<HostList>& arguments,
                                     std::optional<HostTextDirection> isolateIn) {
  std::string out;
  out.reserve(format.size());
  for (const HostFormatStep& step : steps) {
    switch (step.kind) {
      case HostFormatPiece::Kind::text:
      case HostFormatPiece::Kind::percent:
      case HostFormatPiece::Kind::lonePercent:
        out.append(format.substr(step.offset, step.length));
        break;
      case HostFormatPiece::Kind::argument:
        appendArgument(arguments, step.index, isolateIn, out);
        break;
      case HostFormatPiece::Kind::dropped:
        break;
    }
  }
  return out;
}

std::string deferredNotificationString(std::string_view key,
                                       const std::optional<HostList>& arguments) {
  ObserverState& state = observerState();
  if (state.installed.load(std::memory_order_acquire)) {
    HostDeferredStringObserver observer;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      observer = state.observer;
    }
    if (observer) observer(key, arguments);
  }

  const std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::extensionBundle();
  if (bundle) {
    if (std::optional<std::string> body = bundle->renderFormat(key, arguments)) {
      return std::move(*body);
    }
  }
  return hostExpandNotificationFormat(key, arguments);
}

HostDeferredStringObserver hostExchangeDeferredStringObserverForTesting(
    HostDeferredStringObserver observer) {
  ObserverState& state = observerState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.installed.store(observer != nullptr, std::memory_order_release);
  state.observer.swap(observer);
  return observer;
}
