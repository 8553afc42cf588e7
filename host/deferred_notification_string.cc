#include "host/deferred_notification_string.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>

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

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isConversion(char c) { return isAsciiLetter(c) || c == '@'; }
bool isLengthModifier(char c) {
  return c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'z' || c == 'j' || c == 't';
}

void appendArgument(const std::optional<HostList>& arguments, std::size_t index,
                    std::string& out) {
  if (!arguments || index >= arguments->size()) return;
  const HostValue& value = (*arguments)[index];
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
                                         const std::optional<HostList>& arguments) {
  const std::size_t count = arguments ? arguments->size() : 0;
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;  // the argument %s and %@ take
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    std::size_t p = percent + 1;
    if (p < format.size() && format[p] == '%') {
      out += '%';
      i = p + 1;
      continue;
    }
    // An optional position "N$". Digits past the argument count only need to
    // stay out of range, so the value saturates instead of overflowing.
    bool positional = false;
    std::size_t position = 0;
    std::size_t q = p;
    while (q < format.size() && isDigit(format[q])) {
      if (position <= count) position = position * 10 + static_cast<std::size_t>(format[q] - '0');
      ++q;
    }
    if (q > p && q < format.size() && format[q] == '$') {
      positional = true;
      p = q + 1;
    }
    if (p >= format.size() || !isConversion(format[p])) {
      out += '%';  // not a directive: the rest is ordinary text
      i = percent + 1;
      continue;
    }
    // A directive. Length modifiers ("%ld", "%lld") belong to it when a
    // conversion follows them.
    std::size_t conversion = p;
    while (conversion < format.size() && isLengthModifier(format[conversion])) ++conversion;
    if (conversion == format.size() || !isConversion(format[conversion])) conversion = p;
    // Every directive takes its argument, so the ones after a dropped %d
    // still line up, but only a bare %s or %@ shows it.
    const std::size_t index = positional ? position - 1 : next++;
    const char letter = format[conversion];
    if (conversion == p && (letter == 's' || letter == '@') && (!positional || position > 0)) {
      appendArgument(arguments, index, out);
    }
    i = conversion + 1;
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
  std::optional<std::string_view> format;
  if (bundle) format = bundle->formatText(key);
  // `bundle` keeps the format text alive while it is expanded.
  return hostExpandNotificationFormat(format ? *format : key, arguments);
}

HostDeferredStringObserver hostExchangeDeferredStringObserverForTesting(
    HostDeferredStringObserver observer) {
  ObserverState& state = observerState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.installed.store(observer != nullptr, std::memory_order_release);
  state.observer.swap(observer);
  return observer;
}
