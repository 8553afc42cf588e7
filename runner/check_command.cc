/*
 * Runs the bundle check on one bundle and writes what it finds as text lines or JSON lines, as it
 * goes: the sink's two callbacks format each finding and each coverage into one shared buffer,
 * which is written out once it reaches kFlushBytes. The finding callback tallies errors and
 * warnings. After the check returns, a summary is appended and the rest is written. A failed write
 * sets the status, and that status is returned ahead of the pass or fail result.
 */
#include "runner/check_command.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/base/escaping.h"
#include "host/base/json_writer.h"
#include "runner/bundle_check.h"

namespace {

// A table against an empty development table counts as fully covered. Otherwise the share is
// printed with one decimal: 2 of 3 keys gives "66.7".
std::string percentOf(const RunnerCoverage& coverage) {
  const double percent = coverage.total == 0 ? 100.0
                                             : 100.0 * static_cast<double>(coverage.translated) /
                                                   static_cast<double>(coverage.total);
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", percent);
  return text;
}

// Output is written in blocks of about this size as findings come, so
// that a bundle with many findings is never held whole.
constexpr std::size_t kFlushBytes = 64 * 1024;

// File names, keys and messages come from the bundle: escaped for the
// terminal, so that none can forge a finding line or reorder one.
void appendTextFinding(const RunnerFinding& finding, std::string& out) {
  hostAppendTerminalName(finding.file, out);
  if (finding.line > 0) {
    // Piece by piece: GCC 12 misreads a chain of appended temporaries as
    // an overlapping copy.
    out.push_back(':');
    out.append(std::to_string(finding.line));
    out.push_back(':');
    out.append(std::to_string(finding.column));
  }
  out.append(": ");
  out.append(runnerFindingLevelName(finding.level));
  out.append(": ");
  if (finding.key) {
    hostAppendTerminalName(*finding.key, out);
    out.append(": ");
  }
  hostAppendTerminalName(finding.message, out);
  out.push_back('\n');
}

void appendTextCoverage(const RunnerCoverage& coverage, std::string& out) {
  out.append("coverage: ");
  hostAppendTerminalName(coverage.file, out);
  out.append(": " + std::to_string(coverage.translated) + " of " +
             std::to_string(coverage.total) + " keys (" + percentOf(coverage) + "%)");
  // The list of missing keys is written only when there is one, so a complete table's line ends at
  // the percentage.
  if (!coverage.missing.empty()) {
    out.append("; from the development language: ");
    for (std::size_t i = 0; i < coverage.missing.size(); ++i) {
      if (i > 0) out.append(", ");
      hostAppendTerminalName(coverage.missing[i], out);
    }
  }
  out.push_back('\n');
}

void appendJsonFinding(const RunnerFinding& finding, std::string& out) {
  out.append("{\"file\":");
  hostAppendJsonString(finding.file, out);
  // The line, the column and the key are left out rather than written as 0 or null, so a reader of
  // the JSON must treat them as optional.
  if (finding.line > 0) {
    out.append(",\"line\":" + std::to_string(finding.line) +
               ",\"column\":" + std::to_string(finding.column));
  }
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

// A coverage's counts as a JSON object; with `missing`, its keys too.
void appendJsonCoverage(const RunnerCoverage& coverage, bool missing, std::string& out) {
  out.append("{\"tag\":");
  hostAppendJsonString(coverage.tag, out);
  out.append(",\"file\":");
  hostAppendJsonString(coverage.file, out);
  out.append(",\"translated\":" + std::to_string(coverage.translated) +
             ",\"total\":" + std::to_string(coverage.total) + ",\"percent\":" + percentOf(coverage));
  // Each coverage's own line passes true and so always carries the array, even an empty one. The
  // summary passes false, because its copies have no keys left.
  if (missing) {
    out.append(",\"missing\":[");
    for (std::size_t j = 0; j < coverage.missing.size(); ++j) {
      if (j > 0) out.push_back(',');
      hostAppendJsonString(coverage.missing[j], out);
    }
    out.push_back(']');
  }
  out.push_back('}');
}

}  // namespace

int runCheckCommand(const RunnerContext& context) {
  const RunnerOptions& options = context.options;
  // Usage errors are caught here, before any file of the bundle is read.
  if (options.format == RunnerOutputFormat::html) {
    return runnerUsageError(context.program, "check writes --format text or json", context.io);
  }
  if (options.bundles.size() > 1) {
    return runnerUsageError(context.program, "check takes one --bundle", context.io);
  }
  const bool json = options.format == RunnerOutputFormat::json;
  std::size_t errors = 0;
  std::size_t warnings = 0;
  std::string out;
  // Each table's coverage counts, kept for the JSON summary; the keys it
  // lacks are written with its own line and not kept.
  std::vector<RunnerCoverage> counts;
  int status = kRunnerStatusOk;
  // With `always` false, this writes only once the buffer has reached kFlushBytes. After a write
  // has failed, every later call returns without writing.
  auto flush = [&](bool always) {
    if (status != kRunnerStatusOk || (!always && out.size() < kFlushBytes)) return;
    status = runnerWriteOutput(context.io, out);
    out.clear();
  };
  RunnerCheckSink sink;
  sink.finding = [&](const RunnerFinding& finding) {
    // Only the error level counts as an error; every other level counts as a warning.
    ++(finding.level == RunnerFindingLevel::error ? errors : warnings);
    json ? appendJsonFinding(finding, out) : appendTextFinding(finding, out);
    flush(false);
  };
  sink.coverage = [&](const RunnerCoverage& coverage) {
    if (json) {
      out.append("{\"coverage\":");
      appendJsonCoverage(coverage, true, out);
      out.append("}\n");
      // The copy drops its missing keys, so the summary holds only counts however many keys the
      // tables lack.
      RunnerCoverage count = coverage;
      count.missing.clear();
      counts.push_back(std::move(count));
    } else {
      appendTextCoverage(coverage, out);
    }
    flush(false);
  };
  RunnerCheckSettings settings;
  settings.maxTableBytes = options.maxTableBytes;
  settings.developmentLanguage = options.developmentLanguage;
  settings.lengthBudget = options.lengthBudget;
  runnerCheckBundle(runnerBundleDirectory(context), settings, sink);

  // With 0 errors and 2 warnings, the check passes unless --strict is given.
  const bool passed = errors == 0 && (!options.strict || warnings == 0);
  if (json) {
    out.append("{\"summary\":{\"errors\":" + std::to_string(errors) +
               ",\"warnings\":" + std::to_string(warnings) +
               ",\"passed\":" + (passed ? "true" : "false") + ",\"coverage\":[");
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) out.push_back(',');
      appendJsonCoverage(counts[i], false, out);
    }
    out.append("]}}\n");
  } else {
    out.append(std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
               std::to_string(warnings) + (warnings == 1 ? " warning\n" : " warnings\n"));
  }
  flush(true);
  // A failed write is reported in place of the check's outcome.
  if (status != kRunnerStatusOk) return status;
  return passed ? kRunnerStatusOk : kRunnerStatusCheckFailed;
}
