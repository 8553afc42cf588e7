// Kit-internal (not installed): turns a notification's user-info dictionary into a
// ZVKNotificationPayloadLocalizationInfo.
//
// Every lookup reads the content's user-info dictionary afresh. The reader
// only reads and type-tests; it logs a missing format key (error), missing
// fallback argument lists (info) and a fallback argument list that is not a
// list (error), always with the payload itself redacted.
#ifndef KIT_INTERNAL_NOTIFICATION_PAYLOAD_READER_H_
#define KIT_INTERNAL_NOTIFICATION_PAYLOAD_READER_H_

#include <optional>
#include <string>
#include <vector>

#include "host/base/host_value.h"
#include "host/notification_content.h"
#include "kit/notification_payload.h"

struct ZVKNotificationPayloadReader {
  // The record, or none when there is no text under the format key.
  [[nodiscard]] static std::optional<ZVKNotificationPayloadLocalizationInfo>
  payloadLocalizationInfo(const HostNotificationContent& content,
                          const std::string& requestIdentifier);

  // The fallback argument lists: none when missing, not a list, empty, or
  // when an element is not a list.
  [[nodiscard]] static std::optional<ZVKFormatStringArgLists> fallbackFormatStringArgs(
      const HostDictionary& in, const std::string& requestIdentifier);
};

#endif  // KIT_INTERNAL_NOTIFICATION_PAYLOAD_READER_H_
