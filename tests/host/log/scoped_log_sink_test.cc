/*
 * Tests HostScopedLogSink, which installs a sink for its lifetime and puts the previous one back
 * when destroyed. Writes from a HostSystemLog handle therefore reach the innermost scope's sink,
 * and a scope given nullptr sends them to stderr. RecordingSink keeps each rendered message for
 * comparison.
 */
#include "host/log/scoped_log_sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/log/log_arguments.h"
#include "host/log/log_render.h"
#include "host/log/stderr_log_sink.h"
#include "host/log/system_log.h"

namespace {

struct RecordingSink final : HostLogSink {
  std::vector<std::string> messages;
  void receive(const HostLogRecord& record) override {
    messages.push_back(hostRenderLogMessage(record.format, record.arguments));
  }
};

TEST(ScopedLogSinkTest, NestedScopesInstallAndRestoreInTurn) {
  HostSystemLog log("s", "c");
  auto write = [&log](const char* message) {
    log.write(HostLogLevel::error, "%s", HostLogArguments().addText(message).bytes());
  };
  auto outer = std::make_shared<RecordingSink>();
  auto inner = std::make_shared<RecordingSink>();
  {
    HostScopedLogSink outerScope(outer);
    write("outer 1");
    {
      HostScopedLogSink innerScope(inner);
      write("inner");
      {
        // A null sink in the innermost scope routes the write to stderr, which is captured here.
        HostScopedLogSink stderrScope(nullptr);
        testing::internal::CaptureStderr();
        write("to stderr");
        EXPECT_TRUE(testing::internal::GetCapturedStderr().ends_with(" error s c: to stderr\n"));
      }
      write("inner again");
    }
    write("outer 2");
  }
  EXPECT_EQ(outer->messages, (std::vector<std::string>{"outer 1", "outer 2"}));
  EXPECT_EQ(inner->messages, (std::vector<std::string>{"inner", "inner again"}));

  // Back to the process's own sink.
  const std::shared_ptr<HostLogSink> current = hostInstallLogSink(nullptr);
  // hostInstallLogSink returns the sink it replaces, which after all scopes have ended is the
  // stderr sink.
  EXPECT_EQ(current, hostStderrLogSink());
}

}  // namespace
