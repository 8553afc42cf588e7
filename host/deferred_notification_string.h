// The body text the host builds from a format key and its arguments.
//
// The format text comes from the extension bundle's string tables in the
// user's language (HostResourceBundle::formatText; a key no table holds
// gives the key itself as the format). Placeholders:
//   %s, %@        the next argument
//   %N$s, %N$@    the N-th argument, counted from 1
//   %%            a percent sign
// Arguments render as: a text as it is; null and the absent text as the
// empty text; a boolean as "true" or "false"; a number as its JSON text;
// lists, dictionaries and other kinds as the empty text (no payload
// structure ever reaches the user). A missing argument or a position out of
// range renders as the empty text. A directive with another conversion
// letter (%d, %n, %x, ...) is dropped whole; a '%' followed by anything
// else, or at the end, stays a literal '%'. Nothing is read out of bounds
// and no placeholder reaches the user.
//
// A body is at most the bundle's body limit long (HostBundleLimits): the
// expansion stops once past it, and the text is cut at the last boundary
// between user-perceived characters within the limit (between code points
// when one character is longer than the limit); the bundle reports the
// key once.
#ifndef HOST_DEFERRED_NOTIFICATION_STRING_H_
#define HOST_DEFERRED_NOTIFICATION_STRING_H_

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_value.h"

std::string deferredNotificationString(std::string_view key,
                                       const std::optional<HostList>& arguments);

// Fills the placeholders of `format` as described above, into at most
// `maxBytes` bytes; `cut`, when given, is set to whether the text was cut.
[[nodiscard]] std::string hostExpandNotificationFormat(
    std::string_view format, const std::optional<HostList>& arguments,
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max(), bool* cut = nullptr);

// Test seam: called with every deferredNotificationString call before it is
// resolved (the list is std::nullopt when the caller passed none). Installing
// one returns the observer it replaces (nullptr when there was none), so a
// test can put it back; pass nullptr to remove.
using HostDeferredStringObserver =
    std::function<void(std::string_view key, const std::optional<HostList>& arguments)>;
[[nodiscard]] HostDeferredStringObserver hostExchangeDeferredStringObserverForTesting(
    HostDeferredStringObserver observer);

#endif  // HOST_DEFERRED_NOTIFICATION_STRING_H_
