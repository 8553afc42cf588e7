// The body text the host builds from a format key and its arguments.
//
// The body comes from the extension bundle's string tables in the user's
// language (HostResourceBundle::renderFormat: plural forms, direction
// isolation, the next text along the language chain when the chosen one
// does not fit the arguments); a key no table holds gives the key itself as
// the format. Placeholders (host/format_directives.h):
//   %s, %@        the next argument
//   %N$s, %N$@    the N-th argument, counted from 1
//   %%            a percent sign
// Arguments render as: a text as it is; null and the absent text as the
// empty text; a boolean as "true" or "false"; a number as its JSON text; a
// typed argument (host/strings/typed_argument.h) in the user's locale and
// time zone, from a table's text and from a key used as its format alike;
// lists, other dictionaries and other kinds as the empty text (no payload
// structure ever reaches the user). A missing argument or a position out of
// range renders as the empty text. A directive with another conversion
// letter (%d, %n, %x, ...) is dropped whole; a '%' followed by anything
// else, or at the end, stays a literal '%'. Nothing is read out of bounds
// and no placeholder reaches the user. A body is at most the bundle's body
// limit long (HostBundleLimits::maxBodyBytes), cut at a character boundary.
#ifndef HOST_DEFERRED_NOTIFICATION_STRING_H_
#define HOST_DEFERRED_NOTIFICATION_STRING_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/base/host_value.h"

std::string deferredNotificationString(std::string_view key,
                                       const std::optional<HostList>& arguments);

// Watching the calls: an observer is called with every
// deferredNotificationString call before it is resolved, on the caller's
// thread, with the key and the argument list exactly as the kit handed them
// (the list is std::nullopt when the caller passed none). This is how a
// tool learns which key and arguments a body was built from without reading
// the log. One observer at a time, process-wide: installing one returns the
// observer it replaces (nullptr when there was none) so that the caller can
// put it back; pass nullptr to remove. The observer must not call
// deferredNotificationString or install an observer itself.
using HostDeferredStringObserver =
    std::function<void(std::string_view key, const std::optional<HostList>& arguments)>;
[[nodiscard]] HostDeferredStringObserver hostExchangeDeferredStringObserver(
    HostDeferredStringObserver observer);

// Installs an observer for the life of this object and puts back the one it
// replaced. Scopes nest; end them in reverse order.
class HostScopedDeferredStringObserver {
 public:
  explicit HostScopedDeferredStringObserver(HostDeferredStringObserver observer)
      : previous_(hostExchangeDeferredStringObserver(std::move(observer))) {}
  ~HostScopedDeferredStringObserver() {
    (void)hostExchangeDeferredStringObserver(std::move(previous_));
  }
  HostScopedDeferredStringObserver(const HostScopedDeferredStringObserver&) = delete;
  HostScopedDeferredStringObserver& operator=(const HostScopedDeferredStringObserver&) = delete;

 private:
  HostDeferredStringObserver previous_;
};

#endif  // HOST_DEFERRED_NOTIFICATION_STRING_H_
