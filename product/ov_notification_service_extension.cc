#include "product/ov_notification_service_extension.h"

#include <memory>

#include "host/notification_service_base.h"

namespace {

// Registers the class when this file is linked in; no start-up code needed.
[[maybe_unused]] const bool registered = HostClassRegistry::registerClass(
    OVNotificationServiceExtension::kRegisteredName,
    [] { return std::make_shared<OVNotificationServiceExtension>(); });

}  // namespace
