// The notification service: localizes each incoming notification's body.
//
// For each request it stores the handler, makes an editable copy of the
// content (the best attempt), sets its number formatter to the user's
// current locale, asks ZVKNotificationLocalization for a body text, and
// answers with exactly one handler call before returning:
//   - a body text came back: the copy with that body;
//   - no usable key: an empty content, which suppresses the notification;
//   - no editable copy: the received content itself, unchanged.
// On expiry it hands the stored best attempt to the stored handler, if both
// are stored. Neither is reset after a request is answered.
//
// The stored values are reached through overridable accessors. "Modify" is
// a call that hands the stored value to `body` by reference, so a subclass
// can wrap an in-place change. Accessors called from the constructor are
// this class's own (C++ dispatch). One instance serves requests one at a
// time; it takes no lock.
#ifndef KIT_NOTIFICATION_SERVICE_EXTENSION_H_
#define KIT_NOTIFICATION_SERVICE_EXTENSION_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/notification_content.h"
#include "host/notification_request.h"
#include "host/notification_service_base.h"
#include "host/base/number_formatter.h"
#include "host/resource_bundle.h"

class ZVKNotificationServiceExtension : public HostNotificationServiceBase {
 public:
  // Reads the version from the bundle's short version string (else
  // "UnknownVersion") and makes the one number formatter, plain style.
  ZVKNotificationServiceExtension();
  // Releases the handler, the copy, the formatter and the version, in that
  // order.
  ~ZVKNotificationServiceExtension() override;

  void didReceive(std::shared_ptr<HostNotificationRequest> request,
                  ContentHandler withContentHandler) override;
  void serviceExtensionTimeWillExpire() override;

  virtual std::optional<ContentHandler> contentHandler() const;
  virtual void setContentHandler(std::optional<ContentHandler> value);
  virtual void modifyContentHandler(
      const std::function<void(std::optional<ContentHandler>&)>& body);

  virtual std::shared_ptr<HostMutableNotificationContent> bestAttemptContent() const;
  virtual void setBestAttemptContent(std::shared_ptr<HostMutableNotificationContent> value);
  virtual void modifyBestAttemptContent(
      const std::function<void(std::shared_ptr<HostMutableNotificationContent>&)>& body);

  virtual std::string versionString() const;
  virtual void setVersionString(std::string value);
  virtual void modifyVersionString(const std::function<void(std::string&)>& body);

  // Made once in the constructor; only its locale changes, per request.
  const std::shared_ptr<HostNumberFormatter>& numberFormatter() const { return numberFormatter_; }

 private:
  // The extension's own bundle.
  virtual std::shared_ptr<HostResourceBundle> bundle() const;

  std::optional<ContentHandler> contentHandler_;
  std::shared_ptr<HostMutableNotificationContent> bestAttemptContent_;
  std::shared_ptr<HostNumberFormatter> numberFormatter_;
  std::string versionString_;
};

#endif  // KIT_NOTIFICATION_SERVICE_EXTENSION_H_
