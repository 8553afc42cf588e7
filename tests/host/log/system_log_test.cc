/*
 * Tests the host system log. HostSystemLog::write takes a level, a format and the argument bytes
 * built by HostLogArguments, renders the message and hands the record to the installed sink, but
 * only when the level is at or above the minimum level. Records are read back either through a
 * HostEnvironment log capture or through a RecordingSink installed with HostScopedLogSink or
 * hostInstallLogSink. The sink and the minimum level are set through free functions, so every
 * HostSystemLog shares them.
 */
#include "host/log/system_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/log/log_arguments.h"
#include "host/log/log_render.h"
#include "host/log/scoped_log_sink.h"
#include "tests/support/host_environment.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One encoded argument: descriptor, size byte and the 8 value bytes
// (little-endian, as the machine stores them).
void appendItem(Bytes& bytes, std::uint8_t descriptor, std::uint64_t value) {
  bytes.push_back(descriptor);
  // The size byte is always 8 because every value is written as eight bytes, whatever its kind.
  bytes.push_back(8);
  // Byte i holds bits 8i to 8i+7, so the value 2 becomes 02 followed by seven zero bytes.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A text argument is encoded as the address of its characters, so expected bytes must use the same
// array the argument was built from.
std::uint64_t addressOf(const char* text) { return reinterpret_cast<std::uintptr_t>(text); }

// Records each message as the stderr sink would print it, and as a sink
// that keeps bytes would.
struct RecordingSink final : HostLogSink {
  // The three vectors are parallel, with one entry per received message.
  std::vector<std::string> lines;
  std::vector<std::string> verbatim;
  std::vector<bool> malformed;
  void receive(const HostLogRecord& record) override {
    std::string line;
    hostRenderLogLine(record, line);
    lines.push_back(std::move(line));
    // The verbatim form is the message text alone, without the level, subsystem and category
    // prefix that hostRenderLogLine adds.
    hostAppendVerbatimLogMessage(record, verbatim.emplace_back());
    malformed.push_back(record.malformed);
  }
};

TEST(SystemLogTest, EncodesArgumentsInTheAgreedLayout) {
  HostEnvironment environment;
  const LogCapture& capture = environment.captureLog();
  HostSystemLog log("com.example.notifications", "service");
  // A static array keeps one fixed address, which the expected encoding below repeats.
  static const char kName[] = "Ana";
  log.write(HostLogLevel::default_, "%ld of %ld for %s",
            HostLogArguments().addInteger(2).addInteger(-3).addText(kName).bytes());
  log.write(HostLogLevel::info, "started", HostLogArguments().bytes());

  ASSERT_EQ(capture.messages().size(), 2u);
  const CapturedMessage& withArguments = capture.messages()[0];
  // The second header byte is the argument count, 3 here.
  Bytes want = {2, 3};
  appendItem(want, 0x00, 2);
  // The cast keeps the two's-complement bits, so the low byte is FD and the other seven bytes are
  // FF.
  appendItem(want, 0x00, static_cast<std::uint64_t>(std::int64_t{-3}));
  appendItem(want, 0x20, addressOf(kName));
  EXPECT_EQ(withArguments.encoded, want);
  EXPECT_EQ(withArguments.level, HostLogLevel::default_);
  EXPECT_EQ(withArguments.subsystem, "com.example.notifications");
  EXPECT_EQ(withArguments.category, "service");
  EXPECT_EQ(withArguments.format, "%ld of %ld for %s");
  EXPECT_EQ(withArguments.rendered, "2 of -3 for Ana");

  const CapturedMessage& without = capture.messages()[1];
  // With no arguments, the encoding is the header alone, with a count of zero.
  EXPECT_EQ(without.encoded, (Bytes{0, 0}));
  EXPECT_TRUE(without.arguments.empty());
  EXPECT_EQ(without.rendered, "started");
}

TEST(SystemLogTest, TextArgumentEndsAtItsFirstNul) {
  HostEnvironment environment;
  const LogCapture& capture = environment.captureLog();
  HostSystemLog log("s", "c");
  // The array still holds the bytes after the NUL, but the rendered text stops at the first NUL.
  static const char kText[] = "visible\0hidden";
  log.write(HostLogLevel::error, "%s", HostLogArguments().addText(kText).bytes());
  ASSERT_EQ(capture.lines(), (std::vector<std::string>{"error: visible"}));
}

TEST(SystemLogTest, MarksAMalformedRecordAndShowsWhatDecoded) {
  auto sink = std::make_shared<RecordingSink>();
  HostScopedLogSink installed(sink);
  HostSystemLog log("s", "c");
  // The header announces two arguments, but only one item follows, so decoding runs short.
  Bytes bytes = {0, 2};  // two announced, one present
  appendItem(bytes, 0x00, 7);
  log.write(HostLogLevel::error, "%ld and %ld", bytes);
  // This well-formed write shows that the malformed flag does not carry over to the next record.
  log.write(HostLogLevel::error, "fine %ld", HostLogArguments().addInteger(8).bytes());

  ASSERT_EQ(sink->lines.size(), 2u);
  EXPECT_TRUE(sink->malformed[0]);
  // The start of the line before " error" is not fixed, so only the ending is compared.
  EXPECT_TRUE(sink->lines[0].ends_with(
      " error s c: 7 and <missing> <malformed arguments>\n")) << sink->lines[0];
  // What did decode is still shown, the absent argument as "<missing>", with the marker appended.
  EXPECT_EQ(sink->verbatim[0], "7 and <missing> <malformed arguments>");
  EXPECT_FALSE(sink->malformed[1]);
  EXPECT_TRUE(sink->lines[1].ends_with(" error s c: fine 8\n")) << sink->lines[1];
}

TEST(SystemLogLevelTest, DisabledLevelsReachNoSink) {
  EXPECT_EQ(hostMinimumLogLevel(), HostLogLevel::default_);  // the process default
  HostEnvironment environment;
  const LogCapture& capture = environment.captureLog(HostLogLevel::default_);
  HostSystemLog log("s", "c");
  // These results imply the order debug < info < default_ < error.
  EXPECT_FALSE(log.isEnabled(HostLogLevel::debug));
  EXPECT_FALSE(log.isEnabled(HostLogLevel::info));
  EXPECT_TRUE(log.isEnabled(HostLogLevel::default_));
  EXPECT_TRUE(log.isEnabled(HostLogLevel::error));

  log.write(HostLogLevel::debug, "debug %ld", HostLogArguments().addInteger(1).bytes());
  log.write(HostLogLevel::info, "info", HostLogArguments().bytes());
  log.write(HostLogLevel::error, "error", HostLogArguments().bytes());
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"error: error"}));

  // The same log object starts passing debug, so the level is checked on each write rather than
  // fixed at construction.
  hostSetMinimumLogLevel(HostLogLevel::debug);
  log.write(HostLogLevel::debug, "now on", HostLogArguments().bytes());
  EXPECT_EQ(capture.lines().back(), "debug: now on");
}

TEST(LogSinkTest, InstallReturnsThePreviousSinkAndNullRestoresStderr) {
  auto first = std::make_shared<RecordingSink>();
  auto second = std::make_shared<RecordingSink>();
  const std::shared_ptr<HostLogSink> original = hostInstallLogSink(first);
  // A sink is installed even before any test installs one; it is the one that writes to stderr.
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(hostInstallLogSink(second), first);

  HostSystemLog log("com.example.notifications", "runner");
  log.write(HostLogLevel::error, "to second", HostLogArguments().bytes());
  EXPECT_EQ(second->lines.size(), 1u);
  EXPECT_TRUE(first->lines.empty());

  // Installing null returns the sink it replaces and sends later records to stderr again.
  EXPECT_EQ(hostInstallLogSink(nullptr), second);
  testing::internal::CaptureStderr();
  log.write(HostLogLevel::error, "to %s", HostLogArguments().addText("stderr").bytes());
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(second->lines.size(), 1u);
  EXPECT_TRUE(written.ends_with(" error com.example.notifications runner: to stderr\n"))
      << written;
  // The first newline being the last character means exactly one line was written.
  EXPECT_EQ(written.find('\n'), written.size() - 1) << written;  // one line

  // Put the original sink back so that later tests see the default output.
  hostInstallLogSink(original);
}

}  // namespace
