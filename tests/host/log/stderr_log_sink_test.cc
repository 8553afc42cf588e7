/*
 * Checks that the default stderr sink writes each line from concurrent HostSystemLog handles
 * whole. Four threads write 200 lines each while stderr is captured. Every captured line must then
 * match the full timestamp, level, subsystem, category and message pattern, and the line count
 * must be 800.
 */
#include "host/log/stderr_log_sink.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/log/log_arguments.h"
#include "host/log/system_log.h"

namespace {

// The stderr sink is the one installed until another is: these messages go
// through a handle, as the extension's do.
TEST(StderrLogSinkTest, LinesFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 200;
  testing::internal::CaptureStderr();
  {
    // The jthreads join when this block ends, before the captured output is read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        HostSystemLog log("com.example.notifications", "worker");
        for (int i = 0; i < kLinesEach; ++i) {
          log.write(HostLogLevel::default_, "thread %ld line %ld %s",
                    HostLogArguments().addInteger(t).addInteger(i).addText("payload").bytes());
        }
      });
    }
  }
  std::istringstream written(testing::internal::GetCapturedStderr());
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{6}Z default com\.example\.notifications worker: )"
      R"(thread \d line \d+ payload)");
  int count = 0;
  for (std::string text; std::getline(written, text); ++count) {
    ASSERT_TRUE(std::regex_match(text, line)) << text;
  }
  EXPECT_EQ(count, kThreads * kLinesEach);
}

}  // namespace
