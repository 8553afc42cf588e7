/*
 * Sends log records to the systemd journal as native fields, and tests whether standard error is
 * already a journal stream by matching JOURNAL_STREAM's device and inode against descriptor 2. The
 * constructor looks for the journal socket once. receive sends each record until the first
 * failure, then sets refused_, so one error record and every later record go to the fallback sink.
 */
#include "host/log/journal_log_sink.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

// Without it, sd_journal_sendv would add this file's own CODE_FILE and
// CODE_LINE to every record.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include "host/log/log_arguments.h"
#include "host/log/log_render.h"

namespace {

// Where sd_journal_sendv sends. It reports no error when nothing is there,
// so the sink looks once, when it is made.
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";

// Each field is sent as one "NAME=value" iovec, built by appending the value to one of these
// prefixes.
constexpr std::string_view kSubsystemField = "ZVK_SUBSYSTEM=";
constexpr std::string_view kCategoryField = "ZVK_CATEGORY=";

// The journal's priorities are syslog's.
std::string_view priorityField(HostLogLevel level) {
  switch (level) {
    case HostLogLevel::debug: return "PRIORITY=7";
    case HostLogLevel::info: return "PRIORITY=6";
    case HostLogLevel::default_: return "PRIORITY=5";
    case HostLogLevel::error: return "PRIORITY=3";
  }
  // Reached only for a level outside the four enumerators, which is given the default priority.
  return "PRIORITY=5";
}

// Reads one unsigned decimal number from the front of `text` and drops it.
bool takeNumber(std::string_view& text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Fails on a non-digit start or a value beyond 64 bits; "2049:5" yields 2049 and leaves ":5".
  if (result.ec != std::errc() || result.ptr == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
  return true;
}

iovec field(std::string_view text) {
  // The cast only satisfies iovec's non-const base; each viewed text must outlive the send.
  return {const_cast<char*>(text.data()), text.size()};
}

}  // namespace

bool hostIsJournalStream(int fd, const char* journalStream) {
  if (journalStream == nullptr) return false;
  std::string_view text(journalStream);
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // For example, "2049:131073" gives device 2049 and inode 131073; a missing colon or trailing
  // text returns false.
  if (!takeNumber(text, device) || !text.starts_with(':')) return false;
  text.remove_prefix(1);
  if (!takeNumber(text, inode) || !text.empty()) return false;
  struct stat status {};
  // Fails on a closed descriptor, so the test is false.
  if (fstat(fd, &status) != 0) return false;
  return static_cast<std::uint64_t>(status.st_dev) == device &&
         static_cast<std::uint64_t>(status.st_ino) == inode;
}

bool hostStandardErrorIsJournal() {
  return hostIsJournalStream(2, std::getenv("JOURNAL_STREAM"));
}

HostJournalLogSink::HostJournalLogSink(std::string identifier,
                                       std::shared_ptr<HostLogSink> fallback)
    : fallback_(std::move(fallback)) {
  struct stat status {};
  // Checked only here: without the socket, every receive takes the -ENOENT path at once.
  socketFound_ = stat(kJournalSocket, &status) == 0 && S_ISSOCK(status.st_mode);
  if (!identifier.empty()) identifierField_ = "SYSLOG_IDENTIFIER=" + identifier;
}

void HostJournalLogSink::receive(const HostLogRecord& record) {
  if (!refused_.load(std::memory_order_relaxed)) {
    const int result = socketFound_ ? send(record) : -ENOENT;
    // sd_journal_sendv returns a negative errno on failure.
    if (result >= 0) return;
    // Only the first thread to see a refusal reports it.
    if (!refused_.exchange(true, std::memory_order_relaxed)) reportRefusal(record, result);
  }
  // Takes the refused record itself and every record after the refusal.
  fallback_->receive(record);
}

int HostJournalLogSink::send(const HostLogRecord& record) const {
  // Reused per thread: no allocation per record once they have grown.
  thread_local std::string message;
  thread_local std::string subsystem;
  thread_local std::string category;
  message.assign("MESSAGE=");
  hostAppendVerbatimLogMessage(record, message);
  subsystem.assign(kSubsystemField).append(record.subsystem);
  category.assign(kCategoryField).append(record.category);

  std::array<iovec, 5> fields{field(message), field(priorityField(record.level)),
                              field(subsystem), field(category), field(identifierField_)};
  // The identifier is the last field, so leaving it out only shortens the count.
  const int count = identifierField_.empty() ? 4 : 5;
  return sd_journal_sendv(fields.data(), count);
}

void HostJournalLogSink::reportRefusal(const HostLogRecord& record, int error) {
  constexpr const char* kFormat =
      "Cannot log to the journal (%s); logging to standard error from now on";
  // The error is a negative errno, so negating it gives strerror's argument.
  const char* reason = std::strerror(-error);
  HostLogArguments encoded;
  encoded.addText(reason);
  const HostLogArgument argument = std::string_view(reason);
  // The error record keeps the refused record's subsystem and category, and comes before that
  // record reaches the fallback.
  fallback_->receive(HostLogRecord{HostLogLevel::error, record.subsystem, record.category,
                                   kFormat, std::span<const HostLogArgument>(&argument, 1),
                                   encoded.bytes(), false});
}
