/*
 * Checks hostIsJournalStream, which compares a JOURNAL_STREAM value with the device and inode of
 * an open descriptor. Only the exact decimal "<device>:<inode>" pair matches, with no spaces,
 * signs, extra fields, missing halves or out-of-range numbers. A null value or a closed descriptor
 * gives false.
 */
#include "host/log/journal_log_sink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// JOURNAL_STREAM values against one open file: only its own "<device>:<inode>"
// matches. (The sink itself is checked against a real journal by
// tests/service/journal_sink_test.py.)
TEST(JournalStreamTest, MatchesOnlyTheDescriptorsDeviceAndInode) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const int fd = fileno(file);
  struct stat status {};
  ASSERT_EQ(fstat(fd, &status), 0);
  const std::string device = std::to_string(status.st_dev);
  const std::string inode = std::to_string(status.st_ino);
  // The inode plus one parses but names another file; it is used on each side of the colon to show
  // both halves are compared.
  const std::string other = std::to_string(status.st_ino + 1);

  const struct {
    std::string value;
    bool want;
  } kCases[] = {
      {device + ":" + inode, true},
      {device + ":" + other, false},
      {other + ":" + inode, false},
      {device + ":" + inode + " ", false},
      {device + ":" + inode + ":0", false},
      {" " + device + ":" + inode, false},
      {"+" + device + ":" + inode, false},
      {device + ":", false},
      {":" + inode, false},
      {device + inode, false},
      {"-1:" + inode, false},
      {"", false},
      {"99999999999999999999999:" + inode, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hostIsJournalStream(fd, c.value.c_str()), c.want);
  }
  EXPECT_FALSE(hostIsJournalStream(fd, nullptr));
  const std::string matching = device + ":" + inode;
  std::fclose(file);
  // fclose closes fd, so the same text that matched before now gives false.
  EXPECT_FALSE(hostIsJournalStream(fd, matching.c_str()));  // closed
}

}  // namespace
