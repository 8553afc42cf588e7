// In-memory stand-ins for host services, for kit and product tests. Install
// them with HostEnvironment (tests/support/host_environment.h).
#ifndef TESTS_SUPPORT_HOST_FAKES_H_
#define TESTS_SUPPORT_HOST_FAKES_H_

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/base/host_value.h"
#include "host/base/locale.h"
#include "host/notification_content.h"
#include "host/base/number_formatter.h"
#include "host/resource_bundle.h"

// Value shorthands.
HostValue text(std::string s);
HostValue integer(std::int64_t i);
HostValue list(std::vector<HostValue> elements);
HostValue dictionary(std::vector<std::pair<std::string, HostValue>> entries);
// Fields with only the user-info dictionary set (`userInfo` must be one).
HostContentFields withUserInfo(const HostValue& userInfo);

// A bundle whose tables are given in memory and which records every key
// looked up.
class CountingBundle : public HostResourceBundle {
 public:
  CountingBundle(std::map<std::string, Table> tables, HostDictionary info = {});
  std::string_view lookUpString(std::string_view key,
                                std::string_view defaultValue) const override;
  mutable std::vector<std::string> lookups;
};

// A formatter that records what it is asked and answers from `answer`
// (std::nullopt: gives none).
class RecordingFormatter : public HostNumberFormatter {
 public:
  std::function<std::optional<std::string>(const HostNumber&)> answer =
      [](const HostNumber& n) {
        return std::optional<std::string>(std::string("#").append(n.jsonText()));
      };
  std::vector<HostNumber> asked;
  std::vector<std::string> localesSet;
  std::function<void()> onDestroy;

  ~RecordingFormatter() override;
  void setFormatLocale(const HostLocale& locale) override;
  // The answer, with the number's JSON text as the displayed value.
  HostNumberText text(const HostNumber& number) override;
};

// Content whose editable copy can be made to fail, and which can report
// its own destruction.
class TestContent : public HostMutableNotificationContent {
 public:
  enum class Copy { mutableCopy, none, immutable };
  explicit TestContent(HostContentFields fields, Copy copy = Copy::mutableCopy)
      : HostMutableNotificationContent(std::move(fields)), copy_(copy) {}
  ~TestContent() override;

  std::shared_ptr<HostNotificationContent> makeEditableCopy() const override;
  HostDictionary payloadInfo() const override;

  mutable int payloadReads = 0;
  std::function<void()> onDestroy;
  // Called on every copy made, so a test can watch the copies.
  std::function<void(TestContent&)> onCopy;

 private:
  Copy copy_;
};

#endif  // TESTS_SUPPORT_HOST_FAKES_H_
