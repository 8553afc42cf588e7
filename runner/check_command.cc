#include "runner/check_command.h"

#include <cstdio>
#include <string>

#include "host/base/escaping.h"
#include "host/base/json_writer.h"
#include "runner/bundle_check.h"

namespace {

std::string percentOf(const RunnerCoverage& coverage) {
  const double percent = coverage.total == 0 ? 100.0
                                             : 100.0 * static_cast<double>(coverage.translated) /
                                                   static_cast<double>(coverage.total);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", percent);
  return text;
}

void appendText(const RunnerBundleCheck& check, std::size_t errors, std::size_t warnings,
                std::string& out) {
  // File names, keys and messages come from the bundle: escaped for the
  // terminal, so that none can forge a finding line or reorder one.
  for (const RunnerFinding& finding : check.findings) {
    hostAppendTerminalName(finding.file, out);
    out.append(": ");
    if (finding.key) {
      hostAppendTerminalName(*finding.key, out);
      out.append(": ");
    }
    out.append(runnerFindingLevelName(finding.level));
    out.append(": ");
    hostAppendTerminalName(finding.message, out);
    out.push_back('\n');
  }
  for (const RunnerCoverage& coverage : check.coverage) {
    out.append("coverage: " + hostTerminalName(coverage.file) + ": " + std::to_string(coverage.translated) + " of " +
               std::to_string(coverage.total) + " keys (" + percentOf(coverage) + "%)");
    if (!coverage.missing.empty()) {
      out.append("; from the development language: ");
      for (std::size_t i = 0; i < coverage.missing.size(); ++i) {
        if (i > 0) out.append(", ");
        hostAppendTerminalName(coverage.missing[i], out);
      }
    }
    out.push_back('\n');
  }
  out.append(std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
             std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n"));
}

void appendJson(const RunnerBundleCheck& check, std::size_t errors, std::size_t warnings,
                bool passed, std::string& out) {
  for (const RunnerFinding& finding : check.findings) {
    out.append("{\"file\":");
    hostAppendJsonString(finding.file, out);
    if (finding.key) {
      out.append(",\"key\":");
      hostAppendJsonString(*finding.key, out);
    }
    out.append(",\"level\":");
    hostAppendJsonString(runnerFindingLevelName(finding.level), out);
    out.append(",\"message\":");
    hostAppendJsonString(finding.message, out);
    out.append("}\n");
  }
  out.append("{\"summary\":{\"errors\":" + std::to_string(errors) +
             ",\"warnings\":" + std::to_string(warnings) +
             ",\"passed\":" + (passed ? "true" : "false") + ",\"coverage\":[");
  for (std::size_t i = 0; i < check.coverage.size(); ++i) {
    const RunnerCoverage& coverage = check.coverage[i];
    if (i > 0) out.push_back(',');
    out.append("{\"tag\":");
    hostAppendJsonString(coverage.tag, out);
    out.append(",\"file\":");
    hostAppendJsonString(coverage.file, out);
    out.append(",\"translated\":" + std::to_string(coverage.translated) +
               ",\"total\":" + std::to_string(coverage.total) +
               ",\"percent\":" + percentOf(coverage) + ",\"missing\":[");
    for (std::size_t j = 0; j < coverage.missing.size(); ++j) {
      if (j > 0) out.push_back(',');
      hostAppendJsonString(coverage.missing[j], out);
    }
    out.append("]}");
  }
  out.append("]}}\n");
}

}  // namespace

int runCheckCommand(const RunnerContext& context) {
  const RunnerOptions& options = context.options;
  if (options.format == RunnerOutputFormat::html) {
    return runnerUsageError(context.program, "check writes --format text or json", context.io);
  }
  if (options.bundles.size() > 1) {
    return runnerUsageError(context.program, "check takes one --bundle", context.io);
  }
  const RunnerBundleCheck check = runnerCheckBundle(runnerBundleDirectory(context), options.maxTableBytes);
  std::size_t errors = 0;
  std::size_t warnings = 0;
  for (const RunnerFinding& finding : check.findings) {
    ++(finding.level == RunnerFindingLevel::error ? errors : warnings);
  }
  const bool passed = errors == 0 && (!options.strict || warnings == 0);
  std::string out;
  if (options.format == RunnerOutputFormat::json) {
    appendJson(check, errors, warnings, passed, out);
  } else {
    appendText(check, errors, warnings, out);
  }
  if (const int status = runnerWriteOutput(context.io, out); status != kRunnerStatusOk) {
    return status;
  }
  return passed ? kRunnerStatusOk : kRunnerStatusCheckFailed;
}
