#include "runner/runner_log.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::int64_t asLogInteger(std::size_t value) {
  return value > static_cast<std::size_t>(INT64_MAX) ? INT64_MAX
                                                     : static_cast<std::int64_t>(value);
}

// Calls `write` with `text` NUL-terminated, as the log takes texts: copied
// on the stack when it is short, as the runner's reasons are, so that a
// record costs no allocation. A NUL inside ends the text either way.
template <typename Write>
void withTerminated(std::string_view text, Write&& write) {
  char small[256];
  if (text.size() < sizeof small) {
    if (!text.empty()) std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    write(static_cast<const char*>(small));
  } else {
    const std::string copy(text);
    write(copy.c_str());
  }
}

}  // namespace

RunnerLog::RunnerLog(std::string_view program)
    : log_(std::string(program), std::string(kCategory)) {}

void RunnerLog::refusedLine(std::size_t lineNumber, std::string_view reason) const {
  if (!log_.isEnabled(HostLogLevel::error)) return;
  withTerminated(reason, [&](const char* text) {
    log_.write(HostLogLevel::error, "Refused input line %ld: %s",
               HostLogArguments().addInteger(asLogInteger(lineNumber)).addText(text).bytes());
  });
}

void RunnerLog::idleLimitReached(std::string_view seconds, std::size_t answered) const {
  if (!log_.isEnabled(HostLogLevel::default_)) return;
  withTerminated(seconds, [&](const char* text) {
    log_.write(HostLogLevel::default_,
               "Closing the connection: no complete line for %s seconds; %ld lines answered",
               HostLogArguments().addText(text).addInteger(asLogInteger(answered)).bytes());
  });
}

void RunnerLog::bundleProblem(std::string_view message) const {
  if (!log_.isEnabled(HostLogLevel::error)) return;
  withTerminated(message, [&](const char* text) {
    log_.write(HostLogLevel::error, "%s", HostLogArguments().addText(text).bytes());
  });
}
