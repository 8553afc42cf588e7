// The base class of notification service extensions, and the registry
// through which the host finds the principal class by name.
//
// The host calls `didReceive` once per request and, when a request is not
// answered within the time limit, `serviceExtensionTimeWillExpire`. Calls
// into one instance never overlap.
#ifndef HOST_NOTIFICATION_SERVICE_BASE_H_
#define HOST_NOTIFICATION_SERVICE_BASE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/notification_content.h"
#include "host/notification_request.h"

class HostNotificationServiceBase {
 public:
  HostNotificationServiceBase() = default;
  virtual ~HostNotificationServiceBase() = default;

  HostNotificationServiceBase(const HostNotificationServiceBase&) = delete;
  HostNotificationServiceBase& operator=(const HostNotificationServiceBase&) = delete;

  // Default: hands the received content back unchanged.
  virtual void didReceive(std::shared_ptr<HostNotificationRequest> request,
                          ContentHandler withContentHandler);
  // Default: does nothing.
  virtual void serviceExtensionTimeWillExpire() {}
};

// Process-wide registry of extension classes, keyed by module-qualified
// name ("Module.Class"). Classes register from a static initializer in the
// translation unit that defines them, so a class is known exactly when its
// code is linked in. Safe to use from static initializers.
class HostClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<HostNotificationServiceBase>()>;

  // Registers `factory` under `name`; returns false (and keeps the first) if
  // the name is taken. The return value lets a registrar be a static bool.
  static bool registerClass(std::string name, Factory factory);
  // A new instance of the class registered under `name`, or nullptr.
  [[nodiscard]] static std::shared_ptr<HostNotificationServiceBase> makeInstance(
      std::string_view name);

  // Whether a class is registered under `name`, without making one.
  [[nodiscard]] static bool isRegistered(std::string_view name);

  // Test seam: puts `factory` under `name` whether or not the name is taken
  // (nullptr removes the name) and returns what was there before (nullptr
  // when nothing was), so a test can register a class and put the registry
  // back afterwards.
  [[nodiscard]] static Factory exchangeClassForTesting(std::string name, Factory factory);
};

#endif  // HOST_NOTIFICATION_SERVICE_BASE_H_
