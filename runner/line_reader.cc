/*
 * Reads the input in chunks of 256 * 1024 bytes into one buffer and cuts lines out of it. next()
 * looks for '\n' in the chunk and returns a view into the chunk when the whole line lies there;
 * otherwise it gathers the pieces in partial_. fill() refills the chunk once it is used up, and
 * waitForInput() calls onIdle and then blocks, either without limit or until idleDeadline_, which
 * next() resets on each call. The reason the input ended stays in finished_, so fill() keeps
 * returning false once it is set.
 */
#include "runner/line_reader.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

}  // namespace

LineReader::LineReader(RunnerIo& io, std::size_t maxLineBytes, std::function<bool()> onIdle,
                       std::chrono::steady_clock::duration idleLimit)
    : io_(io),
      maxLineBytes_(maxLineBytes),
      onIdle_(std::move(onIdle)),
      idleLimit_(io.inputIsSocket() ? idleLimit : std::chrono::steady_clock::duration::zero()),
      chunk_(new char[kChunkBytes]) {}

LineReader::~LineReader() = default;

bool LineReader::waitForInput() {
  if (onIdle_ && !onIdle_()) {
    finished_ = Status::idleFailed;
    return false;
  }
  // With no limit, one poll with no timeout, ended only by data or a stop.
  if (idleLimit_ <= std::chrono::steady_clock::duration::zero()) {
    if (io_.poll(RunnerStream::input, true) == RunnerReadiness::stop) {
      finished_ = Status::stopAsked;
      return false;
    }
    return true;
  }
  for (;;) {
    const auto left = idleDeadline_ - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      finished_ = Status::idleLimit;
      return false;
    }
    // Rounded up, so that the wait does not end just short of the limit.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
    // notReady means the poll ended early, and the loop works out what is left: a 300 ms wait cut
    // off after 120 ms asks again for 180 ms.
    switch (io_.pollInputFor(wait)) {
      case RunnerReadiness::stop:
        finished_ = Status::stopAsked;
        return false;
      case RunnerReadiness::ready:
        return true;
      case RunnerReadiness::notReady:
        break;
    }
  }
}

bool LineReader::fill() {
  if (finished_ != Status::line) return false;
  for (;;) {
    // A poll that does not wait comes first, so onIdle runs only when no input is ready at once.
    const RunnerReadiness readiness = io_.poll(RunnerStream::input, false);
    if (readiness == RunnerReadiness::stop) {
      finished_ = Status::stopAsked;
      return false;
    }
    if (readiness == RunnerReadiness::notReady && !waitForInput()) return false;
    int error = 0;
    const long got = io_.read(chunk_.get(), kChunkBytes, error);
    if (got > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) {
      finished_ = Status::end;
      return false;
    }
    if (error == EINTR) continue;
    // A non-blocking input with nothing to read waits again, calling onIdle first.
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (!waitForInput()) return false;
      continue;
    }
    finished_ = Status::readFailed;
    readError_ = error;
    return false;
  }
}

LineReader::Status LineReader::next(std::string_view& text) {
  partial_.clear();
  if (idleLimit_ > std::chrono::steady_clock::duration::zero()) {
    idleDeadline_ = std::chrono::steady_clock::now() + idleLimit_;
  }
  bool started = false;
  Status dropped = Status::line;  // tooLong or noMemory once the line's bytes are let go
  for (;;) {
    if (begin_ == end_ && !fill()) {
      // A stop, an idle failure or the idle limit drops a line not yet complete. At end of input
      // or after a failed read, a started line is still returned (or its tooLong or noMemory
      // status), and finished_ comes on the next call.
      if (!started || finished_ == Status::stopAsked || finished_ == Status::idleFailed ||
          finished_ == Status::idleLimit) {
        return finished_;
      }
      if (dropped != Status::line) return dropped;
      text = partial_;
      return Status::line;
    }
    const char* from = chunk_.get() + begin_;
    const std::size_t size = end_ - begin_;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', size));
    const std::size_t length = newline ? static_cast<std::size_t>(newline - from) : size;
    if (dropped == Status::line) {
      // With a limit of 10, a 6-byte piece followed by a 5-byte piece makes 11 > 10: partial_ is
      // freed, and the rest of the line is only skipped until its '\n'.
      if (partial_.size() + length > maxLineBytes_) {
        dropped = Status::tooLong;
        // Swapping with an empty string releases the buffer's memory, which clear() would keep.
        std::string().swap(partial_);
      } else if (newline && !started) {
        // The whole line is in the chunk: hand it out without copying.
        begin_ += length + 1;
        // The view points into chunk_ and stays valid only until a later fill overwrites the
        // chunk.
        text = std::string_view(from, length);
        return Status::line;
      } else {
        try {
          partial_.append(from, length);
        } catch (const std::bad_alloc&) {
          dropped = Status::noMemory;
          std::string().swap(partial_);
        }
      }
    }
    started = true;
    begin_ += length;
    if (newline) {
      ++begin_;
      if (dropped != Status::line) return dropped;
      text = partial_;
      return Status::line;
    }
  }
}
