#include "runner/serve_command.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/escaping.h"
#include "host/base/json_writer.h"
#include "host/base/lone_thread.h"
#include "host/base/locale.h"
#include "host/base/recycled_blocks.h"
#include "host/base/time_zone.h"
#include "host/log/log_render.h"
#include "host/notification_content.h"
#include "host/notification_request.h"
#include "host/notification_service_base.h"
#include "host/resource_bundle.h"
#include "host/log/scoped_log_sink.h"
#include "host/log/system_log.h"
#include "runner/extension_session.h"
#include "runner/line_reader.h"
#include "runner/log_target.h"
#include "runner/request_line.h"
#include "runner/runner_log.h"

namespace {

// Answers are collected here and handed to the output stream in blocks of
// about this size, or sooner when the input goes idle.
constexpr std::size_t kOutputBlockBytes = 64 * 1024;

// The lock of the error stream's block, which the serve loop takes for
// every log line. Taken and released while no other thread wants it, it
// costs one atomic operation each way, and none while the process has one
// thread (a std::mutex costs a call into the thread library each way, more
// than the rest of a short line's bookkeeping). A thread that finds it held
// marks it contended and sleeps on the atomic until the holder, seeing the
// mark, wakes it.
class ErrorStreamLock {
 public:
  void lock() {
    int state = kFree;
    if (hostCompareExchange(state_, state, static_cast<int>(kHeld), std::memory_order_acquire)) {
      return;
    }
    while (state_.exchange(kContended, std::memory_order_acquire) != kFree) {
      state_.wait(kContended, std::memory_order_relaxed);
    }
  }

  void unlock() {
    if (hostExchange(state_, static_cast<int>(kFree), std::memory_order_release) == kContended) {
      state_.notify_one();
    }
  }

 private:
  enum : int { kFree, kHeld, kContended };
  std::atomic<int> state_{kFree};
};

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
  // The block's size: kOutputBlockBytes of lines, after which it goes out,
  // and room beyond them for the usual line to be written straight into it.
  static constexpr std::size_t kLogBlockBytes = kOutputBlockBytes + 8 * 1024;

  ErrorStreamLock errorLock;
  RunnerIo* io = nullptr;
  std::string program;
  // The lines not yet written: the first `used` bytes of `block`.
  std::unique_ptr<char[]> block = std::make_unique_for_overwrite<char[]>(kLogBlockBytes);
  std::size_t used = 0;
  // A line put together before it goes into the block: one that takes the
  // appending renderer, or a diagnostic. Reused.
  std::string line;

  // Renders the message straight into the block when it surely fits and
  // needs no escape (the usual case): no line of its own to copy.
  void log(const HostLogRecord& record) {
    std::lock_guard lock(errorLock);
    if (io == nullptr) return;
    const std::size_t size =
        hostWritePlainLogLine(record, block.get() + used, kLogBlockBytes - used);
    if (size != 0) {
      used += size;
    } else {
      line.clear();
      hostRenderLogLine(record, line);
      appendPending(line);
    }
    if (used >= kOutputBlockBytes) writePendingLog();
  }

  // Writes one diagnostic line to the error stream, if the run is still on.
  // It may quote a file name or a text from the bundle: escaped for the
  // terminal, so that it stays one line that nothing in it can reorder.
  void diagnose(std::string_view message) {
    std::lock_guard lock(errorLock);
    if (io == nullptr) return;
    line.clear();
    hostAppendTerminalName(program, line);
    line.append(": ");
    hostAppendTerminalName(message, line);
    line.push_back('\n');
    appendPending(line);
    writePendingLog();
  }

  void flush() {
    std::lock_guard lock(errorLock);
    if (io == nullptr) return;
    writePendingLog();
  }

  void end() {
    flush();
    std::lock_guard lock(errorLock);
    io = nullptr;
  }

 private:
  // Called with errorLock held. Adds `text` after the pending lines; a text
  // larger than the block goes out on its own, after them.
  void appendPending(std::string_view text) {
    if (text.size() > kLogBlockBytes - used) {
      writePendingLog();
      if (text.size() > kLogBlockBytes) {
        (void)runnerWriteAll(*io, RunnerStream::error, text);
        return;
      }
    }
    std::memcpy(block.get() + used, text.data(), text.size());
    used += text.size();
  }

  // Called with errorLock held.
  void writePendingLog() {
    if (used == 0) return;
    (void)runnerWriteAll(*io, RunnerStream::error, std::string_view(block.get(), used));
    used = 0;
  }
};

class ErrorStreamLogSink final : public HostLogSink {
 public:
  explicit ErrorStreamLogSink(std::shared_ptr<Session> session) : session_(std::move(session)) {}

  void receive(const HostLogRecord& record) override { session_->log(record); }

 private:
  std::shared_ptr<Session> session_;
};

// One request's answer slot, which is also the receiver of its content
// handler, and the request itself in the same allocation (handed to the
// extension through an aliasing pointer), so that the identifier is kept
// once and the handler costs no allocation of its own. The first delivery
// appends the answer line straight to the runner's answers, from the
// content's fields, so that no copy of them is made; later ones are
// dropped and reported. `answers` is only written by the delivery that
// claims the slot, while the runner waits for it.
struct PendingAnswer final : RunnerAnswerSlot, HostContentReceiver {
  PendingAnswer(HostSharedText identifier, std::shared_ptr<HostNotificationContent> content,
                std::shared_ptr<Session> session, std::string& answers)
      : request(std::move(identifier), std::move(content)),
        session(std::move(session)),
        answers(answers) {}

  std::string_view identifier() const { return request.madeIdentifier(); }

  void receive(const std::shared_ptr<HostNotificationContent>& content) override {
    if (claim()) {
      // Not a conditional expression: that would copy the fields.
      if (content) {
        deliver(content->fields());
      } else {
        deliver(HostContentFields{});
      }
      return;
    }
    std::string message = "request ";
    hostAppendJsonString(identifier(), message);
    message.append(" was already answered; dropped a later content");
    session->diagnose(message);
  }

  // Appends the answer line for `fields`; on failure (memory) appends
  // nothing and marks the slot failed. Call with the slot claimed.
  void deliver(const HostContentFields& fields) {
    const std::size_t before = answers.size();
    try {
      appendAnswerLine(identifier(), fields, answers);
    } catch (...) {
      answers.resize(before);
      failed = true;
      complete();
      throw;
    }
    complete();
  }

  // An exception must not end the host: it is reported, and the request
  // goes on as if the call had returned.
  void extensionThrew(std::string_view call) override {
    std::string message = "request ";
    hostAppendJsonString(identifier(), message);
    message.append(": the extension threw from ");
    message.append(call);
    session->diagnose(message);
  }

  HostNotificationRequest request;
  std::shared_ptr<Session> session;
  std::string& answers;
  bool failed = false;  // set before `complete`, read after it
};

HostLocale startLocale(const RunnerOptions& options) {
  if (options.locale) return *options.locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    if (auto locale = HostLocale::fromPosixName(value)) return *locale;
  }
  return *HostLocale::fromTag(kHostDefaultLanguage);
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
// its line was read, so decoding counts against it. That moment is read
// from the coarse monotonic clock, the steady clock as of its last tick,
// which costs a memory read instead of a clock read: a fifth of the precise
// clock's cost, which a request served in microseconds notices. One tick
// (a few milliseconds) is added to the limit, so a deadline is never early
// and late by at most a tick. The host starts no threads and cannot
// interrupt a call in progress; the deadline is enforced where the runner
// has control again: once didReceive has returned, the answer is awaited
// only until the deadline, then the extension is told its time expires.
//
// --idle-timeout: when the input is a socket, no complete line for that
// long ends the run as the end of the input would (status 0), after every
// complete line is answered, with one record of the runner's log.
//
// Every line answered with an error also gets one record of the runner's
// log, at error level: its number and the reason, never its content.
class Server {
 public:
  Server(std::unique_ptr<RunnerExtensionSession> extension, std::shared_ptr<Session> session,
         const RunnerOptions& options, RunnerIo& io, const RunnerLog& log)
      : extension_(std::move(extension)),
        session_(std::move(session)),
        options_(options),
        io_(io),
        log_(log),
        timeLimit_(runnerTimeLimit(options.timeLimitSeconds)) {
    buffer_.reserve(kOutputBlockBytes + 4096);
    timespec tick{};
    coarseClock_ = clock_getres(CLOCK_MONOTONIC_COARSE, &tick) == 0;
    if (coarseClock_) timeLimit_ += durationOf(tick);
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
    const auto arrival = arrivalTime();
    const std::size_t answersBefore = buffer_.size();
    try {
      serveRequest(line, lineNumber, arrival + timeLimit_);
    } catch (const std::bad_alloc&) {
      buffer_.resize(answersBefore);
      refuse(kOutOfMemory, lineNumber, std::nullopt);
    }
  }

  static std::chrono::steady_clock::duration durationOf(const timespec& time) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
  }

  // Now on the steady clock, up to one tick behind when the coarse clock is
  // there (timeLimit_ holds the tick then).
  std::chrono::steady_clock::time_point arrivalTime() const {
    timespec now{};
    if (coarseClock_ && clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
      return std::chrono::steady_clock::time_point(durationOf(now));
    }
    return std::chrono::steady_clock::now();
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
    if (request->timeZone) HostTimeZone::setUserTimeZone(*request->timeZone);

    // The slot and the content come from the thread's spare blocks: a
    // request's objects reuse those of the request before.
    auto pending = std::allocate_shared<PendingAnswer>(
        HostRecyclingAllocator<PendingAnswer>(), std::move(request->identifier),
        std::allocate_shared<HostNotificationContent>(
            HostRecyclingAllocator<HostNotificationContent>(), std::move(request->content)),
        session_, buffer_);
    const std::shared_ptr<HostNotificationRequest> notification(pending, &pending->request);

    bool answered = false;
    try {
      answered = extension_->run(
          notification, ContentHandler(std::shared_ptr<HostContentReceiver>(pending)), *pending,
          deadline);
    } catch (...) {
      // A delivery from another thread may be writing to the answers: it is
      // shut out, or waited for, before the caller drops what was written.
      if (pending->claim()) {
        pending->complete();
      } else {
        pending->waitForCompletion();
      }
      throw;
    }
    if (!answered) {
      if (pending->claim()) {
        // Nothing came in time: the notification goes out as it arrived.
        pending->deliver(pending->request.notificationContent()->HostNotificationContent::fields());
      } else {
        pending->waitForCompletion();
      }
    }
    if (pending->failed) throw std::bad_alloc();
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

  std::unique_ptr<RunnerExtensionSession> extension_;
  std::shared_ptr<Session> session_;
  const RunnerOptions& options_;
  RunnerIo& io_;
  const RunnerLog& log_;
  std::chrono::steady_clock::duration timeLimit_;  // a tick added with coarseClock_
  bool coarseClock_ = false;
  std::string buffer_;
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

  HostLocale::setUserLocale(startLocale(context.options));
  std::string problem;
  // A string table that cannot be used, or a body cut at the limit, is
  // reported in order with the log: as a line on the error stream, or as a
  // record of the runner's log when the log goes to the journal.
  auto runnerLog = std::make_shared<const RunnerLog>(context.program);
  const bool toJournal = runnerLogsToJournal(context);
  HostTimeZone::setUserTimeZone(context.options.timeZone ? *context.options.timeZone
                                                         : HostTimeZone::systemZone());
  std::unique_ptr<RunnerExtensionSession> extension = RunnerExtensionSession::start(
      runnerBundleDirectory(context),
      HostBundleLimits{context.options.maxTableBytes, context.options.maxBodyBytes},
      [session, toJournal, runnerLog](const std::filesystem::path& file, std::string_view what) {
        std::string message = file.string();
        message.append(": ");
        message.append(what);
        if (toJournal) {
          runnerLog->bundleProblem(message);
        } else {
          session->diagnose(message);
        }
      },
      problem);
  if (!extension) {
    session->diagnose("cannot start: " + problem);
    return kRunnerStatusCannotStart;
  }

  Server server(std::move(extension), session, context.options, context.io, *runnerLog);
  return server.run();
}

