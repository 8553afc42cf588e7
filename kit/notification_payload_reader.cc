#include "kit/internal/notification_payload_reader.h"

#include "kit/notification_extension_log.h"

using Log = ZVKNotificationExtensionLog;

std::optional<ZVKNotificationPayloadLocalizationInfo>
ZVKNotificationPayloadReader::payloadLocalizationInfo(const HostNotificationContent& content,
                                                      const std::string& requestIdentifier) {
  std::string formatStringKey;
  {
    const HostDictionary info = content.payloadInfo();
    const HostValue* value = info.find(ZVKUserNotificationFormatStringKey);
    if (value == nullptr || !value->isText()) {
      Log::log(HostLogLevel::error, "Notification %s missing %s in user info: %s",
               [&](HostLogArguments& a) {
                 a.addText(requestIdentifier.c_str())
                     .addText(ZVKUserNotificationFormatStringKey)
                     .addText(Log::instrumentedDescription(info));
               });
      return std::nullopt;
    }
    formatStringKey = *value->asText();
  }

  std::optional<HostList> formatStringArgs;
  {
    const HostDictionary info = content.payloadInfo();
    const HostValue* value = info.find(ZVKUserNotificationFormatStringArgsKey);
    if (value != nullptr && value->isList()) formatStringArgs = *value->asList();
  }

  std::optional<std::vector<std::string>> fallbackKeys;
  {
    const HostDictionary info = content.payloadInfo();
    const HostValue* value = info.find(ZVKUserNotificationFallbackFormatStringKeysKey);
    if (value != nullptr && value->isTextList()) {
      const HostList& list = *value->asList();
      fallbackKeys.emplace();
      fallbackKeys->reserve(list.size());
      for (const HostValue& key : list) fallbackKeys->push_back(*key.asText());
    }
  }

  std::optional<std::vector<HostList>> fallbackArgs =
      fallbackFormatStringArgs(content.payloadInfo(), requestIdentifier);

  return ZVKNotificationPayloadLocalizationInfo(std::move(formatStringKey),
                                                std::move(formatStringArgs),
                                                std::move(fallbackKeys), std::move(fallbackArgs));
}

std::optional<std::vector<HostList>> ZVKNotificationPayloadReader::fallbackFormatStringArgs(
    const HostDictionary& in, const std::string& requestIdentifier) {
  const HostValue* value = in.find(ZVKUserNotificationFallbackFormatStringArgsKey);
  const HostList* lists = value != nullptr ? value->asList() : nullptr;
  if (lists == nullptr || lists->empty()) {
    Log::log(HostLogLevel::info,
             "Notification %s missing fallback format string arguments in user info: %s",
             [&](HostLogArguments& a) {
               a.addText(requestIdentifier.c_str()).addText(Log::instrumentedDescription(in));
             });
    return std::nullopt;
  }

  std::vector<HostList> result;
  result.reserve(lists->size());
  for (const HostValue& element : *lists) {
    const HostList* list = element.asList();
    if (list == nullptr) {
      Log::log(HostLogLevel::error,
               "Notification %s found non-array type instead of arguments array: %s",
               [&](HostLogArguments& a) {
                 a.addText(requestIdentifier.c_str())
                     .addText(Log::instrumentedDescription(element));
               });
      return std::nullopt;
    }
    result.push_back(*list);
  }
  return result;
}
