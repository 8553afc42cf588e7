#include "host/notification_content.h"

#include "host/base/recycled_blocks.h"

bool HostContentFields::isEmpty() const {
  return !title && !subtitle && !body && !sound && !badge && !categoryIdentifier &&
         !threadIdentifier && !userInfo;
}

HostNotificationContent::HostNotificationContent(const HostContentFields& fields)
    : fields_(fields) {}
HostNotificationContent::HostNotificationContent(HostContentFields&& fields)
    : fields_(std::move(fields)) {}

HostDictionary HostNotificationContent::payloadInfo() const {
  return fields_.userInfo ? *fields_.userInfo : HostDictionary();
}

// The new content's fields are copy-constructed from these, in place: no
// empty fields made first and then assigned over, no copy in between to
// move from and destroy; their texts are shared, not copied. A copy is made
// per request and dropped with the next: its block is one of the thread's
// spares.
std::shared_ptr<HostNotificationContent> HostNotificationContent::makeEditableCopy() const {
  return std::allocate_shared<HostMutableNotificationContent>(
      HostRecyclingAllocator<HostMutableNotificationContent>(), fields());
}

HostMutableNotificationContent::HostMutableNotificationContent(const HostContentFields& fields)
    : HostNotificationContent(fields) {}
HostMutableNotificationContent::HostMutableNotificationContent(HostContentFields&& fields)
    : HostNotificationContent(std::move(fields)) {}

std::shared_ptr<HostMutableNotificationContent> HostMutableNotificationContent::makeEmpty() {
  return std::allocate_shared<HostMutableNotificationContent>(
      HostRecyclingAllocator<HostMutableNotificationContent>());
}
