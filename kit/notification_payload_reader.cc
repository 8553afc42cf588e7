/*
 * Pulls a notification's localization fields out of its payload dictionary into one
 * ZVKNotificationPayloadLocalizationInfo. Only the format string key is required: without a text
 * there, an error is logged and nothing is returned. The format string arguments, the fallback
 * keys and the fallback argument lists are each read on their own. Each is left absent when it is
 * missing or has the wrong shape, and that does not fail the whole read. Each read calls
 * payloadInfo() again rather than sharing one dictionary.
 */
#include "kit/internal/notification_payload_reader.h"

#include "kit/notification_extension_log.h"

using Log = ZVKNotificationExtensionLog;

std::optional<ZVKNotificationPayloadLocalizationInfo>
ZVKNotificationPayloadReader::payloadLocalizationInfo(const HostNotificationContent& content,
                                                      const std::string& requestIdentifier) {
  // The key stays where it is: the record keeps the dictionary it lives in,
  // which is moved into it at the end.
  HostDictionary keyInfo = content.payloadInfo();
  const std::string* formatStringKey = nullptr;
  {
    const HostValue* value = keyInfo.find(ZVKUserNotificationFormatStringKey);
    // A missing key and a non-text value fail alike; the log carries a description of the whole
    // payload so the two can be told apart.
    if (value == nullptr || !value->isText()) {
      Log::log(HostLogLevel::error, "Notification %s missing %s in user info: %s",
               [&](HostLogArguments& a) {
                 a.addText(requestIdentifier.c_str())
                     .addText(ZVKUserNotificationFormatStringKey)
                     .addText(Log::instrumentedDescription(keyInfo));
               });
      return std::nullopt;
    }
    formatStringKey = value->asText();
  }

  std::optional<HostList> formatStringArgs;
  {
    const HostDictionary info = content.payloadInfo();
    const HostValue* value = info.find(ZVKUserNotificationFormatStringArgsKey);
    // A value that is not a list is dropped without a log, and the record is still built.
    if (value != nullptr && value->isList()) formatStringArgs = *value->asList();
  }

  std::optional<ZVKFormatStringKeys> fallbackKeys;
  {
    const HostDictionary info = content.payloadInfo();
    const HostValue* value = info.find(ZVKUserNotificationFallbackFormatStringKeysKey);
    // Only a value that passes isTextList is taken; anything else leaves the fallback keys absent,
    // without a log.
    if (value != nullptr && value->isTextList()) fallbackKeys = ZVKFormatStringKeys(*value->asList());
  }

  // A failure here is logged by the helper and leaves only this part absent; the record is still
  // returned.
  std::optional<ZVKFormatStringArgLists> fallbackArgs =
      fallbackFormatStringArgs(content.payloadInfo(), requestIdentifier);

  return ZVKNotificationPayloadLocalizationInfo(
      ZVKPayloadText(std::move(keyInfo), *formatStringKey), std::move(formatStringArgs),
      std::move(fallbackKeys), std::move(fallbackArgs));
}

std::optional<ZVKFormatStringArgLists> ZVKNotificationPayloadReader::fallbackFormatStringArgs(
    const HostDictionary& in, const std::string& requestIdentifier) {
  const HostValue* value = in.find(ZVKUserNotificationFallbackFormatStringArgsKey);
  const HostList* lists = value != nullptr ? value->asList() : nullptr;
  // An absent key, a value that yields no list, and an empty list all count as no fallback
  // arguments. They are logged at info level, not as an error.
  if (lists == nullptr || lists->empty()) {
    Log::log(HostLogLevel::info,
             "Notification %s missing fallback format string arguments in user info: %s",
             [&](HostLogArguments& a) {
               a.addText(requestIdentifier.c_str()).addText(Log::instrumentedDescription(in));
             });
    return std::nullopt;
  }

  // One element that is not itself a list rejects the whole set; the bad element is not skipped
  // and no partial list is returned.
  for (const HostValue& element : *lists) {
    if (!element.isList()) {
      Log::log(HostLogLevel::error,
               "Notification %s found non-array type instead of arguments array: %s",
               [&](HostLogArguments& a) {
                 a.addText(requestIdentifier.c_str())
                     .addText(Log::instrumentedDescription(element));
               });
      return std::nullopt;
    }
  }
  // Every element is a list: the payload's list is shared as it is.
  return ZVKFormatStringArgLists(*lists);
}
