// The extension's one log handle and the helper every log site goes
// through.
//
// `logger()` is made on first use, exactly once, also when several threads
// log first at the same time. `log` asks the handle whether the level is
// enabled and only then calls `build` to add the arguments, so a disabled
// message costs one question and nothing else. Payload values never reach
// the log: `instrumentedDescription` stands in for them.
#ifndef KIT_NOTIFICATION_EXTENSION_LOG_H_
#define KIT_NOTIFICATION_EXTENSION_LOG_H_

#include <string_view>
#include <utility>

#include "host/log/log_arguments.h"
#include "host/log/system_log.h"
#include "kit/notification_contract.h"

class ZVKNotificationExtensionLog {
 public:
  ZVKNotificationExtensionLog() = delete;

  // False in a build made with ZVK_WITHOUT_DEBUG_LOG, which compiles the
  // debug messages out (the benchmarks compare against such a build).
#ifdef ZVK_WITHOUT_DEBUG_LOG
  static constexpr bool kDebugMessagesCompiledIn = false;
#else
  static constexpr bool kDebugMessagesCompiledIn = true;
#endif

  static constexpr const char* kSubsystem = kZVKNotificationLogSubsystem;
  static constexpr const char* kCategory = kZVKNotificationLogCategory;

  static const HostSystemLog& logger();

  // "<redacted>", whatever it is given.
  template <typename T>
  static const char* instrumentedDescription(const T&) { return kRedacted; }
  static const char* instrumentedDescription() { return kRedacted; }

  // Writes `format` at `level` when that level is enabled. `build` is called
  // only then, with a HostLogArguments to fill; texts it adds must outlive
  // this call. The formats are constant: a literal's length is known where
  // it is written, and the log need not count its bytes again.
  template <typename Build>
  static void log(HostLogLevel level, std::string_view format, Build&& build) {
    if constexpr (!kDebugMessagesCompiledIn) {
      if (level == HostLogLevel::debug) return;
    }
    const HostSystemLog& handle = logger();
    if (!handle.isEnabled(level)) return;
    HostLogArguments arguments;
    std::forward<Build>(build)(arguments);
    handle.write(level, format, arguments.bytes());
  }

  // A message without arguments.
  static void log(HostLogLevel level, std::string_view format) {
    log(level, format, [](HostLogArguments&) {});
  }

 private:
  static constexpr const char* kRedacted = "<redacted>";
};

#endif  // KIT_NOTIFICATION_EXTENSION_LOG_H_
