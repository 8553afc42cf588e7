// Builds a notification's body text in the user's language from the
// instructions in its payload.
//
// The entry reads the payload, tests the primary format key against the
// bundle's string table (a lookup whose default is a sentinel; the key is
// missing when the sentinel comes back), falls back to the first supported
// fallback key when the primary one is missing, renders number arguments
// with the given formatter and asks the host for the body text. No result
// means no usable key; the reason has been logged.
//
// Nothing is kept between calls; the content, bundle and formatter are only
// borrowed for the call. Runs on the caller's thread.
#ifndef KIT_NOTIFICATION_LOCALIZATION_H_
#define KIT_NOTIFICATION_LOCALIZATION_H_

#include <memory>
#include <optional>
#include <string>

#include "host/base/host_value.h"
#include "host/notification_content.h"
#include "host/base/number_formatter.h"
#include "host/resource_bundle.h"
#include "kit/notification_contract.h"
#include "kit/notification_payload.h"

class ZVKNotificationLocalization {
 public:
  ZVKNotificationLocalization() = delete;

  // The body text and what built it, or none when no usable key was found.
  // `requestIdentifier` only labels log messages. A null `bundle` knows no
  // key.
  [[nodiscard]] static std::optional<ZVKNotificationLocalizedStringInfo> localizedStringInfo(
      const HostNotificationContent& content, const std::string& requestIdentifier,
      const std::shared_ptr<HostResourceBundle>& bundle, HostNumberFormatter& numberFormatter);
};

#endif  // KIT_NOTIFICATION_LOCALIZATION_H_
