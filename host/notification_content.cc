#include "host/notification_content.h"

bool HostContentFields::isEmpty() const {
  return !title && !subtitle && !body && !sound && !badge && !categoryIdentifier &&
         !threadIdentifier && !userInfo;
}

HostNotificationContent::HostNotificationContent(HostContentFields fields)
    : fields_(std::move(fields)) {}

HostDictionary HostNotificationContent::payloadInfo() const {
  return fields_.userInfo ? *fields_.userInfo : HostDictionary();
}

// The fields are copied straight into the new content, with no copy in
// between to move from and destroy.
std::shared_ptr<HostNotificationContent> HostNotificationContent::makeEditableCopy() const {
  auto copy = std::make_shared<HostMutableNotificationContent>();
  copy->fields_ = fields();
  return copy;
}

HostMutableNotificationContent::HostMutableNotificationContent(HostContentFields fields)
    : HostNotificationContent(std::move(fields)) {}

std::shared_ptr<HostMutableNotificationContent> HostMutableNotificationContent::makeEmpty() {
  return std::make_shared<HostMutableNotificationContent>();
}
