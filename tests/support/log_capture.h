// Captures log messages instead of writing them to stderr, for as long as
// the LogCapture object lives, and sets the minimum level for that time.
#ifndef TESTS_SUPPORT_LOG_CAPTURE_H_
#define TESTS_SUPPORT_LOG_CAPTURE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/log_level.h"
#include "host/log_record.h"
#include "host/scoped_log_sink.h"

struct CapturedMessage {
  HostLogLevel level;
  std::string subsystem;
  std::string category;
  std::string format;
  std::vector<std::variant<std::int64_t, std::string>> arguments;
  std::vector<std::uint8_t> encoded;
  std::string rendered;  // the message with its placeholders filled
};

class LogCapture {
 public:
  explicit LogCapture(HostLogLevel minimum = HostLogLevel::debug);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<CapturedMessage>& messages() const;
  // "<level>: <rendered>" per message, for compact expectations.
  std::vector<std::string> lines() const;
  void clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> sink_;
  HostScopedLogSink installed_;
  HostLogLevel previousLevel_;
};

#endif  // TESTS_SUPPORT_LOG_CAPTURE_H_
