/*
 * Renders each record into a reused per-thread buffer and writes it to stderr in one call; the one
 * shared sink is heap-allocated once and never freed.
 */
#include "host/log/stderr_log_sink.h"

#include <cstdio>
#include <string>

#include "host/log/log_render.h"

void HostStderrLogSink::receive(const HostLogRecord& record) {
  thread_local std::string line;  // reused: no allocation per line
  line.clear();
  hostRenderLogLine(record, line);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

const std::shared_ptr<HostLogSink>& hostStderrLogSink() {
  static const auto* sink =
      new std::shared_ptr<HostLogSink>(std::make_shared<HostStderrLogSink>());
  return *sink;
}
