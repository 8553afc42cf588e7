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

std::shared_ptr<HostNotificationContent> HostNotificationContent::makeEditableCopy() const {
  return std::make_shared<HostMutableNotificationContent>(fields());
}

HostMutableNotificationContent::HostMutableNotificationContent(HostContentFields fields)
    : HostNotificationContent(std::move(fields)) {}

std::shared_ptr<HostMutableNotificationContent> HostMutableNotificationContent::makeEmpty() {
  return std::make_shared<HostMutableNotificationContent>();
}
