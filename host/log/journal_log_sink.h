// A log sink that hands each record to the systemd journal as one native
// entry (sd_journal_sendv), as fields rather than a line of text:
//   MESSAGE            the message with its placeholders filled, text
//                      arguments as they came (the journal keeps bytes, so
//                      nothing is escaped; a text still ends at its NUL)
//   PRIORITY           7 debug, 6 info, 5 default, 3 error
//   SYSLOG_IDENTIFIER  the identifier the sink was made with
//   ZVK_SUBSYSTEM      the log handle's subsystem
//   ZVK_CATEGORY       the log handle's category
// Records carry no source location, so CODE_FILE and CODE_LINE are not sent.
//
// The first record the journal refuses (too large, nobody listening on its
// socket, no socket there when the sink was made) goes to the fallback sink
// instead, after one error record there that says so; every later record
// goes to the fallback too, without asking the journal again. So a refusal
// costs one failed send, and no record is lost. (A socket that vanishes
// after the sink was made is the one case sd_journal_sendv does not report:
// records sent after that are lost.)
//
// `receive` may be called from several threads when the fallback allows it
// (sd_journal_sendv does).
#ifndef HOST_LOG_JOURNAL_LOG_SINK_H_
#define HOST_LOG_JOURNAL_LOG_SINK_H_

#include <atomic>
#include <memory>
#include <string>

#include "host/log/log_record.h"

// True when standard error is a stream to the journal: systemd sets
// JOURNAL_STREAM to "<device>:<inode>" (decimal) of the stream it connects
// to standard error, and they match those of file descriptor 2. A
// JOURNAL_STREAM inherited by a process whose standard error was redirected
// elsewhere does not match.
bool hostStandardErrorIsJournal();
// The same test for descriptor `fd` and a JOURNAL_STREAM value (nullptr when
// the variable is unset). False for a malformed value or a closed `fd`.
bool hostIsJournalStream(int fd, const char* journalStream);

class HostJournalLogSink final : public HostLogSink {
 public:
  // `identifier` becomes SYSLOG_IDENTIFIER (none is sent when it is empty);
  // `fallback` must not be null and takes what the journal refuses.
  HostJournalLogSink(std::string identifier, std::shared_ptr<HostLogSink> fallback);

  HostJournalLogSink(const HostJournalLogSink&) = delete;
  HostJournalLogSink& operator=(const HostJournalLogSink&) = delete;

  void receive(const HostLogRecord& record) override;

  // True once the journal has refused a record and the fallback has taken over.
  bool fellBack() const { return refused_.load(std::memory_order_relaxed); }

 private:
  // Sends `record` natively; returns sd_journal_sendv's result.
  int send(const HostLogRecord& record) const;
  void reportRefusal(const HostLogRecord& record, int error);

  std::string identifierField_;  // "SYSLOG_IDENTIFIER=..." or empty
  bool socketFound_ = false;      // the journal's socket, when the sink was made
  std::shared_ptr<HostLogSink> fallback_;
  std::atomic<bool> refused_{false};
};

#endif  // HOST_LOG_JOURNAL_LOG_SINK_H_
