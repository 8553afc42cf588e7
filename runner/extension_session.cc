#include "runner/extension_session.h"

#include <new>
#include <optional>
#include <utility>

#include "host/base/escaping.h"
#include "host/base/lone_thread.h"

namespace {

// Runs one call into the extension; see RunnerExtensionSession::run.
template <typename Call>
void callExtension(Call&& call, std::string_view name, RunnerAnswerSlot& slot) {
  try {
    call();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    slot.extensionThrew(name);
  }
}

}  // namespace

std::unique_ptr<RunnerExtensionSession> RunnerExtensionSession::start(
    const std::filesystem::path& directory, const HostBundleLimits& limits,
    HostBundleDiagnostics diagnostics, std::string& error) {
  std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(directory, error);
  if (!bundle) return nullptr;
  bundle->setLimits(limits);
  bundle->setDiagnostics(std::move(diagnostics));
  const std::string infoFile = hostTerminalName((directory / "Info.json").string());
  const std::optional<HostValue> principal = bundle->infoValue(kHostPrincipalClassKey);
  const std::string* className = principal ? principal->asText() : nullptr;
  if (className == nullptr || className->empty()) {
    error = infoFile + ": no text \"PrincipalClass\"";
    return nullptr;
  }

  // The extension may read its bundle as it is made, so it is installed
  // first, and taken back if the class cannot be made.
  std::shared_ptr<HostResourceBundle> previousBundle = HostResourceBundle::extensionBundle();
  HostResourceBundle::setExtensionBundle(bundle);
  std::shared_ptr<HostNotificationServiceBase> extension;
  try {
    extension = HostClassRegistry::makeInstance(*className);
  } catch (...) {
    HostResourceBundle::setExtensionBundle(previousBundle);
    error = "principal class \"" + hostTerminalName(*className) + "\" (named in " + infoFile +
            ") threw while being made";
    return nullptr;
  }
  if (!extension) {
    HostResourceBundle::setExtensionBundle(previousBundle);
    error = infoFile + " names principal class \"" + hostTerminalName(*className) +
            "\", which is not part of this program";
    return nullptr;
  }
  return std::unique_ptr<RunnerExtensionSession>(
      new RunnerExtensionSession(std::move(bundle), std::move(extension)));
}

bool RunnerExtensionSession::run(const std::shared_ptr<HostNotificationRequest>& request,
                                 ContentHandler handler, RunnerAnswerSlot& slot,
                                 std::chrono::steady_clock::time_point deadline) {
  callExtension([&] { extension_->didReceive(request, std::move(handler)); }, "didReceive",
                slot);
  if (slot.isComplete() || slot.waitUntil(deadline)) return true;
  callExtension([&] { extension_->serviceExtensionTimeWillExpire(); },
                "serviceExtensionTimeWillExpire", slot);
  return false;
}

// The state is seq_cst where it meets `waiting_`: either the waiter sees
// the slot claimed or complete before it sleeps, or the deliverer sees the
// waiter and wakes it under the mutex, which the waiter holds until it
// sleeps. Nothing is lost in between.
bool RunnerAnswerSlot::claim() {
  std::uint8_t open = kOpen;
  if (!hostCompareExchange(state_, open, static_cast<std::uint8_t>(kClaimed),
                           std::memory_order_seq_cst)) {
    return false;
  }
  if (waiting_.load()) {
    std::lock_guard lock(mutex_);
    delivered_->notify_all();
  }
  return true;
}

void RunnerAnswerSlot::complete() {
  hostStore(state_, static_cast<std::uint8_t>(kComplete), std::memory_order_seq_cst);
  if (waiting_.load()) {
    std::lock_guard lock(mutex_);
    delivered_->notify_all();
  }
}

bool RunnerAnswerSlot::isComplete() const { return state_.load() == kComplete; }

bool RunnerAnswerSlot::waitUntil(std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock lock(mutex_);
    if (!delivered_) delivered_.emplace();
    waiting_.store(true);
    if (!delivered_->wait_until(lock, deadline, [&] { return state_.load() != kOpen; })) {
      return false;
    }
  }
  waitForCompletion();
  return true;
}

void RunnerAnswerSlot::waitForCompletion() {
  if (state_.load() == kComplete) return;
  std::unique_lock lock(mutex_);
  if (!delivered_) delivered_.emplace();
  waiting_.store(true);
  delivered_->wait(lock, [&] { return state_.load() == kComplete; });
}
