// A log sink that keeps every message it receives, decoded, for tests to
// inspect. Install one with HostEnvironment::captureLog.
#ifndef TESTS_SUPPORT_LOG_CAPTURE_H_
#define TESTS_SUPPORT_LOG_CAPTURE_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "host/log/log_record.h"

struct CapturedMessage {
  HostLogLevel level;
  std::string subsystem;
  std::string category;
  std::string format;
  std::vector<std::variant<std::int64_t, std::string>> arguments;
  std::vector<std::uint8_t> encoded;
  std::string rendered;  // the message with its placeholders filled
};

class LogCapture final : public HostLogSink {
 public:
  void receive(const HostLogRecord& record) override;

  const std::vector<CapturedMessage>& messages() const { return messages_; }
  // "<level>: <rendered>" per message, for compact expectations.
  std::vector<std::string> lines() const;
  void clear() { messages_.clear(); }

 private:
  std::vector<CapturedMessage> messages_;
};

#endif  // TESTS_SUPPORT_LOG_CAPTURE_H_
