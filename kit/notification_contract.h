// What the extension shares with whoever talks to it or reads its log: the
// user-info keys a sender uses, the sentinel default of the format-key
// lookup, and the log's subsystem and category. Constants only, so that a
// tool can include this header and nothing else of the kit.
#ifndef KIT_NOTIFICATION_CONTRACT_H_
#define KIT_NOTIFICATION_CONTRACT_H_

// User-info keys, each named as its own text.
inline constexpr char ZVKUserNotificationFormatStringKey[] = "ZVKUserNotificationFormatStringKey";
inline constexpr char ZVKUserNotificationFormatStringArgsKey[] =
    "ZVKUserNotificationFormatStringArgsKey";
inline constexpr char ZVKUserNotificationFallbackFormatStringKeysKey[] =
    "ZVKUserNotificationFallbackFormatStringKeysKey";
inline constexpr char ZVKUserNotificationFallbackFormatStringArgsKey[] =
    "ZVKUserNotificationFallbackFormatStringArgsKey";
inline constexpr char ZVKActivityNotificationUniqueIdentifierString[] =
    "ZVKActivityNotificationUniqueIdentifierString";

// The default of every format-key lookup: a key is supported when the
// lookup gives anything else.
inline constexpr char kZVKUnrecognizedFormatStringKeySentinel[] =
    "ZVKNotificationLocalizationUnrecognizedFormatStringKey";

// The log's subsystem identifier and category.
inline constexpr char kZVKNotificationLogSubsystem[] = "com.orvane.notification-service-extension";
inline constexpr char kZVKNotificationLogCategory[] = "ZVKNotificationExtensionCat";

#endif  // KIT_NOTIFICATION_CONTRACT_H_
