#include "runner/extension_session.h"

#include <new>
#include <optional>
#include <utility>

#include "host/base/escaping.h"

namespace {

// Runs one call into the extension; see RunnerExtensionSession::run.
template <typename Call>
void callExtension(Call&& call, std::string_view name,
                   const std::function<void(std::string_view)>& threw) {
  try {
    call();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    threw(name);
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
                                 std::chrono::steady_clock::time_point deadline,
                                 const std::function<void(std::string_view call)>& threw) {
  callExtension([&] { extension_->didReceive(request, std::move(handler)); }, "didReceive",
                threw);
  {
    std::unique_lock lock(slot.mutex);
    if (slot.delivered.wait_until(lock, deadline, [&] { return slot.answered; })) return true;
  }
  callExtension([&] { extension_->serviceExtensionTimeWillExpire(); },
                "serviceExtensionTimeWillExpire", threw);
  return false;
}
