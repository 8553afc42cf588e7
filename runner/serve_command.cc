#include "runner/serve_command.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "host/json_writer.h"
#include "host/locale.h"
#include "host/log_render.h"
#include "host/notification_content.h"
#include "host/notification_request.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"
#include "host/scoped_log_sink.h"
#include "host/system_log.h"
#include "runner/line_reader.h"
#include "runner/log_target.h"
#include "runner/request_line.h"
#include "runner/runner_log.h"

namespace {

// Answers are collected here and handed to the output stream in blocks of
// about this size, or sooner when the input goes idle.
constexpr std::size_t kOutputBlockBytes = 64 * 1024;

// What outlives one run: content handlers and the log sink may be kept by
// the extension (or a test) after runHost returns, and may be called from
// another thread. `io` is cleared when the run ends; after that they write
// nothing.
//
// Log lines are collected and handed to the error stream in blocks, when the
// answers are flushed, and before each host diagnostic (so the order of
// lines is kept): a write per log line would cost more than serving the
// request. A failed write to the error stream is not a reason to stop
// serving: what it held is dropped.
struct Session {
  std::mutex errorMutex;
  RunnerIo* io = nullptr;
  std::string program;
  std::string pendingLog;

  // Renders the message straight into the pending block: no line of its
  // own to allocate and copy.
  void log(const HostLogRecord& record) {
    std::lock_guard lock(errorMutex);
    if (io == nullptr) return;
    hostRenderLogLine(record, pendingLog);
    if (pendingLog.size() >= kOutputBlockBytes) writePendingLog();
  }

  // Writes one diagnostic line to the error stream, if the run is still on.
  void diagnose(std::string_view message) {
    std::lock_guard lock(errorMutex);
    if (io == nullptr) return;
    pendingLog.append(program);
    pendingLog.append(": ");
    pendingLog.append(message);
    pendingLog.push_back('\n');
    writePendingLog();
  }

  void flush() {
    std::lock_guard lock(errorMutex);
    if (io == nullptr) return;
    writePendingLog();
  }

  void end() {
    flush();
    std::lock_guard lock(errorMutex);
    io = nullptr;
  }

 private:
  // Called with errorMutex held.
  void writePendingLog() {
    if (pendingLog.empty()) return;
    (void)runnerWriteAll(*io, RunnerStream::error, pendingLog);
    pendingLog.clear();
  }
};

class ErrorStreamLogSink final : public HostLogSink {
 public:
  explicit ErrorStreamLogSink(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  void receive(const HostLogRecord& record) override { session_->log(record); }

 private:
  std::shared_ptr<Session> session_;
};

// One request's answer slot, shared with its content handler. The first
// delivery writes the answer line; later ones are dropped and reported.
struct PendingAnswer {
  std::shared_ptr<Session> session;
  std::string identifier;
  std::mutex mutex;
  std::condition_variable delivered;
  bool answered = false;
  std::string answerLine;
};

// The answer line is written at delivery, straight from the content's
// fields, so that no copy of them is made.
ContentHandler makeHandler(const std::shared_ptr<PendingAnswer>& pending) {
  return [pending](std::shared_ptr<HostNotificationContent> content) {
    {
      std::lock_guard lock(pending->mutex);
      if (!pending->answered) {
        pending->answered = true;
        if (content) {
          appendAnswerLine(pending->identifier, content->fields(), pending->answerLine);
        } else {
          appendAnswerLine(pending->identifier, HostContentFields{}, pending->answerLine);
        }
        pending->delivered.notify_all();
        return;
      }
    }
    std::string message = "request ";
    hostAppendJsonString(pending->identifier, message);
    message.append(" was already answered; dropped a later content");
    pending->session->diagnose(message);
  };
}

HostLocale startLocale(const RunnerOptions& options) {
  if (options.locale) return *options.locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    if (auto locale = HostLocale::fromPosixName(value)) return *locale;
  }
  return *HostLocale::fromTag("en");
}

// Text from the bundle, escaped as the log escapes texts, so that it cannot
// forge a line or drive the terminal.
std::string escaped(std::string_view text) {
  std::string out;
  hostAppendLogEscaped(text, out);
  return out;
}

std::string_view signalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

// Serves the requests of one run; owns the output buffer and the clock.
//
// --time-limit: a request's deadline is its time limit after the moment
// its line was read, so decoding counts against it. The host starts no
// threads and cannot interrupt a call in progress; the deadline is
// enforced where the runner has control again: once didReceive has
// returned, the answer is awaited only until the deadline, then the
// extension is told its time expires.
//
// --idle-timeout: when the input is a socket, no complete line for that
// long ends the run as the end of the input would (status 0), after every
// complete line is answered, with one record of the runner's log.
//
// Every line answered with an error also gets one record of the runner's
// log, at error level: its number and the reason, never its content.
class Server {
 public:
  Server(std::shared_ptr<HostNotificationServiceBase> extension, std::shared_ptr<Session> session,
         const RunnerOptions& options, RunnerIo& io, const RunnerLog& log)
      : extension_(std::move(extension)),
        session_(std::move(session)),
        options_(options),
        io_(io),
        log_(log),
        timeLimit_(runnerTimeLimit(options.timeLimitSeconds)) {
    buffer_.reserve(kOutputBlockBytes + 4096);
  }

  // Reads to the end of the input; returns the exit status.
  int run() {
    LineReader reader(io_, options_.maxLineBytes, [this] { return flush(); },
                      runnerTimeLimit(options_.idleTimeoutSeconds));
    std::size_t lineNumber = 0;
    std::string_view line;
    for (;;) {
      switch (reader.next(line)) {
        case LineReader::Status::line:
          ++lineNumber;
          serve(line, lineNumber);
          break;
        case LineReader::Status::tooLong:
          ++lineNumber;
          refuse("line longer than " + std::to_string(options_.maxLineBytes) + " bytes",
                 lineNumber, std::nullopt);
          break;
        case LineReader::Status::noMemory:
          ++lineNumber;
          refuse(kOutOfMemory, lineNumber, std::nullopt);
          break;
        case LineReader::Status::end:
          return finish(kRunnerStatusOk);
        case LineReader::Status::idleLimit: {
          char seconds[32];
          const auto written =
              std::to_chars(seconds, seconds + sizeof seconds, options_.idleTimeoutSeconds);
          log_.idleLimitReached(std::string_view(seconds, written.ptr - seconds), lineNumber);
          return finish(kRunnerStatusOk);
        }
        case LineReader::Status::readFailed: {
          const int status = finish(kRunnerStatusReadFailed);
          if (status == kRunnerStatusReadFailed) {
            std::string message = "cannot read the input (";
            message.append(std::strerror(reader.readError()));
            message.append("); stopping");
            session_->diagnose(message);
          }
          return status;
        }
        case LineReader::Status::stopAsked: {
          const int signal = io_.stopSignal();
          const int status = finish(kRunnerStatusSignalBase + signal);
          if (status != kRunnerStatusWriteFailed) {
            std::string message = "stopping on ";
            message.append(signalName(signal));
            message.append(" after answering every line read");
            session_->diagnose(message);
          }
          return status;
        }
        case LineReader::Status::idleFailed:
          return writeFailed();
      }
      if (buffer_.size() >= kOutputBlockBytes && !writeBuffer()) return writeFailed();
    }
  }

 private:
  static constexpr std::string_view kOutOfMemory = "out of memory";

  // Answers one line. Running out of memory anywhere in it (the answer
  // line's buffer aside) answers the line with an error instead.
  void serve(std::string_view line, std::size_t lineNumber) {
    const auto arrival = std::chrono::steady_clock::now();
    const std::size_t answersBefore = buffer_.size();
    try {
      serveRequest(line, lineNumber, arrival + timeLimit_);
    } catch (const std::bad_alloc&) {
      buffer_.resize(answersBefore);
      std::string().swap(spareAnswerLine_);
      refuse(kOutOfMemory, lineNumber, std::nullopt);
    }
  }

  // Answers a line with an error and logs that it was refused. The record
  // is left out when there is no memory for it; the answer never is.
  void refuse(std::string_view reason, std::size_t lineNumber,
              const std::optional<std::string>& identifier) {
    appendErrorLine(reason, lineNumber, identifier, buffer_);
    try {
      log_.refusedLine(lineNumber, reason);
    } catch (const std::bad_alloc&) {
    }
  }

  void serveRequest(std::string_view line, std::size_t lineNumber,
                    std::chrono::steady_clock::time_point deadline) {
    std::optional<RequestLine> request =
        decodeRequestLine(line, options_.maxDepth, decodeError_);
    if (!request) {
      refuse(decodeError_.message, lineNumber, decodeError_.identifier);
      return;
    }
    if (request->locale) HostLocale::setUserLocale(*request->locale);

    auto pending = std::make_shared<PendingAnswer>();
    pending->session = session_;
    pending->identifier = request->identifier;
    // The line is written into the last request's string, whose capacity is
    // kept.
    pending->answerLine = std::move(spareAnswerLine_);
    auto original = std::make_shared<HostNotificationContent>(std::move(request->content));
    auto notification = std::make_shared<HostNotificationRequest>(request->identifier, original);

    callExtension(*pending, [&] { extension_->didReceive(notification, makeHandler(pending)); },
                  "didReceive");
    if (!awaitAnswer(*pending, deadline)) {
      callExtension(*pending, [&] { extension_->serviceExtensionTimeWillExpire(); },
                    "serviceExtensionTimeWillExpire");
      std::lock_guard lock(pending->mutex);
      if (!pending->answered) {
        // Nothing came in time: the notification goes out as it arrived.
        pending->answered = true;
        appendAnswerLine(pending->identifier, original->HostNotificationContent::fields(),
                             pending->answerLine);
      }
    }
    std::lock_guard lock(pending->mutex);
    buffer_.append(pending->answerLine);
    spareAnswerLine_ = std::move(pending->answerLine);
    spareAnswerLine_.clear();
  }

  // True when the answer came by `deadline`.
  static bool awaitAnswer(PendingAnswer& pending, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(pending.mutex);
    return pending.delivered.wait_until(lock, deadline, [&] { return pending.answered; });
  }

  // Runs one call into the extension. An exception must not end the host:
  // it is reported, and the request goes on as if the call had returned.
  template <typename Call>
  void callExtension(const PendingAnswer& pending, Call&& call, std::string_view what) {
    try {
      call();
    } catch (const std::bad_alloc&) {
      throw;  // the request is answered as out of memory
    } catch (...) {
      std::string message = "request ";
      hostAppendJsonString(pending.identifier, message);
      message.append(": the extension threw from ");
      message.append(what);
      session_->diagnose(message);
    }
  }

  bool writeBuffer() {
    if (buffer_.empty()) return true;
    const int error = runnerWriteAll(io_, RunnerStream::output, buffer_);
    buffer_.clear();
    return error == 0;
  }

  bool flush() {
    session_->flush();
    return writeBuffer();
  }

  // Writes what is left; `status` unless that fails.
  int finish(int status) { return flush() ? status : writeFailed(); }

  int writeFailed() {
    session_->diagnose("cannot write to the output; stopping");
    return kRunnerStatusWriteFailed;
  }

  std::shared_ptr<HostNotificationServiceBase> extension_;
  std::shared_ptr<Session> session_;
  const RunnerOptions& options_;
  RunnerIo& io_;
  const RunnerLog& log_;
  std::chrono::steady_clock::duration timeLimit_;
  std::string buffer_;
  std::string spareAnswerLine_;
  RequestLineError decodeError_;
};

// Ends the session (so that handlers kept past the run write nothing) on
// every path out.
class SessionScope {
 public:
  explicit SessionScope(std::shared_ptr<Session> session) : session_(std::move(session)) {}
  ~SessionScope() { session_->end(); }
  SessionScope(const SessionScope&) = delete;
  SessionScope& operator=(const SessionScope&) = delete;

 private:
  std::shared_ptr<Session> session_;
};

}  // namespace

int runServeCommand(const RunnerContext& context) {
  auto session = std::make_shared<Session>();
  session->io = &context.io;
  session->program = context.program;
  SessionScope sessionScope(session);
  hostSetMinimumLogLevel(context.options.logLevel);
  HostScopedLogSink logSink(
      runnerLogSink(context, std::make_shared<ErrorStreamLogSink>(session)));

  const std::filesystem::path bundleDir = runnerBundleDirectory(context);
  std::string problem;
  std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(bundleDir, problem);
  if (!bundle) {
    session->diagnose("cannot start: " + problem);
    return kRunnerStatusCannotStart;
  }
  bundle->setLimits(HostBundleLimits{context.options.maxTableBytes, context.options.maxBodyBytes});
  // A string table that cannot be used, or a body cut at the limit, is
  // reported in order with the log: as a line on the error stream, or as a
  // record of the runner's log when the log goes to the journal.
  auto runnerLog = std::make_shared<const RunnerLog>(context.program);
  const bool toJournal = runnerLogsToJournal(context);
  bundle->setDiagnostics([session, toJournal, runnerLog](const std::filesystem::path& file,
                                                         std::string_view what) {
    std::string message = file.string();
    message.append(": ");
    message.append(what);
    if (toJournal) {
      runnerLog->bundleProblem(message);
    } else {
      session->diagnose(message);
    }
  });
  const std::string infoFile = (bundleDir / "Info.json").string();
  const std::optional<HostValue> principal = bundle->infoValue(kHostPrincipalClassKey);
  const std::string* className = principal ? principal->asText() : nullptr;
  if (className == nullptr || className->empty()) {
    session->diagnose("cannot start: " + infoFile + ": no text \"PrincipalClass\"");
    return kRunnerStatusCannotStart;
  }

  HostLocale::setUserLocale(startLocale(context.options));
  // The extension may read its bundle as it is made, so it is installed
  // first, and taken back if the class cannot be made.
  std::shared_ptr<HostResourceBundle> previousBundle = HostResourceBundle::extensionBundle();
  HostResourceBundle::setExtensionBundle(bundle);
  std::shared_ptr<HostNotificationServiceBase> extension;
  try {
    extension = HostClassRegistry::makeInstance(*className);
  } catch (...) {
    HostResourceBundle::setExtensionBundle(previousBundle);
    session->diagnose("cannot start: principal class \"" + escaped(*className) + "\" (named in " +
                      infoFile + ") threw while being made");
    return kRunnerStatusCannotStart;
  }
  if (!extension) {
    HostResourceBundle::setExtensionBundle(previousBundle);
    session->diagnose("cannot start: " + infoFile + " names principal class \"" +
                      escaped(*className) + "\", which is not part of this program");
    return kRunnerStatusCannotStart;
  }

  Server server(std::move(extension), session, context.options, context.io, *runnerLog);
  return server.run();
}

