#include "kit/notification_extension_log.h"

const HostSystemLog& ZVKNotificationExtensionLog::logger() {
  // A function-local static: initialised once, thread-safely, and never
  // destroyed, so late log calls during process exit stay valid.
  static const HostSystemLog* const handle = new HostSystemLog(kSubsystem, kCategory);
  return *handle;
}
