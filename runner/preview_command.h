// The preview command: what senders run to see what a payload becomes in
// every language, and in every app version they still reach, before
// sending it.
//
//   program preview [--bundle DIR]... [--locale TAG]... [--format text|json|html] [FILE]
//
// Reads one request line, or one user-info object, from FILE or the input
// and runs it through the real extension of each bundle once per locale
// (runner/payload_preview.h); the locales are each --locale, else each
// bundle's development language and table tags.
//   text   an aligned table for a terminal: the locale, then for each
//          bundle (headed by its ShortVersionString when there are several)
//          the key used and the body, or "suppressed" and the reason;
//          what the bundle reported follows as notes
//   json   one object per locale and bundle
//   html   one self-contained page (runner/preview_page.h)
#ifndef RUNNER_PREVIEW_COMMAND_H_
#define RUNNER_PREVIEW_COMMAND_H_

#include "runner/command.h"

// kRunnerStatusOk when every bundle was previewed; kRunnerStatusCannotStart
// when the payload cannot be read or a bundle not used (said on the error
// stream); kRunnerStatusUsage for a usage error; kRunnerStatusWriteFailed
// when the output fails.
[[nodiscard]] int runPreviewCommand(const RunnerContext& context);

#endif  // RUNNER_PREVIEW_COMMAND_H_
