#include "parcel_notification_service_extension.h"

#include <memory>

#include "host/notification_service_base.h"

namespace {

// Registers the class when this file is linked in.
[[maybe_unused]] const bool registered = HostClassRegistry::registerClass(
    PXParcelNotificationServiceExtension::kRegisteredName,
    [] { return std::make_shared<PXParcelNotificationServiceExtension>(); });

}  // namespace
