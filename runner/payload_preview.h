// What one payload becomes in each language, worked out by the real
// extension: the principal class that a bundle's Info.json names, made
// through the class registry with that bundle installed, is handed the
// payload once per locale, in process (runner/extension_session.h). The
// host's deferred-string call tells which key the body was built from (the
// primary key, or fallback number N), and the bundle's render observer
// which table supplied its text and which ICU cases it took; for a
// suppressed notification, the captured log tells why.
//
// A run takes over the process's extension bundle, user locale, minimum log
// level, log sink and deferred-string observer, and puts each back as it
// found it. Use from the
// thread that owns them, while nothing else logs.
#ifndef RUNNER_PAYLOAD_PREVIEW_H_
#define RUNNER_PAYLOAD_PREVIEW_H_

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/locale.h"
#include "host/notification_content.h"
#include "host/resource_bundle.h"
#include "kit/notification_contract.h"

// One locale's outcome.
struct RunnerPreviewOutcome {
  std::string locale;                  // the tag
  bool suppressed = false;
  std::optional<std::string> title;    // the delivered title (the payload's when suppressed)
  std::optional<std::string> body;     // the delivered body; none when suppressed
  std::string key;                     // the format key used; empty when suppressed
  std::size_t fallback = 0;            // 0: the primary key; N: fallback key number N (from 1)
  std::string reason;                  // when suppressed: the log's message saying why
  std::vector<std::string> notes;      // what the bundle reported on the way ("<file>: <what>")
  // Where the body's text came from (none when suppressed): the table as
  // the bundle names it ("strings/en.json") and its tag, both empty when
  // no table holds the key; whether that table's language is not the
  // locale's (a pseudo-locale's body, made from the development language
  // by design, is not); the pseudo-locale; the ICU cases taken.
  std::string table;
  std::string tableTag;
  bool untranslated = false;
  std::optional<HostPseudoLocale> pseudo;
  std::vector<HostIcuTakenCase> cases;
};

// One bundle's outcomes, one per locale in the order asked.
struct RunnerPreviewColumn {
  std::filesystem::path bundle;
  std::string version;  // Info.json's ShortVersionString ("UnknownVersion" without one)
  std::vector<RunnerPreviewOutcome> outcomes;
};

// The locales a preview shows by default: each bundle's development
// language and the tag of each of its tables, in that order, each once.
[[nodiscard]] std::vector<HostLocale> runnerPreviewLocales(
    const std::vector<std::filesystem::path>& bundles);

// Runs `content` (whose request identifier is `identifier`) through the
// extension of the bundle in `directory` once per locale. std::nullopt with
// `error` set when the bundle cannot be opened or its class not made;
// `timeLimitSeconds` bounds the wait for each answer and `limits` the
// tables and bodies, as in serving.
[[nodiscard]] std::optional<RunnerPreviewColumn> runnerPreviewBundle(
    const std::filesystem::path& directory, std::string_view identifier,
    const HostContentFields& content, const std::vector<HostLocale>& locales,
    double timeLimitSeconds, const HostBundleLimits& limits, std::string& error);

#endif  // RUNNER_PAYLOAD_PREVIEW_H_
