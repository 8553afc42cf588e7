// The parcel tracker's principal class, named in its bundle's Info.json as
// "ParcelNotificationExtension.PXParcelNotificationServiceExtension". It is
// the kit's service as it is: the bundle's string tables make it the
// parcel tracker's. A product that needs more overrides the kit's
// accessors or didReceive here.
#ifndef PARCEL_NOTIFICATION_SERVICE_EXTENSION_H_
#define PARCEL_NOTIFICATION_SERVICE_EXTENSION_H_

#include "kit/notification_service_extension.h"

class PXParcelNotificationServiceExtension : public ZVKNotificationServiceExtension {
 public:
  static constexpr const char* kRegisteredName =
      "ParcelNotificationExtension.PXParcelNotificationServiceExtension";
};

#endif  // PARCEL_NOTIFICATION_SERVICE_EXTENSION_H_
