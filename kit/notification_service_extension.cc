/*
 * Implements the notification service's request path and the state that request path shares with
 * expiry. didReceive stores the handler, then the editable copy, before any other work, because
 * serviceExtensionTimeWillExpire answers only through those two stored values. The identifier in
 * the logs is the payload's activity identifier when it is a text, and otherwise the request's
 * own. The body text is computed from the original content and written into the copy. The set
 * accessors swap the new value in, while the modify accessors hand the member itself to the
 * callback, so neither the getter nor the setter is involved.
 */
#include "kit/notification_service_extension.h"

#include <utility>

#include "host/base/locale.h"
#include "kit/notification_extension_log.h"
#include "kit/notification_localization.h"
#include "kit/notification_payload.h"

using Log = ZVKNotificationExtensionLog;

ZVKNotificationServiceExtension::ZVKNotificationServiceExtension()
    : versionString_("UnknownVersion") {
  // The bundle can be absent; then, as when the value is missing or not a text, the version stays
  // "UnknownVersion".
  if (std::shared_ptr<HostResourceBundle> bundle = this->bundle()) {
    std::optional<HostValue> version = bundle->infoValue(kHostShortVersionStringKey);
    if (version && version->isText()) versionString_ = *version->asText();
  }
  numberFormatter_ = HostNumberFormatter::make();
  numberFormatter_->setFormatStyle(0);
}

ZVKNotificationServiceExtension::~ZVKNotificationServiceExtension() {
  // Members would go in reverse order; release them in declaration order.
  contentHandler_.reset();
  bestAttemptContent_.reset();
  numberFormatter_.reset();
  std::string().swap(versionString_);
}

void ZVKNotificationServiceExtension::didReceive(std::shared_ptr<HostNotificationRequest> request,
                                                 ContentHandler withContentHandler) {
  // Stored first: serviceExtensionTimeWillExpire can only answer through the stored handler.
  setContentHandler(withContentHandler);

  const std::shared_ptr<HostNotificationContent> content = request->notificationContent();
  // A null content gives a null copy. The cast gives null when the copy is not a
  // HostMutableNotificationContent. Both cases end in the early return below.
  std::shared_ptr<HostNotificationContent> copy =
      content != nullptr ? content->makeEditableCopy() : nullptr;
  setBestAttemptContent(std::dynamic_pointer_cast<HostMutableNotificationContent>(std::move(copy)));

  // The one formatter is kept across requests, so each request sets it to the user's locale at
  // that moment.
  HostLocale::withUserLocale(
      [&](const HostLocale& locale) { numberFormatter_->setFormatLocale(locale); });

  const std::shared_ptr<HostMutableNotificationContent> bestAttempt = bestAttemptContent();
  // The activity identifier is read in place: `info` is kept for the call,
  // and with it the text, so that the identifier is not copied.
  const HostDictionary info = bestAttempt ? bestAttempt->payloadInfo() : HostDictionary();
  std::string givenIdentifier;
  const std::string* identifierText = nullptr;
  if (const HostValue* activity = info.find(ZVKActivityNotificationUniqueIdentifierString);
      activity != nullptr && activity->isText()) {
    identifierText = activity->asText();
  } else {
    givenIdentifier = request->requestIdentifier();
    identifierText = &givenIdentifier;
  }
  const std::string& requestIdentifier = *identifierText;

  {
    std::string version;  // read only when the message is written
    Log::log(HostLogLevel::default_,
             "Notification request received. Extension version: %s, request identifier: %s",
             [&](HostLogArguments& a) {
               version = versionString();
               a.addText(version.c_str()).addText(requestIdentifier.c_str());
             });
  }

  // The handler gets `content` exactly as received, which can itself be null.
  if (bestAttempt == nullptr) {
    Log::log(HostLogLevel::error,
             "Unable to create mutable copy of the content for notification %s. Returning the "
             "original content.",
             [&](HostLogArguments& a) { a.addText(requestIdentifier.c_str()); });
    withContentHandler(content);
    return;
  }

  // The localization reads the original content's payload; only the copy is changed.
  std::optional<ZVKNotificationLocalizedStringInfo> result =
      ZVKNotificationLocalization::localizedStringInfo(*content, requestIdentifier, bundle(),
                                                       *numberFormatter_);
  if (result) {
    Log::log(HostLogLevel::default_, "Replacing notification body with localized content for %s",
             [&](HostLogArguments& a) { a.addText(requestIdentifier.c_str()); });
    // The localized string is moved out of the result, which is not used again.
    bestAttempt->setBodyText(std::move(*result).localizedString());
    withContentHandler(bestAttempt);
  } else {
    Log::log(HostLogLevel::default_, "Unable to localize notification %s. Suppressing notification.",
             [&](HostLogArguments& a) { a.addText(requestIdentifier.c_str()); });
    withContentHandler(HostMutableNotificationContent::makeEmpty());
  }
}

void ZVKNotificationServiceExtension::serviceExtensionTimeWillExpire() {
  Log::log(HostLogLevel::default_, "Service extension time has expired");
  const std::optional<ContentHandler> handler = contentHandler();
  const std::shared_ptr<HostMutableNotificationContent> bestAttempt = bestAttemptContent();
  // Nothing is called unless a handler is stored, that stored function is non-empty, and a best
  // attempt exists.
  if (handler && *handler && bestAttempt) (*handler)(bestAttempt);
}

std::optional<ContentHandler> ZVKNotificationServiceExtension::contentHandler() const {
  // Returns a copy of the stored handler; changing the copy leaves the member as it was.
  return contentHandler_;
}

void ZVKNotificationServiceExtension::setContentHandler(std::optional<ContentHandler> value) {
  // The new value is held before the old one is released (when `value`,
  // now holding the old handler, goes out of scope).
  contentHandler_.swap(value);
}

void ZVKNotificationServiceExtension::modifyContentHandler(
    const std::function<void(std::optional<ContentHandler>&)>& body) {
  // The callback changes the member in place; an overriding setContentHandler is not called.
  body(contentHandler_);
}

std::shared_ptr<HostMutableNotificationContent>
ZVKNotificationServiceExtension::bestAttemptContent() const {
  return bestAttemptContent_;
}

void ZVKNotificationServiceExtension::setBestAttemptContent(
    std::shared_ptr<HostMutableNotificationContent> value) {
  bestAttemptContent_.swap(value);
}

void ZVKNotificationServiceExtension::modifyBestAttemptContent(
    const std::function<void(std::shared_ptr<HostMutableNotificationContent>&)>& body) {
  body(bestAttemptContent_);
}

// Returns a copy, so didReceive's log callback holds a string of its own.
std::string ZVKNotificationServiceExtension::versionString() const { return versionString_; }

void ZVKNotificationServiceExtension::setVersionString(std::string value) {
  versionString_.swap(value);
}

void ZVKNotificationServiceExtension::modifyVersionString(
    const std::function<void(std::string&)>& body) {
  body(versionString_);
}

std::shared_ptr<HostResourceBundle> ZVKNotificationServiceExtension::bundle() const {
  // The host is asked on every call and nothing is cached; the constructor and didReceive each
  // make their own call.
  return HostResourceBundle::extensionBundle();
}
