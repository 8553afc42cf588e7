// Notification content as the host hands it to the extension, and the
// editable copy the extension fills in.
//
// HostNotificationContent is read-only. Every accessor is virtual so that a
// test can count reads or make the copy fail; `payloadInfo()` is computed
// afresh at each call (an absent user-info dictionary reads as empty).
// `makeEditableCopy()` returns a base-typed object that the caller tests for
// mutability with std::dynamic_pointer_cast<HostMutableNotificationContent>:
// a null result, or one of another type, means the copy failed.
//
// Objects are shared through std::shared_ptr and are not thread-safe for
// writing; the host never uses one from two threads at a time.
#ifndef HOST_NOTIFICATION_CONTENT_H_
#define HOST_NOTIFICATION_CONTENT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/base/host_value.h"
#include "host/base/shared_text.h"

// The fields of a notification. Unset fields are std::nullopt; a set field
// may hold the empty text. Texts are shared, not copied, when the fields
// are: a content and its editable copy hold the same bytes until one of
// them is given a new text.
struct HostContentFields {
  std::optional<HostSharedText> title;
  std::optional<HostSharedText> subtitle;
  std::optional<HostSharedText> body;
  std::optional<HostSharedText> sound;
  std::optional<std::int64_t> badge;
  std::optional<HostSharedText> categoryIdentifier;
  std::optional<HostSharedText> threadIdentifier;
  std::optional<HostDictionary> userInfo;

  // True when no field is set: the content that suppresses a notification.
  bool isEmpty() const;
  friend bool operator==(const HostContentFields&, const HostContentFields&) = default;
};

class HostNotificationContent {
 public:
  HostNotificationContent() = default;
  // The fields are moved in when given as a temporary, and copied (their
  // texts shared) otherwise.
  explicit HostNotificationContent(const HostContentFields& fields);
  explicit HostNotificationContent(HostContentFields&& fields);
  virtual ~HostNotificationContent() = default;

  HostNotificationContent(const HostNotificationContent&) = delete;
  HostNotificationContent& operator=(const HostNotificationContent&) = delete;

  // All fields at once, as they stand now. The reference lives as long as
  // this content and until its next change.
  virtual const HostContentFields& fields() const { return fields_; }

  // The user-info dictionary, read afresh at each call; empty when unset.
  virtual HostDictionary payloadInfo() const;

  // A new HostMutableNotificationContent with the same fields, owned by the
  // caller. Subclasses may return null or another type to model a failure.
  [[nodiscard]] virtual std::shared_ptr<HostNotificationContent> makeEditableCopy() const;

 protected:
  HostContentFields fields_;
};

class HostMutableNotificationContent : public HostNotificationContent {
 public:
  HostMutableNotificationContent() = default;
  explicit HostMutableNotificationContent(const HostContentFields& fields);
  explicit HostMutableNotificationContent(HostContentFields&& fields);

  // A new content with nothing set.
  static std::shared_ptr<HostMutableNotificationContent> makeEmpty();

  // Replaces the body and nothing else.
  virtual void setBodyText(std::string text) { fields_.body.emplace(text); }
  void setTitle(std::optional<HostSharedText> v) { fields_.title = std::move(v); }
  void setSubtitle(std::optional<HostSharedText> v) { fields_.subtitle = std::move(v); }
  void setSound(std::optional<HostSharedText> v) { fields_.sound = std::move(v); }
  void setBadge(std::optional<std::int64_t> v) { fields_.badge = v; }
  void setCategoryIdentifier(std::optional<HostSharedText> v) {
    fields_.categoryIdentifier = std::move(v);
  }
  void setThreadIdentifier(std::optional<HostSharedText> v) {
    fields_.threadIdentifier = std::move(v);
  }
  void setUserInfo(std::optional<HostDictionary> v) { fields_.userInfo = std::move(v); }
};

// The receiving end of a ContentHandler: what is done with a delivered
// content. May be called from any thread, and more than once.
class HostContentReceiver {
 public:
  virtual ~HostContentReceiver() = default;
  virtual void receive(const std::shared_ptr<HostNotificationContent>& content) = 0;
};

// Hands one content to the host for display. A handler stays valid after the
// request call returns for as long as anyone holds it; the host accepts the
// first call per request and drops (and logs) any later one.
//
// A handler is an owning reference to its receiver: copies share it, so
// that storing or passing a handler costs a count and never an allocation
// or a copy of what the receiver holds. One made from a function object
// keeps that object in a receiver of its own, released with the last copy.
// An empty handler (made empty, or from nullptr) tests false; calling it
// throws std::bad_function_call.
class ContentHandler {
 public:
  ContentHandler() = default;
  ContentHandler(std::nullptr_t) noexcept {}  // NOLINT: as a function is reset
  explicit ContentHandler(std::shared_ptr<HostContentReceiver> receiver) noexcept
      : receiver_(std::move(receiver)) {}
  // Any function object callable with the content.
  template <typename Function>
    requires(!std::is_same_v<std::remove_cvref_t<Function>, ContentHandler> &&
             std::is_invocable_v<std::remove_cvref_t<Function>&,
                                 const std::shared_ptr<HostNotificationContent>&>)
  ContentHandler(Function&& function)  // NOLINT: a lambda stands for a handler
      : receiver_(std::make_shared<FunctionReceiver<std::remove_cvref_t<Function>>>(
            std::forward<Function>(function))) {}

  void operator()(const std::shared_ptr<HostNotificationContent>& content) const {
    if (!receiver_) throw std::bad_function_call();
    receiver_->receive(content);
  }
  explicit operator bool() const noexcept { return receiver_ != nullptr; }

 private:
  template <typename Function>
  class FunctionReceiver final : public HostContentReceiver {
   public:
    template <typename F>
    explicit FunctionReceiver(F&& function) : function_(std::forward<F>(function)) {}
    void receive(const std::shared_ptr<HostNotificationContent>& content) override {
      function_(content);
    }

   private:
    Function function_;
  };

  std::shared_ptr<HostContentReceiver> receiver_;
};

#endif  // HOST_NOTIFICATION_CONTENT_H_
