/*
 * Holds the write loop shared by every RunnerIo: it resends the unwritten tail after short writes,
 * retries after EINTR, and waits for readiness after EAGAIN, returning any other errno.
 */
#include "runner/runner_io.h"

#include <cerrno>

int runnerWriteAll(RunnerIo& io, RunnerStream stream, std::string_view bytes) {
  while (!bytes.empty()) {
    int error = 0;
    const long written = io.write(stream, bytes.data(), bytes.size(), error);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) error = EIO;  // write(2) never gives 0 for a non-empty write
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) return error;
    (void)io.poll(stream, true);
  }
  return 0;
}
