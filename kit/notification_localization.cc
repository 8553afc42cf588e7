/*
 * Turns a notification's payload into its localized body. The entry reads the payload record and
 * `resolveLocalizedStringInfo` tests the primary key against the bundle; when that key is
 * unsupported, `fallbackLocalizedStringInfo` walks the fallback keys. Both paths end in
 * `makeLocalizedStringInfo`, which renders number arguments and asks the host for the deferred
 * string. Each fallback failure logs its reason and returns no value. Log arguments are built only
 * inside the log callbacks, and payload lists are shared rather than copied unless an element has
 * to change.
 */
#include "kit/notification_localization.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "host/base/canonical_equivalence.h"
#include "host/deferred_notification_string.h"
#include "kit/notification_extension_log.h"
#include "kit/internal/notification_localization_steps.h"
#include "kit/internal/notification_payload_reader.h"

using Log = ZVKNotificationExtensionLog;

std::optional<ZVKNotificationLocalizedStringInfo> ZVKNotificationLocalization::localizedStringInfo(
    const HostNotificationContent& content, const std::string& requestIdentifier,
    const std::shared_ptr<HostResourceBundle>& bundle, HostNumberFormatter& numberFormatter) {
  std::optional<ZVKNotificationPayloadLocalizationInfo> info =
      ZVKNotificationPayloadReader::payloadLocalizationInfo(content, requestIdentifier);
  // No text under the format key: the reader has already logged this, so no fallback is tried.
  if (!info) return std::nullopt;
  return ZVKNotificationLocalizationSteps::resolveLocalizedStringInfo(std::move(*info),
                                                                      requestIdentifier, bundle,
                                                                      numberFormatter);
}

std::optional<ZVKNotificationLocalizedStringInfo>
ZVKNotificationLocalizationSteps::resolveLocalizedStringInfo(
    ZVKNotificationPayloadLocalizationInfo&& info, const std::string& requestIdentifier,
    const std::shared_ptr<HostResourceBundle>& bundle, HostNumberFormatter& numberFormatter) {
  // On this path the key and arguments are moved out of `info`. The fallback path instead gets
  // `info` by reference, because it still reads the fallback fields.
  if (isSupportedFormatStringKey(info.formatStringKey(), bundle)) {
    return makeLocalizedStringInfo(std::move(info.formatStringKey_),
                                   std::move(info.formatStringArgs_), requestIdentifier,
                                   numberFormatter);
  }
  return fallbackLocalizedStringInfo(info, requestIdentifier, bundle, numberFormatter);
}

bool ZVKNotificationLocalizationSteps::isSupportedFormatStringKey(
    std::string_view key, const std::shared_ptr<HostResourceBundle>& bundle) {
  // With a null bundle every key is unsupported. A payload then reaches the fallback path and
  // fails there: missing fallback keys, a count mismatch, or no supported key.
  if (bundle == nullptr) return false;
  // With the sentinel as the default, a miss returns the sentinel itself. A translation that
  // equals the sentinel, in any canonically equivalent form, also counts as missing.
  const std::string_view translation =
      bundle->lookUpString(key, kZVKUnrecognizedFormatStringKeySentinel);
  return !hostCanonicallyEquivalent(translation, kZVKUnrecognizedFormatStringKeySentinel);
}

ZVKNotificationLocalizedStringInfo ZVKNotificationLocalizationSteps::makeLocalizedStringInfo(
    ZVKPayloadText formatStringKey, std::optional<HostList> formatStringArgs,
    const std::string& requestIdentifier, HostNumberFormatter& numberFormatter) {
  // Absent arguments stay absent. An empty list goes through `localizedNumberArguments` and comes
  // back empty, not absent.
  if (formatStringArgs) {
    formatStringArgs = localizedNumberArguments(*formatStringArgs, requestIdentifier,
                                                numberFormatter);
  }
  const std::string& key = formatStringKey.text();
  Log::log(HostLogLevel::debug, "Resolved notification %s format string key: %s, arguments: %s)",
           [&](HostLogArguments& a) {
             a.addText(requestIdentifier.c_str())
                 .addText(key.c_str())
                 .addText(Log::instrumentedDescription(formatStringArgs));
           });
  // Absent texts become null only in the list handed to the host. The returned record keeps
  // `formatStringArgs` with its absent texts.
  std::string text = deferredNotificationString(key, hostArguments(formatStringArgs));
  return ZVKNotificationLocalizedStringInfo(std::move(text), std::move(formatStringKey),
                                            std::move(formatStringArgs));
}

std::optional<ZVKNotificationLocalizedStringInfo>
ZVKNotificationLocalizationSteps::fallbackLocalizedStringInfo(
    const ZVKNotificationPayloadLocalizationInfo& info, const std::string& requestIdentifier,
    const std::shared_ptr<HostResourceBundle>& bundle, HostNumberFormatter& numberFormatter) {
  Log::log(HostLogLevel::default_,
           "Notification %s has unsupported format string key: %s. Checking for fallback keys.",
           [&](HostLogArguments& a) {
             a.addText(requestIdentifier.c_str()).addText(info.formatStringKey().c_str());
           });

  const std::optional<ZVKFormatStringKeys>& keys = info.fallbackFormatStringKeys();
  if (!keys) {
    Log::log(HostLogLevel::error,
             "Missing fallback format string keys in content for notification %s",
             [&](HostLogArguments& a) { a.addText(requestIdentifier.c_str()); });
    return std::nullopt;
  }

  const std::optional<ZVKFormatStringArgLists>& argumentLists = info.fallbackFormatStringArgs();
  // Without argument lists, any number of keys is accepted and the chosen key gets no arguments.
  // With 3 keys and 2 lists, the payload is rejected even when key 0 would be supported.
  if (argumentLists && argumentLists->size() != keys->size()) {
    Log::log(HostLogLevel::error,
             "Expected number of fallback arg lists (%ld)) to match the number of fallback "
             "format string keys (%ld in notification %s",
             [&](HostLogArguments& a) {
               a.addInteger(static_cast<std::int64_t>(argumentLists->size()))
                   .addInteger(static_cast<std::int64_t>(keys->size()))
                   .addText(requestIdentifier.c_str());
             });
    return std::nullopt;
  }

  // The first supported key in list order wins; keys after it are not looked up.
  const std::optional<std::size_t> index = firstSupportedFormatStringKeyIndex(*keys, bundle);
  if (!index) {
    // Declared outside the callback so that the text it holds stays valid until `write` returns.
    // `renderKeyList` runs only when error messages are enabled.
    std::string rendered;  // filled only when the message is written
    Log::log(HostLogLevel::error,
             "Notification %s missing supported format string keys in fallback list: %s",
             [&](HostLogArguments& a) {
               rendered = renderKeyList(*keys);
               a.addText(requestIdentifier.c_str()).addText(rendered.c_str());
             });
    return std::nullopt;
  }

  const std::string& key = (*keys)[*index];
  std::optional<HostList> arguments;
  // The same index is valid here, because the check above made the two lists equal in size when
  // both are present.
  if (argumentLists) arguments = (*argumentLists)[*index];

  Log::log(HostLogLevel::default_,
           "Notification %s found fallback format string key: %s, arguments: %s",
           [&](HostLogArguments& a) {
             a.addText(requestIdentifier.c_str())
                 .addText(key.c_str())
                 .addText(Log::instrumentedDescription(arguments));
           });
  // The fallback list is the owner, so `key`, a reference into it, stays valid in the result after
  // `info` is gone.
  return makeLocalizedStringInfo(ZVKPayloadText(keys->list(), key), std::move(arguments),
                                 requestIdentifier, numberFormatter);
}

std::optional<std::size_t> ZVKNotificationLocalizationSteps::firstSupportedFormatStringKeyIndex(
    const ZVKFormatStringKeys& keys, const std::shared_ptr<HostResourceBundle>& bundle) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (isSupportedFormatStringKey(keys[i], bundle)) return i;
  }
  return std::nullopt;
}

HostList ZVKNotificationLocalizationSteps::localizedNumberArguments(
    const HostList& arguments, const std::string& requestIdentifier,
    HostNumberFormatter& numberFormatter) {
  Log::log(HostLogLevel::debug, "Notification %s localizing number arguments in: %s",
           [&](HostLogArguments& a) {
             a.addText(requestIdentifier.c_str())
                 .addText(Log::instrumentedDescription(arguments));
           });
  // An empty input gives a fresh empty list.
  if (arguments.empty()) return HostList();
  // Without numbers the list stays as it is, shared: a long list is not
  // copied for nothing.
  if (std::none_of(arguments.begin(), arguments.end(),
                   [](const HostValue& v) { return v.isNumber(); })) {
    return arguments;
  }

  // Only numbers are replaced. Every other element is kept as the same value, so text and list
  // arguments pass through untouched.
  return HostList::generate(arguments.size(), [&](std::size_t i) {
    const HostValue& element = arguments[i];
    if (const HostNumber* number = element.asNumber()) {
      return HostValue::text(numberFormatter.text(*number));
    }
    return element;
  });
}

std::optional<HostList> ZVKNotificationLocalizationSteps::hostArguments(
    const std::optional<HostList>& arguments) {
  if (!arguments) return std::nullopt;
  const HostList& list = *arguments;
  auto isAbsent = [](const HostValue& v) { return v.kind() == HostValue::Kind::absentText; };
  // Returning `list` copies only the handle; the elements stay shared with the payload.
  if (std::none_of(list.begin(), list.end(), isAbsent)) return list;  // shares the elements
  return HostList::generate(list.size(), [&](std::size_t i) {
    return isAbsent(list[i]) ? HostValue::null() : list[i];
  });
}

std::string ZVKNotificationLocalizationSteps::renderKeyList(const ZVKFormatStringKeys& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char c : keys[i]) {
      if (c == '\0') {
        // A NUL would end the text in the log, losing the keys after it.
        // Written the way the log writes other control bytes.
        out += "\\x00";
        continue;
      }
      // Each quote or backslash gets a backslash before it, so the key `a\b` is written as
      // `"a\\b"` and a quote cannot end the key early.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  // With no keys the result is `[]`.
  out += ']';
  return out;
}
