// Splits the run's input into lines while holding at most a bounded part of
// any one line in memory.
//
// A line ends at '\n' (not included); a last line without one is still a
// line. A line longer than the limit is read to its end and discarded, and
// reported as too long; so is one that memory runs out for. Reads take what
// the input has and never wait for more than the line being returned
// needs; before a read would wait, the reader calls `onIdle`, which a
// runner uses to flush its answers. EAGAIN waits for the input, EINTR
// retries.
//
// The input ends at its end of file, at a read that fails (which ends it
// like an end of file, after the bytes read before it), when a stop is
// asked, or, with an idle limit, when no complete line came for that long
// (the bytes of a line not yet complete are dropped in the last two
// cases). The idle limit applies only when the input is a socket
// (RunnerIo::inputIsSocket); it counts from each call of next().
//
// Not thread-safe; the RunnerIo must outlive the reader.
#ifndef RUNNER_LINE_READER_H_
#define RUNNER_LINE_READER_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runner/runner_io.h"

class LineReader {
 public:
  enum class Status {
    line,        // a line, in `text`
    tooLong,     // a line over the limit; its bytes are gone
    noMemory,    // a line there was no memory to hold; its bytes are gone
    end,         // the end of the input
    readFailed,  // the input failed (readError() says how); no more lines
    stopAsked,   // a stop was asked; no more lines
    idleFailed,  // onIdle returned false; no more lines
    idleLimit,   // no complete line within the idle limit; no more lines
  };

  // `onIdle` is called each time the reader is about to wait for input;
  // returning false stops the reader. `idleLimit` of zero means none.
  LineReader(RunnerIo& io, std::size_t maxLineBytes, std::function<bool()> onIdle,
             std::chrono::steady_clock::duration idleLimit = {});
  ~LineReader();

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line or why there is none. The text is valid until the next
  // call. Once a status other than line, tooLong or noMemory has come, it
  // comes again on every call.
  [[nodiscard]] Status next(std::string_view& text);

  // The errno value of the read that failed, after readFailed.
  [[nodiscard]] int readError() const { return readError_; }

 private:
  // Refills the chunk from the input; false when the input is over (the
  // reason in finished_).
  bool fill();
  // Waits for input after calling onIdle; false (with finished_ set) when
  // the reader must stop instead.
  bool waitForInput();

  RunnerIo& io_;
  std::size_t maxLineBytes_;
  std::function<bool()> onIdle_;
  std::chrono::steady_clock::duration idleLimit_;  // zero: none (or not a socket)
  std::chrono::steady_clock::time_point idleDeadline_;
  std::unique_ptr<char[]> chunk_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  Status finished_ = Status::line;  // line while the input goes on
  int readError_ = 0;
  std::string partial_;  // a line that spans chunks, up to the limit
};

#endif  // RUNNER_LINE_READER_H_
