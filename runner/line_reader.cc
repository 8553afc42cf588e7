#include "runner/line_reader.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <streambuf>

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

LineReader::LineReader(std::istream& input, std::size_t maxLineBytes,
                               std::function<bool()> onIdle)
    : input_(input),
      maxLineBytes_(maxLineBytes),
      onIdle_(std::move(onIdle)),
      chunk_(new char[kChunkBytes]) {}

LineReader::~LineReader() = default;

bool LineReader::fill() {
  if (stopped_) return false;
  std::streambuf* buffer = input_.rdbuf();
  if (buffer == nullptr) return false;
  std::streamsize available = buffer->in_avail();
  if (available < 0) return false;
  if (available == 0) {
    if (onIdle_ && !onIdle_()) {
      stopped_ = true;
      return false;
    }
    // Waits for at least one byte, then takes what came with it.
    if (std::char_traits<char>::eq_int_type(buffer->sgetc(), std::char_traits<char>::eof())) {
      return false;
    }
    available = std::max<std::streamsize>(buffer->in_avail(), 1);
  }
  const auto wanted = std::min<std::streamsize>(available, static_cast<std::streamsize>(kChunkBytes));
  const std::streamsize got = buffer->sgetn(chunk_.get(), wanted);
  if (got <= 0) return false;
  begin_ = 0;
  end_ = static_cast<std::size_t>(got);
  return true;
}

LineReader::Status LineReader::next(std::string_view& text) {
  partial_.clear();
  bool started = false;
  bool tooLong = false;
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (stopped_) return Status::stopped;
      if (!started) return Status::end;
      if (tooLong) return Status::tooLong;
      text = partial_;
      return Status::line;
    }
    const char* from = chunk_.get() + begin_;
    const std::size_t size = end_ - begin_;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', size));
    const std::size_t length = newline ? static_cast<std::size_t>(newline - from) : size;
    if (!tooLong) {
      if (partial_.size() + length > maxLineBytes_) {
        tooLong = true;
        partial_.clear();
      } else if (newline && !started) {
        // The whole line is in the chunk: hand it out without copying.
        begin_ += length + 1;
        text = std::string_view(from, length);
        return Status::line;
      } else {
        partial_.append(from, length);
      }
    }
    started = true;
    begin_ += length;
    if (newline) {
      ++begin_;
      if (tooLong) return Status::tooLong;
      text = partial_;
      return Status::line;
    }
  }
}
