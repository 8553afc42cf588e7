/*
 * Lets a test swap process-wide host settings and puts them back when it is destroyed. The
 * constructor snapshots the extension bundle, locale, time zone and minimum log level, and the
 * destructor writes those back, so their setters record no undo. The factory, sink, class and
 * deferred-string setters instead push onto undo_ a closure that re-installs whatever the exchange
 * returned.
 */
#include "tests/support/host_environment.h"

#include <utility>

#include "host/deferred_notification_string.h"

HostEnvironment::HostEnvironment()
    : bundle_(HostResourceBundle::extensionBundle()),
      locale_(HostLocale::userLocale()),
      timeZone_(HostTimeZone::userTimeZone()),
      logLevel_(hostMinimumLogLevel()) {}

HostEnvironment::~HostEnvironment() {
  // Newest first, so when one thing is replaced twice the older closure runs last and leaves the
  // first value installed.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
  HostResourceBundle::setExtensionBundle(bundle_);
  HostLocale::setUserLocale(locale_);
  HostTimeZone::setUserTimeZone(timeZone_);
  hostSetMinimumLogLevel(logLevel_);
}

HostEnvironment& HostEnvironment::setBundle(std::shared_ptr<HostResourceBundle> bundle) {
  HostResourceBundle::setExtensionBundle(std::move(bundle));
  return *this;
}

HostEnvironment& HostEnvironment::setTimeZone(std::string_view name) {
  // The name must be one fromName resolves, since its result is dereferenced unchecked.
  HostTimeZone::setUserTimeZone(*HostTimeZone::fromName(name));
  return *this;
}

HostEnvironment& HostEnvironment::setLocale(std::string_view tag) {
  HostLocale::setUserLocale(*HostLocale::fromTag(tag));
  return *this;
}

HostEnvironment& HostEnvironment::setNumberFormatterFactory(
    HostNumberFormatter::Factory factory) {
  undo_.push_back([previous = HostNumberFormatter::exchangeFactoryForTesting(
                       std::move(factory))]() mutable {
    (void)HostNumberFormatter::exchangeFactoryForTesting(std::move(previous));
  });
  return *this;
}

HostEnvironment& HostEnvironment::setLogLevel(HostLogLevel minimum) {
  hostSetMinimumLogLevel(minimum);
  return *this;
}

HostEnvironment& HostEnvironment::setLogSink(std::shared_ptr<HostLogSink> sink) {
  undo_.push_back([previous = hostInstallLogSink(std::move(sink))]() mutable {
    hostInstallLogSink(std::move(previous));
  });
  return *this;
}

HostEnvironment& HostEnvironment::setClass(std::string name,
                                           HostClassRegistry::Factory factory) {
  HostClassRegistry::Factory previous =
      HostClassRegistry::exchangeClassForTesting(name, std::move(factory));
  undo_.push_back([name = std::move(name), previous = std::move(previous)]() mutable {
    (void)HostClassRegistry::exchangeClassForTesting(std::move(name), std::move(previous));
  });
  return *this;
}

HostEnvironment& HostEnvironment::recordDeferredCalls() {
  // The observer captures this; the destructor body runs this undo before members are destroyed,
  // so deferredCalls still exists until removal.
  undo_.push_back([previous = hostExchangeDeferredStringObserver(
                       [this](std::string_view key, const std::optional<HostList>& arguments) {
                         deferredCalls.push_back({std::string(key), arguments});
                       })]() mutable {
    (void)hostExchangeDeferredStringObserver(std::move(previous));
  });
  return *this;
}

LogCapture& HostEnvironment::captureLog(HostLogLevel minimum) {
  // Holding the capture in captures_ keeps the returned reference valid for the environment's
  // lifetime, even after another sink replaces it.
  captures_.push_back(std::make_shared<LogCapture>());
  setLogSink(captures_.back());
  setLogLevel(minimum);
  return *captures_.back();
}
