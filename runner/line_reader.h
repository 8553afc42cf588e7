// Splits an input stream into lines while holding at most a bounded part of
// any one line in memory.
//
// A line ends at '\n' (not included); a last line without one is still a
// line. A line longer than the limit is read to its end and discarded, and
// reported as too long. Reading goes through the stream's buffer directly
// and only ever asks it for what it already holds, so a reader never waits
// for input beyond the line it returns; before it would have to wait, it
// calls `onIdle`, which a runner uses to flush its answers.
//
// Not thread-safe; the stream must outlive the reader.
#ifndef RUNNER_LINE_READER_H_
#define RUNNER_LINE_READER_H_

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

class LineReader {
 public:
  enum class Status { line, tooLong, end, stopped };

  // `onIdle` is called each time the reader is about to wait for input;
  // returning false stops the reader (next() then gives `stopped`).
  LineReader(std::istream& input, std::size_t maxLineBytes, std::function<bool()> onIdle);
  ~LineReader();

  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line: `line` for a line (in `text`, valid until the next
  // call), `tooLong` for a line over the limit (its bytes are gone), `end`
  // at the end of input, `stopped` when onIdle said so.
  [[nodiscard]] Status next(std::string_view& text);

 private:
  // Refills the chunk from the stream; false at the end or when stopped.
  bool fill();

  std::istream& input_;
  std::size_t maxLineBytes_;
  std::function<bool()> onIdle_;
  std::unique_ptr<char[]> chunk_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool stopped_ = false;
  std::string partial_;  // a line that spans chunks, up to the limit
};

#endif  // RUNNER_LINE_READER_H_
