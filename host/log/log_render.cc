#include "host/log/log_render.h"

#include <time.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <variant>

#include <unicode/utf8.h>

#include "host/base/byte_words.h"
#include "host/base/escaping.h"
#include "host/log/log_level.h"

namespace {

constexpr std::string_view kMissingArgument = "<missing>";
constexpr std::string_view kMalformedMarker = " <malformed arguments>";

}  // namespace


namespace {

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
    hostAppendLogEscaped(std::get<std::string_view>(arguments[index]), out);
  }
}

// Writes the message with its text arguments escaped; writeMessageVerbatim
// below is the in-place twin for arguments written as they are.
void appendMessage(std::string& out, std::string_view format,
                   std::span<const HostLogArgument> arguments) {
  std::size_t nextArgument = 0;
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
      appendArgument(out, arguments, nextArgument++);
      i = percent + 2;
    } else if (rest.starts_with("ld")) {
      appendArgument(out, arguments, nextArgument++);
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
thread_local SecondCache secondCache;

// The longest timestamp: the calendar part and "ffffffZ".
constexpr std::size_t kMaxTimestampSize = sizeof SecondCache::text + 7;

// Writes the timestamp at `p`; returns the end of what it wrote.
char* writeTimestamp(char* p) {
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
  SecondCache& cache = secondCache;
  if (cache.second != second) {
    const std::time_t seconds = static_cast<std::time_t>(second);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    cache.size = std::strftime(cache.text, sizeof cache.text, "%Y-%m-%dT%H:%M:%S.", &utc);
    cache.second = second;
  }
  std::memcpy(p, cache.text, cache.size);
  p += cache.size;
  const auto digits = static_cast<std::uint32_t>(fraction);
  p[0] = static_cast<char>('0' + digits / 100000);
  p[1] = static_cast<char>('0' + digits / 10000 % 10);
  p[2] = static_cast<char>('0' + digits / 1000 % 10);
  p[3] = static_cast<char>('0' + digits / 100 % 10);
  p[4] = static_cast<char>('0' + digits / 10 % 10);
  p[5] = static_cast<char>('0' + digits % 10);
  p[6] = 'Z';
  return p + 7;
}

void appendTimestamp(std::string& out) {
  char text[kMaxTimestampSize];
  out.append(text, static_cast<std::size_t>(writeTimestamp(text) - text));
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
thread_local HeaderCache headerCache;

// The longest header: the writer's own, else the longest level name,
// separators and names.
std::size_t maxHeaderSize(const HostLogRecord& record) {
  if (!record.header.empty()) return record.header.size();
  return 12 + record.subsystem.size() + record.category.size();
}

char* put(char* p, std::string_view text) {
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Writes the header at `p`, which has room for maxHeaderSize(record);
// returns the end of what it wrote.
char* writeHeader(const HostLogRecord& record, char* p) {
  if (!record.header.empty()) return put(p, record.header);
  HeaderCache& cache = headerCache;
  if (cache.valid && cache.level == record.level &&
      std::string_view(cache.text + cache.subsystemAt, cache.subsystemSize) == record.subsystem &&
      std::string_view(cache.text + cache.categoryAt, cache.categorySize) == record.category) {
    std::memcpy(p, cache.text, cache.size);
    return p + cache.size;
  }
  char* const start = p;
  const std::string_view level = hostLogLevelName(record.level);
  *p++ = ' ';
  p = put(p, level);
  *p++ = ' ';
  p = put(p, record.subsystem);
  *p++ = ' ';
  p = put(p, record.category);
  *p++ = ':';
  *p++ = ' ';
  const std::size_t size = static_cast<std::size_t>(p - start);
  cache.valid = size <= sizeof cache.text;
  if (!cache.valid) return p;
  std::memcpy(cache.text, start, size);
  cache.size = size;
  cache.level = record.level;
  cache.subsystemAt = 2 + level.size();
  cache.subsystemSize = record.subsystem.size();
  cache.categoryAt = cache.subsystemAt + cache.subsystemSize + 1;
  cache.categorySize = record.category.size();
  return p;
}

void appendHeader(const HostLogRecord& record, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + maxHeaderSize(record));
  char* const end = writeHeader(record, out.data() + start);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

// ---- The common line, written in place -----------------------------------

// The longest an integer argument is written ("-9223372036854775808").
constexpr std::size_t kMaxIntegerSize = 20;

// The most writeMessageVerbatim writes for `record`, its malformed marker
// included: each placeholder takes at least two bytes of the format and is
// written as at most kMissingArgument beyond its argument.
std::size_t messageBound(const HostLogRecord& record) {
  std::size_t bound = record.format.size() +
                      record.format.size() / 2 * kMissingArgument.size() +
                      kMalformedMarker.size();
  for (const HostLogArgument& argument : record.arguments) {
    const auto* text = std::get_if<std::string_view>(&argument);
    bound += text ? text->size() : kMaxIntegerSize;
  }
  return bound;
}

// Writes the message as appendMessage does but with text arguments as they
// are (which is the same for plain ones); `p` has room for messageBound.
char* writeMessageVerbatim(char* p, std::string_view format,
                           std::span<const HostLogArgument> arguments) {
  std::size_t nextArgument = 0;
  const char* f = format.data();
  const char* const end = f + format.size();
  while (f < end) {
    const auto* percent =
        static_cast<const char*>(std::memchr(f, '%', static_cast<std::size_t>(end - f)));
    if (percent == nullptr) {
      p = put(p, std::string_view(f, static_cast<std::size_t>(end - f)));
      break;
    }
    p = put(p, std::string_view(f, static_cast<std::size_t>(percent - f)));
    const std::string_view rest(percent + 1, static_cast<std::size_t>(end - percent - 1));
    std::size_t skip = 1;
    if (rest.starts_with('%')) {
      *p++ = '%';
      skip = 2;
    } else if (rest.starts_with('s') || rest.starts_with("ld")) {
      const std::size_t index = nextArgument++;
      if (index >= arguments.size()) {
        p = put(p, kMissingArgument);
      } else if (const auto* integer = std::get_if<std::int64_t>(&arguments[index])) {
        p = std::to_chars(p, p + kMaxIntegerSize, *integer).ptr;
      } else {
        p = put(p, std::get<std::string_view>(arguments[index]));
      }
      skip = rest.starts_with('s') ? 2 : 3;
    } else {
      *p++ = '%';  // not a placeholder we know: keep it as written
    }
    f = percent + skip;
  }
  return p;
}

// Renders the line with one resize of `out` when every text argument is
// plain, the usual case; returns false, having written nothing, otherwise.
bool renderPlainLine(const HostLogRecord& record, std::string& out) {
  for (const HostLogArgument& argument : record.arguments) {
    const auto* text = std::get_if<std::string_view>(&argument);
    if (text && !hostIsLogPlain(*text)) return false;
  }
  const std::size_t start = out.size();
  out.resize(start + kMaxTimestampSize + maxHeaderSize(record) + messageBound(record) + 1);
  char* p = out.data() + start;
  p = writeTimestamp(p);
  p = writeHeader(record, p);
  p = writeMessageVerbatim(p, record.format, record.arguments);
  if (record.malformed) p = put(p, kMalformedMarker);
  *p++ = '\n';
  out.resize(static_cast<std::size_t>(p - out.data()));
  return true;
}

}  // namespace

std::string hostRenderLogHeader(HostLogLevel level, std::string_view subsystem,
                                std::string_view category) {
  std::string header;
  header.reserve(12 + subsystem.size() + category.size());
  header.push_back(' ');
  header.append(hostLogLevelName(level));
  header.push_back(' ');
  header.append(subsystem);
  header.push_back(' ');
  header.append(category);
  header.append(": ");
  return header;
}

std::string hostRenderLogMessage(std::string_view format,
                                 std::span<const HostLogArgument> arguments) {
  std::string out;
  appendMessage(out, format, arguments);
  return out;
}

void hostAppendVerbatimLogMessage(const HostLogRecord& record, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + messageBound(record));
  char* p = writeMessageVerbatim(out.data() + start, record.format, record.arguments);
  if (record.malformed) p = put(p, kMalformedMarker);
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void hostRenderLogLine(const HostLogRecord& record, std::string& out) {
  if (renderPlainLine(record, out)) return;
  appendTimestamp(out);
  appendHeader(record, out);
  appendMessage(out, record.format, record.arguments);
  if (record.malformed) out += kMalformedMarker;
  out += '\n';
}
