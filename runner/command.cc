#include "runner/command.h"

#include <string>
#include <system_error>

namespace {

std::filesystem::path programPath(const RunnerContext& context) {
  return context.arguments.empty() ? std::filesystem::path("host")
                                   : std::filesystem::path(context.arguments[0]);
}

bool isDirectory(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

int runnerUsageError(std::string_view program, std::string_view problem, RunnerIo& io) {
  std::string text(program);
  text.append(": ");
  text.append(problem);
  text.append("\nTry '");
  text.append(program);
  text.append(" --help' for more information.\n");
  (void)runnerWriteAll(io, RunnerStream::error, text);
  return kRunnerStatusUsage;
}

int runnerWriteOutput(RunnerIo& io, std::string_view text) {
  return runnerWriteAll(io, RunnerStream::output, text) == 0 ? kRunnerStatusOk
                                                             : kRunnerStatusWriteFailed;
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
