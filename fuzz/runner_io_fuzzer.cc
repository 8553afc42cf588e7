// The runner's line reader and output path over an I/O double whose reads
// and writes move 1 to N bytes at a time, or fail with EAGAIN or EINTR, as
// the fuzzer's script says; the input ends at its end of file, at a read
// that fails, or at a stop asked part way.
//
// Checked against a run of the same program on in-memory streams: the
// answers written are exactly those of the bytes read (up to the last
// whole line when a stop was asked), so no short read or write loses,
// repeats, reorders or cuts a line; the status says how the input ended;
// every line on the error stream is whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "runner/runner.h"
#include "runner/runner_io.h"

namespace {

[[noreturn]] void fail(const std::string& what, std::string_view detail) {
  std::fprintf(stderr, "runner_io_fuzzer: %s\n%.*s\n", what.c_str(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

enum class Ending : std::uint8_t { endOfFile, readFails, stopAsked };

// Plays a script: each read or write takes the next step (cycling), which
// says EAGAIN, EINTR or how many bytes at most to move.
class ScriptedIo final : public RunnerIo {
 public:
  ScriptedIo(std::string input, std::vector<std::uint8_t> script, Ending ending,
             std::size_t endAt)
      : input_(std::move(input)), script_(std::move(script)), ending_(ending),
        endAt_(std::min(endAt, input_.size())) {
    if (script_.empty()) script_.push_back(0xFF);
  }

  long read(char* into, std::size_t size, int& error) override {
    if (position_ == endAt_ && ending_ == Ending::readFails) {
      error = EIO;
      return -1;
    }
    const std::size_t limit = (ending_ == Ending::endOfFile ? input_.size() : endAt_);
    if (position_ == limit) return 0;
    const long step = nextStep(error);
    if (step < 0) return step;
    const std::size_t count =
        std::min({size, limit - position_, static_cast<std::size_t>(step)});
    input_.copy(into, count, position_);
    position_ += count;
    return static_cast<long>(count);
  }

  long write(RunnerStream stream, const char* from, std::size_t size, int& error) override {
    const long step = nextStep(error);
    if (step < 0) return step;
    const std::size_t count = std::min(size, static_cast<std::size_t>(step));
    (stream == RunnerStream::error ? error_ : output_).append(from, count);
    return static_cast<long>(count);
  }

  RunnerReadiness poll(RunnerStream stream, bool wait) override {
    if (stream != RunnerStream::input) return RunnerReadiness::ready;
    if (ending_ == Ending::stopAsked && position_ == endAt_) {
      stopped_ = true;
      return RunnerReadiness::stop;
    }
    // Now and then the input has nothing yet: the runner flushes, waits.
    if (!wait && (script_[next_ % script_.size()] & 0x80) != 0) return RunnerReadiness::notReady;
    return RunnerReadiness::ready;
  }

  int stopSignal() const override { return stopped_ ? SIGTERM : 0; }

  std::string_view readSoFar() const { return std::string_view(input_).substr(0, position_); }
  const std::string& output() const { return output_; }
  const std::string& error() const { return error_; }

 private:
  // -1 with `error` set to EAGAIN or EINTR, or a count of bytes from 1.
  // A failed step is followed by one that moves bytes, as a descriptor
  // that poll found ready would.
  long nextStep(int& error) {
    const std::uint8_t step = script_[next_++ % script_.size()];
    const bool mayFail = !failed_;
    failed_ = false;
    switch (step & 0x0F) {
      case 0:
      case 1:
        if (mayFail) {
          failed_ = true;
          error = (step & 0x0F) == 0 ? EAGAIN : EINTR;
          return -1;
        }
        return 1;
      default:
        return 1 + (step >> 4) * ((step & 0x0F) == 0x0F ? 4096 : 7);
    }
  }

  std::string input_;
  std::vector<std::uint8_t> script_;
  Ending ending_;
  std::size_t endAt_;
  std::size_t position_ = 0;
  std::size_t next_ = 0;
  bool stopped_ = false;
  bool failed_ = false;
  std::string output_;
  std::string error_;
};

const std::vector<std::string>& arguments() {
  static const std::vector<std::string> list = {
      "runner_io_fuzzer", "--bundle", ZVK_FUZZ_FIXTURES "/hostile.bundle", "--locale", "en",
      "--max-line-bytes", "256"};
  return list;
}

// The answers of a plain run over `input`.
std::string plainAnswers(std::string_view input) {
  std::istringstream in{std::string(input)};
  std::ostringstream out;
  std::ostringstream err;
  if (runHost(arguments(), in, out, err) != 0) fail("the plain run failed", err.str());
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const auto ending = static_cast<Ending>(provider.ConsumeIntegralInRange<int>(0, 2));
  const auto endAt = provider.ConsumeIntegral<std::uint16_t>();
  std::vector<std::uint8_t> script = provider.ConsumeBytes<std::uint8_t>(
      provider.ConsumeIntegralInRange<std::size_t>(0, 64));
  std::string input = provider.ConsumeRemainingBytesAsString();

  ScriptedIo io(input, std::move(script), ending, endAt);
  const int status = runHost(arguments(), io);

  std::string_view served = io.readSoFar();
  int expectedStatus = 0;
  if (ending == Ending::readFails) expectedStatus = 4;
  if (io.stopSignal() != 0) {
    expectedStatus = 128 + SIGTERM;
    // A line not yet whole when the stop came is not served.
    served = served.substr(0, served.rfind('\n') + 1);
  }
  if (status != expectedStatus) {
    fail("status " + std::to_string(status) + ", expected " + std::to_string(expectedStatus),
         io.error());
  }
  const std::string expected = plainAnswers(served);
  if (io.output() != expected) fail("answers differ from a plain run's", io.output());
  if (!io.error().empty() && io.error().back() != '\n') fail("error stream cut", io.error());
  return 0;
}
