// The notification payload: the user-info keys a sender uses to ask for a
// localized body, and the two records that carry the instructions and the
// result through the kit.
//
// Records are plain values with read-only fields. Only the kit creates them.
// In every optional list field an absent list and an empty list differ.
// Texts and lists are not copied out of the payload: a record holds the
// payload's own (immutable, shared) values, so that reading it costs no
// allocation however long its keys are.
#ifndef KIT_NOTIFICATION_PAYLOAD_H_
#define KIT_NOTIFICATION_PAYLOAD_H_

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/host_value.h"
#include "kit/notification_contract.h"

class HostNotificationContent;
struct ZVKNotificationLocalizationSteps;
struct ZVKNotificationPayloadReader;

// A text of the payload held in place: the dictionary or list it lives in
// is kept with it, so the text needs no copy and lives as long as this.
// `text` must be a text inside `owner` (a value it holds, at any depth).
class ZVKPayloadText {
 public:
  ZVKPayloadText(HostDictionary owner, const std::string& text)
      : dictionary_(std::move(owner)), text_(&text) {}
  ZVKPayloadText(HostList owner, const std::string& text)
      : list_(std::move(owner)), text_(&text) {}

  const std::string& text() const { return *text_; }

 private:
  HostDictionary dictionary_;
  HostList list_;
  const std::string* text_;
};

// A list of the payload whose every element is of one kind: texts
// (std::string) or lists (HostList). It shares the payload's elements and
// reads them as that kind. Compares equal to a vector of the same
// elements.
template <typename T>
class ZVKPayloadList {
 public:
  ZVKPayloadList() = default;  // empty
  // A list of texts, for a caller without a payload.
  ZVKPayloadList(std::initializer_list<std::string_view> texts)
    requires std::same_as<T, std::string>
      : list_(HostList::generate(texts.size(), [&](std::size_t i) {
          return HostValue::text(std::string(texts.begin()[i]));
        })) {}

  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const T& operator[](std::size_t i) const { return at(list_[i]); }
  // The list itself, whose elements are shared with the payload.
  const HostList& list() const { return list_; }

  friend bool operator==(const ZVKPayloadList& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  friend struct ZVKNotificationPayloadReader;
  // `list`: every element of the kind T.
  explicit ZVKPayloadList(HostList list) : list_(std::move(list)) {}
  static const T& at(const HostValue& value) {
    if constexpr (std::same_as<T, std::string>) {
      return *value.asText();
    } else {
      return *value.asList();
    }
  }

  HostList list_;
};

using ZVKFormatStringKeys = ZVKPayloadList<std::string>;
using ZVKFormatStringArgLists = ZVKPayloadList<HostList>;

// The localization instructions of one notification.
class ZVKNotificationPayloadLocalizationInfo {
 public:
  // Key of the body's format in the string table; may be empty.
  const std::string& formatStringKey() const { return formatStringKey_.text(); }
  // Arguments of that format, in order.
  const std::optional<HostList>& formatStringArgs() const { return formatStringArgs_; }
  // Fallback keys in order of preference.
  const std::optional<ZVKFormatStringKeys>& fallbackFormatStringKeys() const {
    return fallbackFormatStringKeys_;
  }
  // Argument lists of the fallback keys, by position; never present and empty.
  const std::optional<ZVKFormatStringArgLists>& fallbackFormatStringArgs() const {
    return fallbackFormatStringArgs_;
  }

 private:
  friend struct ZVKNotificationPayloadReader;
  friend struct ZVKNotificationLocalizationSteps;  // moves the key and arguments into the result
  ZVKNotificationPayloadLocalizationInfo(ZVKPayloadText formatStringKey,
                                         std::optional<HostList> formatStringArgs,
                                         std::optional<ZVKFormatStringKeys> fallbackKeys,
                                         std::optional<ZVKFormatStringArgLists> fallbackArgs)
      : formatStringKey_(std::move(formatStringKey)),
        formatStringArgs_(std::move(formatStringArgs)),
        fallbackFormatStringKeys_(std::move(fallbackKeys)),
        fallbackFormatStringArgs_(std::move(fallbackArgs)) {}

  ZVKPayloadText formatStringKey_;
  std::optional<HostList> formatStringArgs_;
  std::optional<ZVKFormatStringKeys> fallbackFormatStringKeys_;
  std::optional<ZVKFormatStringArgLists> fallbackFormatStringArgs_;
};

// The result of localizing one notification.
class ZVKNotificationLocalizedStringInfo {
 public:
  // The body text built from the key and arguments below.
  const std::string& localizedString() const& { return localizedString_; }
  // The same text, moved out of a record that is no longer needed.
  std::string localizedString() && { return std::move(localizedString_); }
  // The key that produced it: the payload's own or the chosen fallback key.
  const std::string& formatStringKey() const { return formatStringKey_.text(); }
  // The arguments used, numbers already rendered as text; absent when the
  // key came without an argument list.
  const std::optional<HostList>& formatStringArgs() const { return formatStringArgs_; }

 private:
  friend struct ZVKNotificationLocalizationSteps;
  ZVKNotificationLocalizedStringInfo(std::string localizedString, ZVKPayloadText formatStringKey,
                                     std::optional<HostList> formatStringArgs)
      : localizedString_(std::move(localizedString)),
        formatStringKey_(std::move(formatStringKey)),
        formatStringArgs_(std::move(formatStringArgs)) {}

  std::string localizedString_;
  ZVKPayloadText formatStringKey_;
  std::optional<HostList> formatStringArgs_;
};

#endif  // KIT_NOTIFICATION_PAYLOAD_H_
