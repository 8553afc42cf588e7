#include "runner/command.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "host/base/escaping.h"
#include "host/resource_bundle.h"

namespace {

// A time limit beyond this is treated as this (about 115 days), so that the
// deadline arithmetic cannot overflow.
constexpr double kLongestTimeLimitSeconds = 1e7;

std::filesystem::path programPath(const RunnerContext& context) {
  return context.arguments.empty() ? std::filesystem::path("host")
                                   : std::filesystem::path(context.arguments[0]);
}

bool isDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

// "<program>: <what>" and a line end.
std::string diagnosticLine(std::string_view program, std::string_view what) {
  // Escaped for the terminal: `what` may quote a file name or a text from
  // a bundle, and must stay one line that nothing in it can reorder.
  std::string text;
  hostAppendTerminalName(program, text);
  text.append(": ");
  hostAppendTerminalName(what, text);
  text.push_back('\n');
  return text;
}

}  // namespace

void runnerDiagnose(std::string_view program, std::string_view what, RunnerIo& io) {
  (void)runnerWriteAll(io, RunnerStream::error, diagnosticLine(program, what));
}

int runnerUsageError(std::string_view program, std::string_view problem, RunnerIo& io) {
  // One write, so that the two lines stay together.
  std::string text = diagnosticLine(program, problem);
  text.append("Try '");
  text.append(program);
  text.append(" --help' for more information.\n");
  (void)runnerWriteAll(io, RunnerStream::error, text);
  return kRunnerStatusUsage;
}

int runnerWriteOutput(RunnerIo& io, std::string_view text) {
  return runnerWriteAll(io, RunnerStream::output, text) == 0 ? kRunnerStatusOk
                                                             : kRunnerStatusWriteFailed;
}

std::chrono::steady_clock::duration runnerTimeLimit(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::min(seconds, kLongestTimeLimitSeconds)));
}

std::string runnerBundleVersion(const HostResourceBundle* bundle) {
  const std::optional<HostValue> value =
      bundle ? bundle->infoValue(kHostShortVersionStringKey) : std::nullopt;
  if (const std::string* text = value ? value->asText() : nullptr; text && !text->empty()) {
    return *text;
  }
  return "UnknownVersion";
}

std::filesystem::path runnerInstalledBundleDirectory(const std::filesystem::path& program) {
  // ZVK_DATADIR_FROM_BINDIR comes from the build, which knows the install's
  // folders.
  const std::string name = program.filename().string();
  return (program.parent_path() / ZVK_DATADIR_FROM_BINDIR / name / (name + ".bundle"))
      .lexically_normal();
}

std::filesystem::path runnerBundleDirectory(const RunnerContext& context) {
  if (context.options.bundle) return *context.options.bundle;
  const std::filesystem::path program = programPath(context);
  std::filesystem::path beside = program.parent_path() / (program.filename().string() + ".bundle");
  if (isDirectory(beside)) return beside;
  std::filesystem::path installed = runnerInstalledBundleDirectory(program);
  return isDirectory(installed) ? installed : beside;
}
