/*
 * Turns each log record into a self-contained CapturedMessage (owned strings, encoded bytes,
 * converted arguments and the rendered text) and formats the stored messages as level-prefixed
 * lines.
 */
#include "tests/support/log_capture.h"

#include <utility>

#include "host/log/log_render.h"

void LogCapture::receive(const HostLogRecord& record) {
  // Every view is copied into owned storage, and the text is rendered now from the record's own
  // format and arguments.
  CapturedMessage m{record.level, std::string(record.subsystem),
                    std::string(record.category), std::string(record.format),
                    {}, {record.encoded.begin(), record.encoded.end()},
                    hostRenderLogMessage(record.format, record.arguments)};
  // An int64 argument stays a number; any other alternative is read as a string_view.
  for (const HostLogArgument& a : record.arguments) {
    if (const auto* i = std::get_if<std::int64_t>(&a)) {
      m.arguments.emplace_back(*i);
    } else {
      m.arguments.emplace_back(std::string(std::get<std::string_view>(a)));
    }
  }
  messages_.push_back(std::move(m));
}

std::vector<std::string> LogCapture::lines() const {
  std::vector<std::string> out;
  for (const CapturedMessage& m : messages_) {
    out.push_back(std::string(hostLogLevelName(m.level)) + ": " + m.rendered);
  }
  return out;
}
