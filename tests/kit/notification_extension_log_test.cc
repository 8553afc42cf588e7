/*
 * Tests the notification extension's logger wrapper: one shared HostSystemLog handle made once
 * even under concurrent first use, a log call that runs its argument-building callback only when
 * the level is enabled, and a description helper that returns the same redacted text whatever it
 * is given.
 */
#include "kit/notification_extension_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "tests/support/host_environment.h"

namespace {

TEST(ExtensionLogTest, HandleIsMadeOnceEvenUnderConcurrentFirstUse) {
  std::vector<const HostSystemLog*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Eight threads race on first use; each must receive the same handle address.
    threads.emplace_back([&seen, i] { seen[i] = &ZVKNotificationExtensionLog::logger(); });
  }
  for (std::thread& t : threads) t.join();
  for (const HostSystemLog* handle : seen) EXPECT_EQ(handle, seen[0]);
  EXPECT_EQ(seen[0]->category(), "ZVKNotificationExtensionCat");
}

TEST(ExtensionLogTest, DisabledLevelBuildsNoArguments) {
  HostEnvironment environment;
  const LogCapture& log = environment.captureLog(HostLogLevel::default_);
  int built = 0;
  // The callback fills HostLogArguments only after the level check passes, so a disabled level
  // never builds arguments.
  ZVKNotificationExtensionLog::log(HostLogLevel::debug, "%s", [&](HostLogArguments& a) {
    ++built;
    a.addText("x");
  });
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(log.messages().empty());

  ZVKNotificationExtensionLog::log(HostLogLevel::error, "%s and %ld", [&](HostLogArguments& a) {
    ++built;
    a.addText("x").addInteger(-3);
  });
  EXPECT_EQ(built, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error: x and -3"});
}

TEST(ExtensionLogTest, DescriptionIsAlwaysRedacted) {
  EXPECT_STREQ(ZVKNotificationExtensionLog::instrumentedDescription(), "<redacted>");
  EXPECT_STREQ(ZVKNotificationExtensionLog::instrumentedDescription(42), "<redacted>");
  EXPECT_STREQ(ZVKNotificationExtensionLog::instrumentedDescription(std::optional<int>()),
               "<redacted>");
}

}  // namespace
