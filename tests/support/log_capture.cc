#include "tests/support/log_capture.h"

#include "host/log_render.h"
#include "host/system_log.h"

struct LogCapture::Sink : HostLogSink {
  std::vector<CapturedMessage> messages;

  void receive(const HostLogRecord& record) override {
    CapturedMessage m{record.level, std::string(record.subsystem),
                      std::string(record.category), std::string(record.format),
                      {}, {record.encoded.begin(), record.encoded.end()},
                      hostRenderLogMessage(record.format, record.arguments)};
    for (const HostLogArgument& a : record.arguments) {
      if (const auto* i = std::get_if<std::int64_t>(&a)) {
        m.arguments.emplace_back(*i);
      } else {
        m.arguments.emplace_back(std::string(std::get<std::string_view>(a)));
      }
    }
    messages.push_back(std::move(m));
  }
};

LogCapture::LogCapture(HostLogLevel minimum)
    : sink_(std::make_shared<Sink>()),
      installed_(sink_),
      previousLevel_(hostMinimumLogLevel()) {
  hostSetMinimumLogLevel(minimum);
}

LogCapture::~LogCapture() { hostSetMinimumLogLevel(previousLevel_); }

const std::vector<CapturedMessage>& LogCapture::messages() const { return sink_->messages; }

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  for (const CapturedMessage& m : sink_->messages) {
    out.push_back(std::string(hostLogLevelName(m.level)) + ": " + m.rendered);
  }
  return out;
}

void LogCapture::clear() { sink_->messages.clear(); }
