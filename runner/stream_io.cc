#include "runner/stream_io.h"

#include <algorithm>
#include <cerrno>
#include <istream>
#include <ostream>
#include <streambuf>

long RunnerStreamIo::read(char* into, std::size_t size, int& error) {
  std::streambuf* buffer = input_.rdbuf();
  if (buffer == nullptr) return 0;
  std::streamsize available = buffer->in_avail();
  if (available == 0) {
    // Waits for at least one byte, then takes what came with it.
    if (std::char_traits<char>::eq_int_type(buffer->sgetc(), std::char_traits<char>::eof())) {
      return 0;
    }
    available = std::max<std::streamsize>(buffer->in_avail(), 1);
  }
  if (available < 0) return 0;
  const auto wanted = std::min<std::streamsize>(available, static_cast<std::streamsize>(size));
  const std::streamsize got = buffer->sgetn(into, wanted);
  if (got < 0) {
    error = EIO;
    return -1;
  }
  return static_cast<long>(got);
}

long RunnerStreamIo::write(RunnerStream stream, const char* from, std::size_t size, int& error) {
  std::ostream& out = stream == RunnerStream::error ? error_ : output_;
  out.write(from, static_cast<std::streamsize>(size));
  // Each write is a block of whole lines: it is passed on at once.
  out.flush();
  if (!out) {
    error = EIO;
    return -1;
  }
  return static_cast<long>(size);
}

RunnerReadiness RunnerStreamIo::poll(RunnerStream stream, bool wait) {
  if (stream != RunnerStream::input || wait) return RunnerReadiness::ready;
  std::streambuf* buffer = input_.rdbuf();
  // in_avail() is 0 when a read would wait, -1 at the end.
  return buffer != nullptr && buffer->in_avail() == 0 ? RunnerReadiness::notReady
                                                      : RunnerReadiness::ready;
}
