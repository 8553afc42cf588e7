// The one way a test changes the process-wide host services: the extension
// bundle, the user locale, the number formatter factory, the log (sink and
// minimum level), the deferred-string observer and the class registry.
//
// A HostEnvironment installs only the parts a test asks for, each through
// one call, and puts the process back as it found it when it goes away: the
// bundle, the user locale and time zone and the minimum log level as they were at
// construction (so code under test that sets them, such as the runner,
// leaves no trace either), and every other part it installed, in reverse
// order. Environments nest. Use one from the test's thread; a new host
// service gets one more call here, not a hand-made override in each test.
#ifndef TESTS_SUPPORT_HOST_ENVIRONMENT_H_
#define TESTS_SUPPORT_HOST_ENVIRONMENT_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/host_value.h"
#include "host/base/locale.h"
#include "host/base/time_zone.h"
#include "host/notification_service_base.h"
#include "host/base/number_formatter.h"
#include "host/resource_bundle.h"
#include "host/log/system_log.h"
#include "tests/support/log_capture.h"

class HostEnvironment {
 public:
  // Installs nothing yet; remembers the bundle, user locale and log level.
  HostEnvironment();
  ~HostEnvironment();
  HostEnvironment(const HostEnvironment&) = delete;
  HostEnvironment& operator=(const HostEnvironment&) = delete;

  // Each part returns *this, so a test can chain the parts it needs.
  HostEnvironment& setBundle(std::shared_ptr<HostResourceBundle> bundle);
  // `tag` must be a well-formed language tag.
  HostEnvironment& setLocale(std::string_view tag);
  // `name` must name a zone of the system's database.
  HostEnvironment& setTimeZone(std::string_view name);
  HostEnvironment& setNumberFormatterFactory(HostNumberFormatter::Factory factory);
  HostEnvironment& setLogLevel(HostLogLevel minimum);
  HostEnvironment& setLogSink(std::shared_ptr<HostLogSink> sink);
  // Registers `factory` under `name` (nullptr: the name is unknown) for the
  // life of this object.
  HostEnvironment& setClass(std::string name, HostClassRegistry::Factory factory);
  // Records every deferredNotificationString call in `deferredCalls`.
  HostEnvironment& recordDeferredCalls();

  // Sends the log to a new capture and enables `minimum` and above. The
  // capture lives as long as this object; a later call starts a new one.
  LogCapture& captureLog(HostLogLevel minimum = HostLogLevel::debug);

  struct DeferredCall {
    std::string key;
    std::optional<HostList> arguments;
  };
  std::vector<DeferredCall> deferredCalls;

 private:
  std::shared_ptr<HostResourceBundle> bundle_;
  HostLocale locale_;
  HostTimeZone timeZone_;
  HostLogLevel logLevel_;
  // How to undo each installed part, in installation order.
  std::vector<std::function<void()>> undo_;
  std::vector<std::shared_ptr<LogCapture>> captures_;
};

#endif  // TESTS_SUPPORT_HOST_ENVIRONMENT_H_
