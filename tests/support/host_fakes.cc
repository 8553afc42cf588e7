/*
 * Implements the value shorthands and three recording fakes: a bundle that notes each key before
 * deferring to the real lookup, a number formatter that notes each locale and number it gets and
 * answers from a replaceable callback, and notification content whose editable copy is chosen at
 * construction. Tests read the public record fields after driving the code under test.
 */
#include "tests/support/host_fakes.h"

HostValue text(std::string s) { return HostValue::text(std::move(s)); }
HostValue integer(std::int64_t i) { return HostValue::number(HostNumber::integer(i)); }
HostValue list(std::vector<HostValue> elements) {
  return HostValue::list(HostList(std::move(elements)));
}
HostValue dictionary(std::vector<std::pair<std::string, HostValue>> entries) {
  HostDictionaryBuilder builder;
  for (auto& [key, value] : entries) builder.set(key, std::move(value));
  return HostValue::dictionary(std::move(builder).build());
}

HostContentFields withUserInfo(const HostValue& userInfo) {
  HostContentFields fields;
  // Only userInfo is set; every other field keeps its default, and the header requires the value
  // to be a dictionary.
  fields.userInfo = *userInfo.asDictionary();
  return fields;
}

CountingBundle::CountingBundle(std::map<std::string, Table> tables, HostDictionary info)
    : HostResourceBundle(std::move(info), std::move(tables)) {}

std::string_view CountingBundle::lookUpString(std::string_view key,
                                              std::string_view defaultValue) const {
  // The key is noted before the lookup, so keys that fall back to the default value are recorded
  // too.
  lookups.emplace_back(key);
  return HostResourceBundle::lookUpString(key, defaultValue);
}

RecordingFormatter::~RecordingFormatter() {
  if (onDestroy) onDestroy();
}

void RecordingFormatter::setFormatLocale(const HostLocale& locale) {
  localesSet.push_back(locale.tag());
  HostNumberFormatter::setFormatLocale(locale);
}

HostNumberText RecordingFormatter::text(const HostNumber& number) {
  asked.push_back(number);
  // A nullopt answer means no text; otherwise the default answer turns a number whose JSON text is
  // "42" into displayed "#42", paired with "42".
  std::optional<std::string> text = answer(number);
  if (!text) return std::nullopt;
  return HostNumberText(HostFormattedNumber{std::move(*text), number.jsonText()});
}

TestContent::~TestContent() {
  if (onDestroy) onDestroy();
}

std::shared_ptr<HostNotificationContent> TestContent::makeEditableCopy() const {
  // Copy::none makes the copy fail with nullptr, Copy::immutable gives plain content without the
  // test hooks, and Copy::mutableCopy falls through.
  switch (copy_) {
    case Copy::none:
      return nullptr;
    case Copy::immutable:
      return std::make_shared<HostNotificationContent>(fields_);
    case Copy::mutableCopy:
      break;
  }
  // The copy starts with the default Copy::mutableCopy and no hooks; onCopy is where a test
  // attaches its own.
  auto copy = std::make_shared<TestContent>(fields_);
  if (onCopy) onCopy(*copy);
  return copy;
}

HostDictionary TestContent::payloadInfo() const {
  ++payloadReads;
  return HostMutableNotificationContent::payloadInfo();
}
