/*
 * Binds the runner's streams to descriptors 0, 1 and 2 and turns SIGTERM, SIGINT and SIGHUP into a
 * readable signalfd. The constructor opens /dev/null on any standard descriptor that is closed and
 * blocks the stop signals. read and write then go straight to the descriptors, while poll and
 * pollInputFor both go through pollFor, which watches the stream together with the signalfd.
 * takeStopSignal records the first signal in stopSignal_ and puts the earlier mask back; the
 * destructor closes the signalfd and restores the mask only when no signal was taken.
 */
#include "runner/descriptor_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace {

int descriptorOf(RunnerStream stream) {
  switch (stream) {
    case RunnerStream::input:
      return STDIN_FILENO;
    case RunnerStream::output:
      return STDOUT_FILENO;
    case RunnerStream::error:
      break;
  }
  return STDERR_FILENO;
}

}  // namespace

RunnerDescriptorIo::RunnerDescriptorIo() {
  // Checked in the order 0, 1, 2, so a lower closed number is already filled when a higher one is
  // opened, and each open(2) lands on the number just found closed.
  for (int fd = 0; fd < 3; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      closed_[fd] = true;
      // open(2) takes the lowest free number: this one.
      (void)::open("/dev/null", O_RDWR);
    }
  }
  struct stat input {};
  inputIsSocket_ = !closed_[STDIN_FILENO] && ::fstat(STDIN_FILENO, &input) == 0 &&
                   S_ISSOCK(input.st_mode);
  sigemptyset(&stopSignals_);
  sigaddset(&stopSignals_, SIGTERM);
  sigaddset(&stopSignals_, SIGINT);
  sigaddset(&stopSignals_, SIGHUP);
  // A signalfd only receives blocked signals, so the mask changes first. If signalfd fails, the
  // old mask is put back and signalFd_ stays -1, which pollFor takes as no signal to watch.
  if (::sigprocmask(SIG_BLOCK, &stopSignals_, &previousMask_) == 0) {
    signalFd_ = ::signalfd(-1, &stopSignals_, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd_ < 0) (void)::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
}

RunnerDescriptorIo::~RunnerDescriptorIo() {
  if (signalFd_ >= 0) {
    ::close(signalFd_);
    // When a stop signal came, takeStopSignal has already restored the mask, so it is restored
    // here only when none came.
    if (stopSignal() == 0) (void)::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
}

long RunnerDescriptorIo::read(char* into, std::size_t size, int& error) {
  if (closed_[STDIN_FILENO]) {
    error = EBADF;
    return -1;
  }
  const ssize_t got = ::read(STDIN_FILENO, into, size);
  if (got < 0) error = errno;
  return got;
}

long RunnerDescriptorIo::write(RunnerStream stream, const char* from, std::size_t size,
                               int& error) {
  const int fd = descriptorOf(stream);
  if (closed_[fd]) {
    // A closed error stream reports every byte as written, so a caller never sees this as a
    // failure.
    if (stream == RunnerStream::error) return static_cast<long>(size);
    error = EBADF;
    return -1;
  }
  const ssize_t written = ::write(fd, from, size);
  if (written < 0) error = errno;
  return written;
}

void RunnerDescriptorIo::takeStopSignal() {
  signalfd_siginfo info{};
  // With SFD_NONBLOCK, a read that is short or fails (EAGAIN) means no signal was pending, and
  // nothing is recorded.
  if (::read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return;
  int expected = 0;
  // Only the first signal is kept; SIGINT read after SIGTERM leaves SIGTERM as the stop signal.
  if (stopSignal_.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo),
                                          std::memory_order_acq_rel)) {
    // From now on a stop signal takes its default action: the second one
    // ends the process at once.
    (void)::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
}

RunnerReadiness RunnerDescriptorIo::poll(RunnerStream stream, bool wait) {
  return pollFor(stream, wait ? -1 : 0);
}

RunnerReadiness RunnerDescriptorIo::pollInputFor(std::chrono::milliseconds limit) {
  // poll(2) takes an int timeout, so a negative limit becomes 0 (no wait) and a longer one is cut
  // to INT_MAX milliseconds.
  const auto milliseconds = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX);
  return pollFor(RunnerStream::input, static_cast<int>(milliseconds));
}

RunnerReadiness RunnerDescriptorIo::pollFor(RunnerStream stream, int timeoutMs) {
  const bool input = stream == RunnerStream::input;
  for (;;) {
    // Only a wait on the input ends for a stop. A wait for the output takes the signal, goes on
    // looping, and returns only when the output is ready or poll fails.
    if (input && stopSignal() != 0) return RunnerReadiness::stop;
    pollfd watched[2] = {{descriptorOf(stream), static_cast<short>(input ? POLLIN : POLLOUT), 0},
                         {signalFd_, POLLIN, 0}};
    // The signalfd is watched only while it exists and no stop has been recorded.
    const nfds_t count = signalFd_ >= 0 && stopSignal() == 0 ? 2 : 1;
    const int ready = ::poll(watched, count, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return RunnerReadiness::ready;  // the read or write says what is wrong
    }
    if (count == 2 && watched[1].revents != 0) {
      takeStopSignal();
      if (input && stopSignal() != 0) return RunnerReadiness::stop;
    }
    // POLLHUP, POLLERR and POLLNVAL count as ready: the call reports them.
    if (watched[0].revents != 0) return RunnerReadiness::ready;
    // A timed wait that a signal or a stray wake-up cut short ends early;
    // the caller measures its own limit and asks again.
    if (timeoutMs >= 0) return RunnerReadiness::notReady;
  }
}
