#include "host/system_log.h"

#include <time.h>

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>

#include <unicode/utf8.h>

#include "host/log_arguments.h"

namespace {

constinit std::atomic<std::uint8_t> g_minimumLevel{
    static_cast<std::uint8_t>(HostLogLevel::default_)};

constexpr std::string_view kMissingArgument = "<missing>";
constexpr std::string_view kMalformedMarker = " <malformed arguments>";

// ---- Escaping -------------------------------------------------------------

void appendHex(std::string& out, std::uint32_t value, bool braced) {
  char digits[8];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, 16);
  const std::size_t size = static_cast<std::size_t>(result.ptr - digits);
  out += braced ? "\\u{" : "\\x";
  if (size < 2) out += '0';
  out.append(digits, size);
  if (braced) out += '}';
}

// Plain printable ASCII, copied as it is. Everything else takes the slow path.
bool isPlain(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

// True when the eight bytes at `p` are all plain: no byte below 0x20, none
// at or above 0x7F, and no backslash.
bool allPlain(const std::uint8_t* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  const std::uint64_t control = (w - kOnes * 0x20) & ~w;
  const std::uint64_t high = ((w & ~kHighs) + kOnes) | w;
  const std::uint64_t b = w ^ (kOnes * '\\');
  const std::uint64_t backslash = (b - kOnes) & ~b;
  return ((control | high | backslash) & kHighs) == 0;
}

// Appends `text` so that it cannot break the line or the terminal: C0
// controls and DEL as \n, \r, \t, \e or \xHH, backslash doubled (so every
// backslash in the output starts an escape), C1 controls and the Unicode
// line and paragraph separators as \u{HH..}, and each byte that is not part
// of well-formed UTF-8 as \xHH (always >= \x80, so never confused with an
// escaped ASCII control).
void appendEscaped(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (size - i >= 8 && allPlain(bytes + i)) i += 8;
  while (i < size && isPlain(bytes[i])) ++i;
  if (i == size) {  // the common case: nothing to escape
    out.append(text);
    return;
  }
  out.append(text.data(), i);
  while (i < size) {
    const std::size_t start = i;
    while (i < size && isPlain(bytes[i])) ++i;
    if (i > start) {
      out.append(text.data() + start, i - start);
      continue;
    }
    const std::uint8_t c = bytes[i];
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case 0x1B: out += "\\e"; break;
        case '\\': out += "\\\\"; break;
        default: appendHex(out, c, false); break;
      }
      continue;
    }
    UChar32 code_point;
    U8_NEXT(bytes, i, size, code_point);
    if (code_point < 0) {
      for (std::size_t k = start; k < i; ++k) appendHex(out, bytes[k], false);
    } else if (code_point <= 0x9F || code_point == 0x2028 || code_point == 0x2029) {
      appendHex(out, static_cast<std::uint32_t>(code_point), true);
    } else {
      out.append(text.data() + start, i - start);
    }
  }
}

void appendInteger(std::string& out, std::int64_t value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<std::size_t>(result.ptr - digits));
}

void appendArgument(std::string& out, std::span<const HostLogArgument> arguments,
                    std::size_t index) {
  if (index >= arguments.size()) {
    out += kMissingArgument;
    return;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&arguments[index])) {
    appendInteger(out, *integer);
  } else {
    appendEscaped(out, std::get<std::string_view>(arguments[index]));
  }
}

void appendMessage(std::string& out, std::string_view format,
                   std::span<const HostLogArgument> arguments) {
  std::size_t next_argument = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    const std::string_view rest = format.substr(percent + 1);
    if (rest.starts_with('%')) {
      out += '%';
      i = percent + 2;
    } else if (rest.starts_with('s')) {
      appendArgument(out, arguments, next_argument++);
      i = percent + 2;
    } else if (rest.starts_with("ld")) {
      appendArgument(out, arguments, next_argument++);
      i = percent + 3;
    } else {
      out += '%';  // not a placeholder we know: keep it as written
      i = percent + 1;
    }
  }
}

// ---- Time -----------------------------------------------------------------

// "YYYY-MM-DDTHH:MM:SS." of the second last seen on this thread. Formatting
// the calendar part is the costly step, and it changes once a second.
struct SecondCache {
  std::int64_t second = std::numeric_limits<std::int64_t>::min();
  std::size_t size = 0;
  char text[48] = {};
};
thread_local SecondCache t_secondCache;

void appendTimestamp(std::string& out) {
  constexpr std::int64_t kMicrosPerSecond = 1'000'000;
  const std::int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
  std::int64_t second = micros / kMicrosPerSecond;
  std::int64_t fraction = micros % kMicrosPerSecond;
  if (fraction < 0) {
    fraction += kMicrosPerSecond;
    --second;
  }
  SecondCache& cache = t_secondCache;
  if (cache.second != second) {
    const std::time_t seconds = static_cast<std::time_t>(second);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    cache.size = std::strftime(cache.text, sizeof cache.text, "%Y-%m-%dT%H:%M:%S.", &utc);
    cache.second = second;
  }
  out.append(cache.text, cache.size);
  char digits[7];
  for (int k = 5; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  digits[6] = 'Z';
  out.append(digits, sizeof digits);
}

// ---- Header ---------------------------------------------------------------

// " <level> <subsystem> <category>: " of the last line rendered on this
// thread. Most lines share it, and one append costs less than building it.
// Plain bytes, so that it needs no destructor and stays usable while the
// process exits; a header too long for it is built each time.
struct HeaderCache {
  bool valid = false;
  HostLogLevel level = HostLogLevel::default_;
  std::size_t subsystemAt = 0;
  std::size_t subsystemSize = 0;
  std::size_t categoryAt = 0;
  std::size_t categorySize = 0;
  std::size_t size = 0;
  char text[256] = {};
};
thread_local HeaderCache t_headerCache;

void appendHeader(const HostLogRecord& record, std::string& out) {
  HeaderCache& cache = t_headerCache;
  if (cache.valid && cache.level == record.level &&
      std::string_view(cache.text + cache.subsystemAt, cache.subsystemSize) == record.subsystem &&
      std::string_view(cache.text + cache.categoryAt, cache.categorySize) == record.category) {
    out.append(cache.text, cache.size);
    return;
  }
  const std::size_t start = out.size();
  const std::string_view level = hostLogLevelName(record.level);
  out += ' ';
  out += level;
  out += ' ';
  out += record.subsystem;
  out += ' ';
  out += record.category;
  out += ": ";
  const std::size_t size = out.size() - start;
  cache.valid = size <= sizeof cache.text;
  if (!cache.valid) return;
  std::memcpy(cache.text, out.data() + start, size);
  cache.size = size;
  cache.level = record.level;
  cache.subsystemAt = 2 + level.size();
  cache.subsystemSize = record.subsystem.size();
  cache.categoryAt = cache.subsystemAt + cache.subsystemSize + 1;
  cache.categorySize = record.category.size();
}

// ---- Sinks ----------------------------------------------------------------

// One fwrite per line: stdio locks the stream for the call, so lines from
// several threads never interleave.
class StderrSink final : public HostLogSink {
 public:
  void receive(const HostLogRecord& record) override {
    thread_local std::string line;  // reused: no allocation per line
    line.clear();
    hostRenderLogLine(record, line);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

const std::shared_ptr<HostLogSink>& stderrSink() {
  static const auto* sink = new std::shared_ptr<HostLogSink>(std::make_shared<StderrSink>());
  return *sink;
}

// The installed sink: owned by `owner`, read by `write` through `current`
// without touching the reference count. The sink is installed before
// requests are served and kept while they are, so a plain pointer read is
// enough; `mutex` orders installs. Never destroyed, so that logging from
// static destructors stays safe.
struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<HostLogSink> owner = stderrSink();
  std::atomic<HostLogSink*> current{owner.get()};
};

SinkSlot& sinkSlot() {
  static auto* slot = new SinkSlot;
  return *slot;
}

}  // namespace

std::string_view hostLogLevelName(HostLogLevel level) {
  switch (level) {
    case HostLogLevel::debug: return "debug";
    case HostLogLevel::info: return "info";
    case HostLogLevel::default_: return "default";
    case HostLogLevel::error: return "error";
  }
  return "unknown";
}

std::optional<HostLogLevel> hostLogLevelFromName(std::string_view name) {
  for (HostLogLevel level : {HostLogLevel::debug, HostLogLevel::info,
                             HostLogLevel::default_, HostLogLevel::error}) {
    if (hostLogLevelName(level) == name) return level;
  }
  return std::nullopt;
}

std::shared_ptr<HostLogSink> hostInstallLogSink(std::shared_ptr<HostLogSink> sink) {
  if (sink == nullptr) sink = stderrSink();
  SinkSlot& slot = sinkSlot();
  std::lock_guard lock(slot.mutex);
  slot.current.store(sink.get(), std::memory_order_release);
  slot.owner.swap(sink);
  return sink;
}

void hostSetMinimumLogLevel(HostLogLevel level) {
  g_minimumLevel.store(static_cast<std::uint8_t>(level), std::memory_order_relaxed);
}

HostLogLevel hostMinimumLogLevel() {
  return static_cast<HostLogLevel>(g_minimumLevel.load(std::memory_order_relaxed));
}

std::string hostRenderLogMessage(std::string_view format,
                                 std::span<const HostLogArgument> arguments) {
  std::string out;
  appendMessage(out, format, arguments);
  return out;
}

void hostRenderLogLine(const HostLogRecord& record, std::string& out) {
  appendTimestamp(out);
  appendHeader(record, out);
  appendMessage(out, record.format, record.arguments);
  if (record.malformed) out += kMalformedMarker;
  out += '\n';
}

HostSystemLog::HostSystemLog(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

bool HostSystemLog::isEnabled(HostLogLevel level) const {
  return static_cast<std::uint8_t>(level) >= g_minimumLevel.load(std::memory_order_relaxed);
}

void HostSystemLog::write(HostLogLevel level, const char* format,
                          std::span<const std::uint8_t> arguments) const {
  if (!isEnabled(level)) return;
  std::array<HostLogArgument, kHostLogMaxArguments> decoded;
  std::size_t count = 0;
  const bool well_formed = hostDecodeLogArguments(arguments, decoded, count);
  const HostLogRecord record{level,
                             subsystem_,
                             category_,
                             format != nullptr ? std::string_view(format) : std::string_view(),
                             std::span<const HostLogArgument>(decoded.data(), count),
                             arguments,
                             !well_formed};
  sinkSlot().current.load(std::memory_order_acquire)->receive(record);
}
