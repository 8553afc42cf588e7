// Writes a few log records through the journal sink, for
// journal_sink_test.py, which runs it against a real journal.
//
//   journal_log_driver auto|journal IDENTIFIER [--pause]
//
// `auto` sends to the journal only when standard error is the journal,
// `journal` always. Prints the choice ("journal" or "stderr") on standard
// output, writes one record per level with the sink's SYSLOG_IDENTIFIER set
// to IDENTIFIER, and ends with "fell back" when the journal refused a record.
// With --pause it prints "paused" after the second record and waits for a
// line on standard input before writing the rest.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "host/log/journal_log_sink.h"
#include "host/log/log_arguments.h"
#include "host/log/stderr_log_sink.h"
#include "host/log/system_log.h"

int main(int argc, char** argv) {
  const std::string_view target = argc > 1 ? argv[1] : "";
  if (argc < 3 || (target != "auto" && target != "journal")) {
    std::fprintf(stderr, "usage: journal_log_driver auto|journal IDENTIFIER [--pause]\n");
    return 2;
  }
  const bool pause = argc > 3 && std::string_view(argv[3]) == "--pause";

  // The stderr sink's lines, for the records the journal does not take.
  const std::shared_ptr<HostLogSink>& stderrLines = hostStderrLogSink();
  std::shared_ptr<HostJournalLogSink> journal;
  if (target == "journal" || hostStandardErrorIsJournal()) {
    journal = std::make_shared<HostJournalLogSink>(argv[2], stderrLines);
    hostInstallLogSink(journal);
  } else {
    hostInstallLogSink(stderrLines);
  }
  hostSetMinimumLogLevel(HostLogLevel::debug);
  std::cout << (journal ? "journal" : "stderr") << std::endl;

  const HostSystemLog log("com.orvane.notification-service-extension.check", "JournalSinkCheck");
  log.write(HostLogLevel::debug, "Debug record %s", HostLogArguments().addText("one").bytes());
  log.write(HostLogLevel::info, "Info record %ld of %ld",
            HostLogArguments().addInteger(2).addInteger(-4).bytes());
  if (pause) {
    std::cout << "paused" << std::endl;
    std::string line;
    std::getline(std::cin, line);
  }
  log.write(HostLogLevel::default_, "Default record: %s",
            HostLogArguments().addText("two lines\nsecond, caf\xC3\xA9 \x1b[0m").bytes());
  log.write(HostLogLevel::error, "Error record %s, 100%%",
            HostLogArguments().addText("bad byte \xff").bytes());

  if (journal && journal->fellBack()) std::cout << "fell back" << std::endl;
  return 0;
}
