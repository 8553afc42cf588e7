// The principal class: the service the host instantiates. It adds nothing
// to the kit's service; it exists so the packaged extension names a class
// of its own ("OrvaneNotificationServiceExtension.OVNotificationServiceExtension").
#ifndef PRODUCT_OV_NOTIFICATION_SERVICE_EXTENSION_H_
#define PRODUCT_OV_NOTIFICATION_SERVICE_EXTENSION_H_

#include "kit/notification_service_extension.h"

class OVNotificationServiceExtension : public ZVKNotificationServiceExtension {
 public:
  static constexpr const char* kRegisteredName =
      "OrvaneNotificationServiceExtension.OVNotificationServiceExtension";
};

#endif  // PRODUCT_OV_NOTIFICATION_SERVICE_EXTENSION_H_
