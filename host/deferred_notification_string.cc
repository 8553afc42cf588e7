#include "host/deferred_notification_string.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "host/base/argument_formatters.h"
#include "host/base/locale.h"
#include "host/base/time_zone.h"
#include "host/resource_bundle.h"
#include "host/strings/character_boundary.h"
#include "host/strings/printf_text.h"
#include "host/strings/render_context.h"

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

}  // namespace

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

  std::optional<std::string> fromBundle = HostResourceBundle::withExtensionBundle(
      [&](const std::shared_ptr<HostResourceBundle>& bundle) -> std::optional<std::string> {
        if (bundle == nullptr) return std::nullopt;
        if (std::optional<std::string> rendered = bundle->renderFormat(key, arguments)) {
          return rendered;
        }
        // No table holds the key: it is its own format, rendered as a
        // table's text would be.
        return bundle->renderKeyAsFormat(key, arguments);
      });
  if (fromBundle) return std::move(*fromBundle);
  // No bundle at all: nothing to report to and no formatters kept, so
  // typed arguments render through formatters made for this body.
  const HostLocale locale = HostLocale::userLocale();
  HostArgumentFormatters formatters;
  HostRenderContext context(locale, &HostTimeZone::userTimeZone, formatters);
  std::string body = hostExpandNotificationFormat(key, arguments, std::nullopt,
                                                  kHostDefaultMaxBodyBytes, &context);
  (void)hostCutAtCharacterBoundary(body, kHostDefaultMaxBodyBytes);
  return body;
}

HostDeferredStringObserver hostExchangeDeferredStringObserver(
    HostDeferredStringObserver observer) {
  ObserverState& state = observerState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.installed.store(observer != nullptr, std::memory_order_release);
  state.observer.swap(observer);
  return observer;
}
