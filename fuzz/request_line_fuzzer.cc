// Input lines through the whole program in-process: runner, principal class,
// kit and host, on a bundle whose string table holds hostile format texts.
//
// Whatever the bytes, the run ends with status 0, every input line gets
// exactly one answer line, each answer is a JSON object that our own parser
// reads back, and every line on the error stream is one whole log message
// (the extension's, or the runner's own under the program's name) or host
// diagnostic. Anything else aborts, which the fuzzer reports.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/json_reader.h"
#include "runner/runner.h"

namespace {

constexpr std::string_view kProgram = "request_line_fuzzer";
constexpr std::string_view kLogSource =
    " com.orvane.notification-service-extension ZVKNotificationExtensionCat: ";
// The runner's own records (a refused line, say), under the program's name.
constexpr std::string_view kRunnerLogSource = " request_line_fuzzer ZVKRunnerCat: ";

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n%.*s\n", kProgram.data(), static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The lines a reader sees: split at '\n', a last line without one included.
std::size_t countLines(std::string_view text) {
  if (text.empty()) return 0;
  const auto newlines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (text.back() == '\n' ? 0 : 1);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) fail("output does not end in a newline", text);
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// "2026-12-16T23:46:39.920998Z <level> <subsystem> <category>: ..."
bool isLogLine(std::string_view line) {
  if (line.size() < 28 || line[4] != '-' || line[10] != 'T' || line[19] != '.' ||
      line[26] != 'Z' || line[27] != ' ') {
    return false;
  }
  const std::string_view rest = line.substr(27);
  const std::size_t level = rest.find(' ', 1);
  if (level == std::string_view::npos) return false;
  const std::string_view source = rest.substr(level);
  return source.starts_with(kLogSource) || source.starts_with(kRunnerLogSource);
}

bool isDiagnostic(std::string_view line) {
  return line.starts_with(kProgram) && line.substr(kProgram.size()).starts_with(": ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> arguments = {
      std::string(kProgram), "--bundle", ZVK_FUZZ_FIXTURES "/hostile.bundle",
      "--locale", "en", "--log-level", "debug"};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  const int status = runHost(arguments, in, out, err);
  const std::string output = out.str();
  const std::string log = err.str();
  if (status != 0) fail("non-zero status", log);

  const std::vector<std::string_view> answers = splitLines(output);
  if (answers.size() != countLines(input)) fail("not one answer per input line", output);
  for (std::string_view answer : answers) {
    std::string error;
    const std::optional<HostValue> value = hostParseJson(answer, error, kHostJsonMaxDepthLimit);
    if (!value) fail("answer is not valid JSON: " + error, answer);
    const HostDictionary* object = value->asDictionary();
    if (object == nullptr || (object->find("content") == nullptr &&
                              object->find("error") == nullptr)) {
      fail("answer is neither content nor an error", answer);
    }
  }
  for (std::string_view line : splitLines(log)) {
    if (!isLogLine(line) && !isDiagnostic(line)) fail("error stream line is not one message", line);
  }
  return 0;
}
