// One extension, made the way the runner's commands make it: the bundle in
// a directory opened under the run's limits, installed as the process's
// extension bundle, and its Info.json's principal class made through the
// class registry; then requests handed to it one at a time under a
// deadline. Serving and previewing both go through here, so a bundle that
// cannot be used is told in the same words by both.
//
// Use from the thread that owns the process's extension bundle. The
// session borrows nothing; the extension and the bundle are shared with
// whatever the extension keeps.
#ifndef RUNNER_EXTENSION_SESSION_H_
#define RUNNER_EXTENSION_SESSION_H_

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "host/notification_request.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"

// The slot one request's answer arrives in, shared with the content
// handler given to the extension. The handler sets `answered` under `mutex`
// and notifies `delivered`; what else it keeps is the command's business.
struct RunnerAnswerSlot {
  std::mutex mutex;
  std::condition_variable delivered;
  bool answered = false;
};

class RunnerExtensionSession {
 public:
  // Opens the bundle in `directory`, gives it `limits` and `diagnostics`,
  // installs it as the process's extension bundle and makes the class that
  // its Info.json names under "PrincipalClass". On failure: nullptr, the
  // process's previous bundle back in place, and `error` set to one line
  // naming the fault ("<dir>/Info.json names principal class \"X\", which
  // is not part of this program"); texts from the bundle in it are escaped
  // for a terminal.
  [[nodiscard]] static std::unique_ptr<RunnerExtensionSession> start(
      const std::filesystem::path& directory, const HostBundleLimits& limits,
      HostBundleDiagnostics diagnostics, std::string& error);

  RunnerExtensionSession(const RunnerExtensionSession&) = delete;
  RunnerExtensionSession& operator=(const RunnerExtensionSession&) = delete;

  const std::shared_ptr<HostResourceBundle>& bundle() const { return bundle_; }

  // Hands `request` to the extension with `handler`, then waits until
  // `slot.answered` or `deadline`. When no answer came by then, the
  // extension is told that its time expires. The host cannot interrupt a
  // call in progress, so the deadline holds where the runner has control
  // again. An exception from either call (std::bad_alloc aside, which
  // propagates) is passed to `threw` with the call's name ("didReceive",
  // "serviceExtensionTimeWillExpire"), and the run goes on as if the call
  // had returned. Returns whether the answer came by the deadline.
  bool run(const std::shared_ptr<HostNotificationRequest>& request, ContentHandler handler,
           RunnerAnswerSlot& slot, std::chrono::steady_clock::time_point deadline,
           const std::function<void(std::string_view call)>& threw);

 private:
  RunnerExtensionSession(std::shared_ptr<HostResourceBundle> bundle,
                         std::shared_ptr<HostNotificationServiceBase> extension)
      : bundle_(std::move(bundle)), extension_(std::move(extension)) {}

  std::shared_ptr<HostResourceBundle> bundle_;
  std::shared_ptr<HostNotificationServiceBase> extension_;
};

#endif  // RUNNER_EXTENSION_SESSION_H_
