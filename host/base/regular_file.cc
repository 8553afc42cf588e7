/*
 * Reads a whole file into a HostRegularFile, but only if the open descriptor is a regular file no
 * larger than maxBytes. Each check runs on the descriptor that is then read, and the Descriptor
 * guard closes it on every return. The buffer starts one byte past the size that fstat reports and
 * can grow up to maxBytes + 1. Each refusal goes through failed, which returns a problem, an errno
 * and no bytes.
 */
#include "host/base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Closes the descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The errno defaults to 0 because a file that is not regular or is too large has no system error
// to report.
HostRegularFile failed(HostRegularFile::Problem problem, int error = 0) {
  HostRegularFile result;
  result.problem = problem;
  result.error = error;
  return result;
}

}  // namespace

std::string HostRegularFile::describe(std::size_t maxBytes) const {
  switch (problem) {
    case Problem::none:
      return "";
    case Problem::missing:
      return "missing";
    case Problem::notRegular:
      return "not a regular file";
    case Problem::tooLarge:
      return "larger than " + std::to_string(maxBytes) + " bytes";
    case Problem::unreadable:
      break;
  }
  // Only `unreadable` reaches this line, so it is the one description built from the saved errno.
  return std::string("cannot be read (") + std::strerror(error) + ")";
}

HostRegularFile hostReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
  using Problem = HostRegularFile::Problem;
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    // Errno is saved at once so that nothing later can overwrite it. Only ENOENT counts as
    // missing; every other open failure counts as unreadable.
    const int error = errno;
    return failed(error == ENOENT ? Problem::missing : Problem::unreadable, error);
  }
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return failed(Problem::unreadable, errno);
  if (!S_ISREG(status.st_mode)) return failed(Problem::notRegular);
  // The file is refused on its reported size before any byte is read.
  if (status.st_size < 0 || static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
    return failed(Problem::tooLarge);
  }
  HostRegularFile result;
  // One byte more than the size, to see the end (or a file that grew).
  result.bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    if (size == result.bytes.size()) {
      // A full buffer holding more than maxBytes bytes means the file grew past the limit. For
      // example, with st_size 10 and maxBytes 100, the buffer starts at 11 bytes; if all 11 are
      // filled, it grows to min(101, 22) = 22.
      if (size > maxBytes) return failed(Problem::tooLarge);
      result.bytes.resize(std::min(maxBytes + 1, 2 * size));
    }
    const ssize_t got = ::read(file.get(), result.bytes.data() + size, result.bytes.size() - size);
    if (got == 0) break;
    if (got < 0) {
      // A read cut short by a signal is retried and is not treated as a failure.
      if (errno == EINTR) continue;
      return failed(Problem::unreadable, errno);
    }
    size += static_cast<std::size_t>(got);
  }
  if (size > maxBytes) return failed(Problem::tooLarge);
  // The buffer shrinks to the bytes actually read, which drops the spare end byte.
  result.bytes.resize(size);
  return result;
}
