// The process's standard descriptors as the runner's streams: 0 the input,
// 1 the output, 2 the error stream, used with read(2), write(2) and poll(2)
// as they are (blocking or not, pipes, sockets, terminals or files).
//
// A descriptor that is closed when the run starts is held open on
// /dev/null, so that no file the run opens takes its number, and reported
// as the failure it is (EBADF) on the input and the output; writes to a
// closed error stream are dropped.
//
// The input counts as a socket (RunnerIo::inputIsSocket) when descriptor 0
// is one as the run starts, as under socket activation.
//
// Stop signals: while one of these exists, SIGTERM, SIGINT and SIGHUP are
// blocked and taken from a signalfd that every wait on the input also
// watches. The first one asks the run to stop and unblocks them again, so
// that a second one ends the process at once. One per process, on the
// thread that runs the host.
#ifndef RUNNER_DESCRIPTOR_IO_H_
#define RUNNER_DESCRIPTOR_IO_H_

#include <signal.h>

#include <atomic>

#include "runner/runner_io.h"

class RunnerDescriptorIo final : public RunnerIo {
 public:
  RunnerDescriptorIo();
  ~RunnerDescriptorIo() override;

  RunnerDescriptorIo(const RunnerDescriptorIo&) = delete;
  RunnerDescriptorIo& operator=(const RunnerDescriptorIo&) = delete;

  long read(char* into, std::size_t size, int& error) override;
  long write(RunnerStream stream, const char* from, std::size_t size, int& error) override;
  RunnerReadiness poll(RunnerStream stream, bool wait) override;
  int stopSignal() const override { return stopSignal_.load(std::memory_order_acquire); }
  bool inputIsSocket() const override { return inputIsSocket_; }
  RunnerReadiness pollInputFor(std::chrono::milliseconds limit) override;

 private:
  // poll(2) on `stream` and the stop signals; `timeoutMs` as poll(2) takes
  // it (-1 waits without limit, 0 does not wait).
  RunnerReadiness pollFor(RunnerStream stream, int timeoutMs);
  // Reads a pending stop signal from the signalfd, if there is one.
  void takeStopSignal();

  bool closed_[3] = {false, false, false};
  bool inputIsSocket_ = false;
  int signalFd_ = -1;
  sigset_t stopSignals_{};
  sigset_t previousMask_{};
  std::atomic<int> stopSignal_{0};
};

#endif  // RUNNER_DESCRIPTOR_IO_H_
