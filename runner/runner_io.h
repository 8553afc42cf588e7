// The byte streams a run reads and writes: requests come from the input,
// answers go to the output, the log and the program's diagnostics to the
// error stream.
//
// An implementation offers them with the contract of read(2), write(2) and
// poll(2): short reads and writes, EAGAIN and EINTR included. The runner's
// loops (runner/line_reader.h and runnerWriteAll below) deal with all of
// them in one place, so the process's descriptors
// (runner/descriptor_io.h), in-memory streams (runner/stream_io.h) and a
// fuzzer's double go through the same code.
//
// A run can be asked to stop (the process was sent SIGTERM, SIGINT or
// SIGHUP): from then on the input reports `stop`, and the run answers what
// it has read, writes its output and ends.
//
// Writes to the output and to the error stream may come from different
// threads; an implementation must allow that.
#ifndef RUNNER_RUNNER_IO_H_
#define RUNNER_RUNNER_IO_H_

#include <chrono>
#include <cstddef>
#include <string_view>

enum class RunnerStream { input, output, error };

enum class RunnerReadiness {
  ready,     // a read or write now would not wait (it may still fail)
  notReady,  // it would wait
  stop,      // (input only) a stop was asked: read no more
};

class RunnerIo {
 public:
  virtual ~RunnerIo() = default;

  // As read(2) on the input: the count of bytes read into `into` (at most
  // `size`), 0 at the end of the input, or -1 with `error` set to the errno
  // value (EAGAIN, EINTR or a failure).
  virtual long read(char* into, std::size_t size, int& error) = 0;

  // As write(2) on the output or the error stream: the count of bytes
  // written from `from` (at most `size`), or -1 with `error` set.
  virtual long write(RunnerStream stream, const char* from, std::size_t size, int& error) = 0;

  // Whether `stream` can be read (input) or written now; with `wait`,
  // blocks until it can. On the input this is `stop` once a stop has been
  // asked, whether or not bytes are waiting; while waiting on the others a
  // stop is only noted.
  virtual RunnerReadiness poll(RunnerStream stream, bool wait) = 0;

  // The signal that asked the run to stop, or 0 while none has.
  virtual int stopSignal() const = 0;

  // Whether the input is a socket: an idle limit (--idle-timeout) applies
  // only then, so that a pipe or a file is never cut. By default it is not.
  [[nodiscard]] virtual bool inputIsSocket() const { return false; }

  // As poll(input, true), but gives up after `limit` and returns notReady
  // then. By default it waits without a limit, which suits an input that
  // is not a socket.
  virtual RunnerReadiness pollInputFor(std::chrono::milliseconds limit) {
    (void)limit;
    return poll(RunnerStream::input, true);
  }
};

// Writes all of `bytes` to `stream` (output or error), waiting whenever it
// is not ready and retrying after EINTR. Returns 0 once everything is
// written, else the errno value of the failure that stopped it.
[[nodiscard]] int runnerWriteAll(RunnerIo& io, RunnerStream stream, std::string_view bytes);

#endif  // RUNNER_RUNNER_IO_H_
