// Reads a whole file that must be a regular one, from a path where anyone
// who can write the folder may have put anything: a FIFO, a device, a
// folder, or a file swapped in between a check and the open.
//
// The file is opened without waiting (O_NONBLOCK, so that a FIFO without a
// writer or a device cannot hold the caller) and checked on the open
// descriptor, so nothing can be swapped in after the check. Only a regular
// file of at most `maxBytes` bytes (its size taken before anything is
// read) is read; one that grows past the limit while it is read is refused
// too. Safe from any thread.
#ifndef HOST_BASE_REGULAR_FILE_H_
#define HOST_BASE_REGULAR_FILE_H_

#include <cstddef>
#include <filesystem>
#include <string>

struct HostRegularFile {
  enum class Problem { none, missing, notRegular, tooLarge, unreadable };
  Problem problem = Problem::none;
  int error = 0;      // the errno value, for `unreadable` (and `missing`)
  std::string bytes;  // the contents, when there is no problem

  // What is wrong, for a diagnostic: "missing", "not a regular file",
  // "larger than N bytes", "cannot be read (Permission denied)".
  [[nodiscard]] std::string describe(std::size_t maxBytes) const;
};

[[nodiscard]] HostRegularFile hostReadRegularFile(const std::filesystem::path& path,
                                                  std::size_t maxBytes);

#endif  // HOST_BASE_REGULAR_FILE_H_
