// C++ streams as the runner's streams, for running the host in-process (the
// tests, the request-line fuzzer): reads take what the input stream's
// buffer holds, waiting only when it holds nothing; a failed output stream
// fails the write (EIO). A stop is never asked.
//
// The streams are borrowed and must outlive this.
#ifndef RUNNER_STREAM_IO_H_
#define RUNNER_STREAM_IO_H_

#include <iosfwd>

#include "runner/runner_io.h"

class RunnerStreamIo final : public RunnerIo {
 public:
  RunnerStreamIo(std::istream& input, std::ostream& output, std::ostream& error)
      : input_(input), output_(output), error_(error) {}

  long read(char* into, std::size_t size, int& error) override;
  long write(RunnerStream stream, const char* from, std::size_t size, int& error) override;
  RunnerReadiness poll(RunnerStream stream, bool wait) override;
  int stopSignal() const override { return 0; }

 private:
  std::istream& input_;
  std::ostream& output_;
  std::ostream& error_;
};

#endif  // RUNNER_STREAM_IO_H_
