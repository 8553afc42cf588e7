#include "runner/runner_log.h"

#include <cstdint>
#include <string>

namespace {

std::int64_t asLogInteger(std::size_t value) {
  return value > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX
                                                     : static_cast<std::int64_t>(value);
}

}  // namespace

RunnerLog::RunnerLog(std::string_view program)
    : log_(std::string(program), std::string(kCategory)) {}

void RunnerLog::refusedLine(std::size_t lineNumber, std::string_view reason) const {
  if (!log_.isEnabled(HostLogLevel::error)) return;
  const std::string text(reason);
  log_.write(HostLogLevel::error, "Refused input line %ld: %s",
             HostLogArguments().addInteger(asLogInteger(lineNumber)).addText(text.c_str()).bytes());
}

void RunnerLog::idleLimitReached(std::string_view seconds, std::size_t answered) const {
  if (!log_.isEnabled(HostLogLevel::default_)) return;
  const std::string text(seconds);
  log_.write(HostLogLevel::default_,
             "Closing the connection: no complete line for %s seconds; %ld lines answered",
             HostLogArguments().addText(text.c_str()).addInteger(asLogInteger(answered)).bytes());
}

void RunnerLog::bundleProblem(std::string_view message) const {
  if (!log_.isEnabled(HostLogLevel::error)) return;
  const std::string text(message);
  log_.write(HostLogLevel::error, "%s", HostLogArguments().addText(text.c_str()).bytes());
}
