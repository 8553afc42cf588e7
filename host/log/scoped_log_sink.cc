/*
 * Puts the given sink in place at construction and puts the sink it replaced back at destruction.
 */
#include "host/log/scoped_log_sink.h"

#include <utility>

#include "host/log/system_log.h"

HostScopedLogSink::HostScopedLogSink(std::shared_ptr<HostLogSink> sink)
    : previous_(hostInstallLogSink(std::move(sink))) {}

HostScopedLogSink::~HostScopedLogSink() { hostInstallLogSink(std::move(previous_)); }
