// Kit-internal: the steps of ZVKNotificationLocalization::localizedStringInfo,
// one function each, so that the kit's sources share them and its tests can
// reach each step alone. Not installed: the kit's public headers hold its
// contract only.
//
// Every step runs on the caller's thread and keeps nothing between calls;
// the bundle and the formatter are only borrowed for the call.
#ifndef KIT_INTERNAL_NOTIFICATION_LOCALIZATION_STEPS_H_
#define KIT_INTERNAL_NOTIFICATION_LOCALIZATION_STEPS_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/host_value.h"
#include "host/base/number_formatter.h"
#include "host/resource_bundle.h"
#include "kit/notification_payload.h"

struct ZVKNotificationLocalizationSteps {
  // The body for the payload's own key when the bundle supports it, else
  // for the first supported fallback key; none when neither is usable.
  // `info` is consumed, so that its key and arguments move into the result.
  [[nodiscard]] static std::optional<ZVKNotificationLocalizedStringInfo> resolveLocalizedStringInfo(
      ZVKNotificationPayloadLocalizationInfo&& info, const std::string& requestIdentifier,
      const std::shared_ptr<HostResourceBundle>& bundle, HostNumberFormatter& numberFormatter);

  // True when the bundle's lookup of `key` gives anything other than the
  // sentinel (compared canonically); a null `bundle` supports no key.
  [[nodiscard]] static bool isSupportedFormatStringKey(
      std::string_view key, const std::shared_ptr<HostResourceBundle>& bundle);

  // Renders the number arguments and asks the host for the body.
  [[nodiscard]] static ZVKNotificationLocalizedStringInfo makeLocalizedStringInfo(
      ZVKPayloadText formatStringKey, std::optional<HostList> formatStringArgs,
      const std::string& requestIdentifier, HostNumberFormatter& numberFormatter);

  // The body for the first supported fallback key, or none (logged).
  [[nodiscard]] static std::optional<ZVKNotificationLocalizedStringInfo>
  fallbackLocalizedStringInfo(const ZVKNotificationPayloadLocalizationInfo& info,
                              const std::string& requestIdentifier,
                              const std::shared_ptr<HostResourceBundle>& bundle,
                              HostNumberFormatter& numberFormatter);

  // The position of the first supported key, or none.
  [[nodiscard]] static std::optional<std::size_t> firstSupportedFormatStringKeyIndex(
      const ZVKFormatStringKeys& keys, const std::shared_ptr<HostResourceBundle>& bundle);

  // The list with each number replaced by the formatter's text (absent
  // when the formatter gave none); a list without numbers is shared as is.
  [[nodiscard]] static HostList localizedNumberArguments(const HostList& arguments,
                                                         const std::string& requestIdentifier,
                                                         HostNumberFormatter& numberFormatter);

  // The list as the host receives it: each absent text (a number the
  // formatter gave no text for) becomes the host's null value.
  [[nodiscard]] static std::optional<HostList> hostArguments(
      const std::optional<HostList>& arguments);

  // `["a", "b\"c"]`: each key quoted, '"' and '\' escaped, ", " between,
  // and a NUL written as `\x00` so that the whole list reaches the log.
  [[nodiscard]] static std::string renderKeyList(const ZVKFormatStringKeys& keys);
};

#endif  // KIT_INTERNAL_NOTIFICATION_LOCALIZATION_STEPS_H_
