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

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/notification_request.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"

// The slot one request's answer arrives in, shared with the content
// handler given to the extension. Exactly one party delivers the answer:
// whoever `claim`s the slot first (the handler, or the runner when the time
// is up) fills in what the command keeps beside it and then calls
// `complete`; every later `claim` fails. A delivery made on the caller's
// thread, the usual case, costs two atomic operations and no lock; the
// mutex is taken only to wake a runner that waits for another thread.
//
// `claim` and `complete` may be called from any thread; the waits from one.
class RunnerAnswerSlot {
 public:
  RunnerAnswerSlot() = default;
  virtual ~RunnerAnswerSlot() = default;
  RunnerAnswerSlot(const RunnerAnswerSlot&) = delete;
  RunnerAnswerSlot& operator=(const RunnerAnswerSlot&) = delete;

  // True for the first caller only, which must then call `complete`.
  [[nodiscard]] bool claim();
  // Marks the claimed delivery done; what was written before is visible to
  // whoever sees the slot complete.
  void complete();
  // True once a claimed delivery is complete.
  [[nodiscard]] bool isComplete() const;
  // Waits until the slot is claimed or `deadline` passes, then, if it was
  // claimed, until the delivery is complete. Returns whether it was claimed.
  [[nodiscard]] bool waitUntil(std::chrono::steady_clock::time_point deadline);
  // Waits until a claimed delivery is complete.
  void waitForCompletion();

  // Told when a call into the extension threw (see RunnerExtensionSession::run),
  // with the call's name. Default: nothing.
  virtual void extensionThrew(std::string_view /*call*/) {}

 private:
  enum State : std::uint8_t { kOpen, kClaimed, kComplete };

  std::atomic<std::uint8_t> state_{kOpen};
  std::atomic<bool> waiting_{false};  // a waiter may sleep on `delivered_`
  std::mutex mutex_;
  // Made, under `mutex_`, by the first wait: a slot delivered on the
  // caller's thread never makes (or destroys) one.
  std::optional<std::condition_variable> delivered_;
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
  // `slot` is claimed (and its delivery complete) or `deadline` passes.
  // When no answer came by then, the extension is told that its time
  // expires. The host cannot interrupt a call in progress, so the deadline
  // holds where the runner has control again. An exception from either call
  // (std::bad_alloc aside, which propagates) is passed to
  // `slot.extensionThrew` with the call's name ("didReceive",
  // "serviceExtensionTimeWillExpire"), and the run goes on as if the call
  // had returned. Returns whether the answer came by the deadline.
  bool run(const std::shared_ptr<HostNotificationRequest>& request, ContentHandler handler,
           RunnerAnswerSlot& slot, std::chrono::steady_clock::time_point deadline);

 private:
  RunnerExtensionSession(std::shared_ptr<HostResourceBundle> bundle,
                         std::shared_ptr<HostNotificationServiceBase> extension)
      : bundle_(std::move(bundle)), extension_(std::move(extension)) {}

  std::shared_ptr<HostResourceBundle> bundle_;
  std::shared_ptr<HostNotificationServiceBase> extension_;
};

#endif  // RUNNER_EXTENSION_SESSION_H_
