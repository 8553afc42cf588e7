// One notification request: its identifier and its content as received.
// Accessors are virtual so tests can observe which of them are read.
#ifndef HOST_NOTIFICATION_REQUEST_H_
#define HOST_NOTIFICATION_REQUEST_H_

#include <memory>
#include <string>
#include <string_view>

#include "host/base/shared_text.h"
#include "host/notification_content.h"

class HostNotificationRequest {
 public:
  // The identifier may be a text that the content's texts share a block
  // with, or any string.
  HostNotificationRequest(HostSharedText requestIdentifier,
                          std::shared_ptr<HostNotificationContent> notificationContent)
      : requestIdentifier_(std::move(requestIdentifier)),
        notificationContent_(std::move(notificationContent)) {}
  virtual ~HostNotificationRequest() = default;

  virtual std::string requestIdentifier() const { return requestIdentifier_; }
  // The identifier this request was made with, without a copy; lives as
  // long as the request. For the host's own use: an override of
  // requestIdentifier is not consulted.
  std::string_view madeIdentifier() const { return requestIdentifier_.view(); }
  // The same object at every read.
  virtual std::shared_ptr<HostNotificationContent> notificationContent() const {
    return notificationContent_;
  }

 private:
  HostSharedText requestIdentifier_;
  std::shared_ptr<HostNotificationContent> notificationContent_;
};

#endif  // HOST_NOTIFICATION_REQUEST_H_
