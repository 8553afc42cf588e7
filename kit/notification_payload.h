// The notification payload: the user-info keys a sender uses to ask for a
// localized body, and the two records that carry the instructions and the
// result through the kit.
//
// Records are plain values with read-only fields. Only the kit creates them.
// In every optional list field an absent list and an empty list differ.
#ifndef KIT_NOTIFICATION_PAYLOAD_H_
#define KIT_NOTIFICATION_PAYLOAD_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base/host_value.h"
#include "kit/notification_contract.h"

class HostNotificationContent;
struct ZVKNotificationLocalizationSteps;
struct ZVKNotificationPayloadReader;

// The localization instructions of one notification.
class ZVKNotificationPayloadLocalizationInfo {
 public:
  // Key of the body's format in the string table; may be empty.
  const std::string& formatStringKey() const { return formatStringKey_; }
  // Arguments of that format, in order.
  const std::optional<HostList>& formatStringArgs() const { return formatStringArgs_; }
  // Fallback keys in order of preference.
  const std::optional<std::vector<std::string>>& fallbackFormatStringKeys() const {
    return fallbackFormatStringKeys_;
  }
  // Argument lists of the fallback keys, by position; never present and empty.
  const std::optional<std::vector<HostList>>& fallbackFormatStringArgs() const {
    return fallbackFormatStringArgs_;
  }

 private:
  friend struct ZVKNotificationPayloadReader;
  friend struct ZVKNotificationLocalizationSteps;  // moves the key into the result
  ZVKNotificationPayloadLocalizationInfo(std::string formatStringKey,
                                         std::optional<HostList> formatStringArgs,
                                         std::optional<std::vector<std::string>> fallbackKeys,
                                         std::optional<std::vector<HostList>> fallbackArgs)
      : formatStringKey_(std::move(formatStringKey)),
        formatStringArgs_(std::move(formatStringArgs)),
        fallbackFormatStringKeys_(std::move(fallbackKeys)),
        fallbackFormatStringArgs_(std::move(fallbackArgs)) {}

  std::string formatStringKey_;
  std::optional<HostList> formatStringArgs_;
  std::optional<std::vector<std::string>> fallbackFormatStringKeys_;
  std::optional<std::vector<HostList>> fallbackFormatStringArgs_;
};

// The result of localizing one notification.
class ZVKNotificationLocalizedStringInfo {
 public:
  // The body text built from the key and arguments below.
  const std::string& localizedString() const& { return localizedString_; }
  // The same text, moved out of a record that is no longer needed.
  std::string localizedString() && { return std::move(localizedString_); }
  // The key that produced it: the payload's own or the chosen fallback key.
  const std::string& formatStringKey() const { return formatStringKey_; }
  // The arguments used, numbers already rendered as text; absent when the
  // key came without an argument list.
  const std::optional<HostList>& formatStringArgs() const { return formatStringArgs_; }

 private:
  friend struct ZVKNotificationLocalizationSteps;
  ZVKNotificationLocalizedStringInfo(std::string localizedString, std::string formatStringKey,
                                     std::optional<HostList> formatStringArgs)
      : localizedString_(std::move(localizedString)),
        formatStringKey_(std::move(formatStringKey)),
        formatStringArgs_(std::move(formatStringArgs)) {}

  std::string localizedString_;
  std::string formatStringKey_;
  std::optional<HostList> formatStringArgs_;
};

#endif  // KIT_NOTIFICATION_PAYLOAD_H_
