#include "runner/command.h"

std::filesystem::path runnerBundleDirectory(const RunnerContext& context) {
  if (context.options.bundle) return *context.options.bundle;
  const std::filesystem::path program = context.arguments.empty()
                                            ? std::filesystem::path("host")
                                            : std::filesystem::path(context.arguments[0]);
  return program.parent_path() / (program.filename().string() + ".bundle");
}
