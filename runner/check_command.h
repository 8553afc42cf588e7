// The check command: what a translator or a project's CI runs on a bundle
// before it ships (runner/bundle_check.h lists what is found).
//
//   program check [--bundle DIR] [--strict] [--format text|json]
//
// text: one finding per line, "<file>: <key>: <level>: <sentence>" (the key
// left out for a finding about a whole file), files relative to the
// bundle, so that editors and CI logs link them; then one coverage line per
// translation and a line of counts. json: one object per finding, then one
// summary object.
#ifndef RUNNER_CHECK_COMMAND_H_
#define RUNNER_CHECK_COMMAND_H_

#include "runner/command.h"

// kRunnerStatusOk when nothing is wrong (warnings allowed unless --strict),
// 1 when something is, kRunnerStatusUsage for a usage error (html, several
// bundles, an operand), kRunnerStatusWriteFailed when the output fails.
[[nodiscard]] int runCheckCommand(const RunnerContext& context);

inline constexpr int kRunnerStatusCheckFailed = 1;

#endif  // RUNNER_CHECK_COMMAND_H_
