#include "host/log/log_render.h"

#include <time.h>

#include <charconv>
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

// Walks a format: `run(text)` for each literal run as it renders ("%%"
// renders as "%", and a '%' that starts no placeholder we know is kept as
// written), `placeholder()` for each "%s" and "%ld", in order. Every way of
// writing a message reads its format through this.
template <typename Run, typename Placeholder>
[[gnu::always_inline]] inline void forEachFormatPiece(std::string_view format, Run&& run,
                                                      Placeholder&& placeholder) {
  const char* f = format.data();
  const char* const end = f + format.size();
  while (f < end) {
    const auto* percent =
        static_cast<const char*>(std::memchr(f, '%', static_cast<std::size_t>(end - f)));
    if (percent == nullptr) {
      run(std::string_view(f, static_cast<std::size_t>(end - f)));
      return;
    }
    if (percent != f) run(std::string_view(f, static_cast<std::size_t>(percent - f)));
    const std::string_view rest(percent + 1, static_cast<std::size_t>(end - percent - 1));
    if (rest.starts_with('s')) {
      placeholder();
      f = percent + 2;
    } else if (rest.starts_with("ld")) {
      placeholder();
      f = percent + 3;
    } else {
      run(std::string_view(percent, 1));
      f = percent + (rest.starts_with('%') ? 2 : 1);
    }
  }
}

// Writes the message with its text arguments escaped; writeMessage below is
// the in-place twin for arguments written as they are.
void appendMessage(std::string& out, std::string_view format,
                   std::span<const HostLogArgument> arguments) {
  std::size_t nextArgument = 0;
  forEachFormatPiece(
      format, [&](std::string_view run) { out.append(run); },
      [&] { appendArgument(out, arguments, nextArgument++); });
}

// ---- Time -----------------------------------------------------------------

// "YYYY-MM-DDTHH:MM:SS.mmm" of the millisecond last seen on this thread.
// Formatting the calendar part is the costly step and changes once a
// second; the milliseconds change once a millisecond, and lines come in
// bursts, so most lines copy this text and write only their last three
// digits.
struct TimeCache {
  std::int64_t second = std::numeric_limits<std::int64_t>::min();
  std::int64_t millisecond = -1;  // of `second`; -1 until written
  std::size_t calendarSize = 0;   // "YYYY-MM-DDTHH:MM:SS."
  char text[48] = {};
};
thread_local TimeCache timeCache;

// A timestamp this long or shorter (every year up to 9999 and well beyond)
// is copied as one fixed-size block, which needs no call.
constexpr std::size_t kShortTimestamp = 24;
static_assert(kShortTimestamp <= sizeof TimeCache::text);

// The longest timestamp: the cached text and "uuuZ".
constexpr std::size_t kMaxTimestampSize = sizeof TimeCache::text + 4;

// Writes the three digits of `value` (below 1000) at `p`.
inline void putThreeDigits(char* p, std::uint32_t value) {
  const std::uint32_t tens = value / 10;
  const std::uint32_t hundreds = tens / 10;
  p[0] = static_cast<char>('0' + hundreds);
  p[1] = static_cast<char>('0' + (tens - hundreds * 10));
  p[2] = static_cast<char>('0' + (value - tens * 10));
}

// Writes the timestamp at `p`, which has room for kMaxTimestampSize;
// returns the end of what it wrote. Inlined: every line calls it once.
[[gnu::always_inline]] inline char* writeTimestamp(char* p) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);  // tv_nsec is in [0, 1e9), also before 1970
  const std::int64_t second = now.tv_sec;
  const auto micros = static_cast<std::uint32_t>(now.tv_nsec) / 1000;
  const std::uint32_t millis = micros / 1000;
  TimeCache& cache = timeCache;
  if (cache.second != second) {
    const auto seconds = static_cast<std::time_t>(second);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    // Three bytes are kept free for the milliseconds.
    cache.calendarSize =
        std::strftime(cache.text, sizeof cache.text - 3, "%Y-%m-%dT%H:%M:%S.", &utc);
    cache.second = second;
    cache.millisecond = -1;
  }
  if (cache.millisecond != millis) {
    putThreeDigits(cache.text + cache.calendarSize, millis);
    cache.millisecond = millis;
  }
  const std::size_t size = cache.calendarSize + 3;
  if (size <= kShortTimestamp) {
    std::memcpy(p, cache.text, kShortTimestamp);
  } else {
    std::memcpy(p, cache.text, size);
  }
  p += size;
  putThreeDigits(p, micros - millis * 1000);
  p[3] = 'Z';
  return p + 4;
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

// ---- The message, written in place ---------------------------------------
//
// Text arguments are copied eight bytes at a time and checked for escapes on
// the way, so that a line reads them once.

// The longest an integer argument is written ("-9223372036854775808").
constexpr std::size_t kMaxIntegerSize = 20;

// The most writeMessage writes for `record`, its malformed marker included:
// each placeholder takes at least two bytes of the format and is written as
// at most kMissingArgument beyond its argument.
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

std::uint64_t loadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

void storeWord(char* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }

// The bytes of `w` that a log line escapes (as hostAppendLogEscaped does):
// C0 controls, DEL, everything beyond ASCII, and the backslash.
std::uint64_t escapedBytes(std::uint64_t w) {
  return host_bytes::below(w, 0x20) | host_bytes::atLeast(w, 0x7F) |
         host_bytes::equalTo(w, '\\');
}

// Copies `text` to `p` and returns its end; with kCheck, ORs into `escaped`
// a nonzero value when some byte of it needs an escape.
template <bool kCheck>
[[gnu::always_inline]] inline char* copyText(char* p, std::string_view text,
                                              std::uint64_t& escaped) {
  const char* const s = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t i = 0; n - i > 8; i += 8) {
      const std::uint64_t w = loadWord(s + i);
      storeWord(p + i, w);
      if constexpr (kCheck) escaped |= escapedBytes(w);
    }
    const std::uint64_t w = loadWord(s + n - 8);  // the last eight, overlapping
    storeWord(p + n - 8, w);
    if constexpr (kCheck) escaped |= escapedBytes(w);
  } else if (n >= 4) {  // the first four bytes and the last four, overlapping
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, s, sizeof first);
    std::memcpy(&last, s + n - 4, sizeof last);
    std::memcpy(p, &first, sizeof first);
    std::memcpy(p + n - 4, &last, sizeof last);
    if constexpr (kCheck) escaped |= escapedBytes(first | std::uint64_t{last} << 32);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      p[i] = s[i];
      if constexpr (kCheck) {
        const auto c = static_cast<unsigned char>(s[i]);
        escaped |= c < 0x20 || c >= 0x7F || c == '\\';
      }
    }
  }
  return p + n;
}

// Writes the argument at `index` of `arguments` for a placeholder, as
// writeMessage does.
template <bool kCheck>
[[gnu::always_inline]] inline char* writeArgument(char* p,
                                                  std::span<const HostLogArgument> arguments,
                                                  std::size_t index, std::uint64_t& escaped) {
  if (index >= arguments.size()) return put(p, kMissingArgument);
  if (const auto* integer = std::get_if<std::int64_t>(&arguments[index])) {
    return std::to_chars(p, p + kMaxIntegerSize, *integer).ptr;
  }
  return copyText<kCheck>(p, std::get<std::string_view>(arguments[index]), escaped);
}

// Writes the message as appendMessage does, but with text arguments as they
// are (which is the same for those that need no escape); `p` has room for
// messageBound. With kCheck, `escaped` becomes nonzero when a text argument
// shown needs an escape (and the message written then differs from
// appendMessage's).
template <bool kCheck>
char* writeMessage(char* p, std::string_view format, std::span<const HostLogArgument> arguments,
                   std::uint64_t& escaped) {
  std::size_t nextArgument = 0;
  forEachFormatPiece(
      format, [&](std::string_view run) { p = put(p, run); },
      [&] { p = writeArgument<kCheck>(p, arguments, nextArgument++, escaped); });
  return p;
}

// ---- Prepared formats -------------------------------------------------------
//
// A format that its writer keeps constant (HostLogRecord::constantFormat) is
// cut once into its literal runs, as they render ("%%" as '%', any other '%'
// that starts no placeholder kept), and the placeholders between them; later
// lines with it copy the runs and the arguments without looking for a '%'
// again. Kept per thread, in a few slots chosen by the format's address; a
// format too long or with too many placeholders for a slot is written as any
// other. Plain bytes, usable while the process exits.

constexpr std::size_t kPreparedSlots = 32;
constexpr std::size_t kPreparedProbes = 4;  // slots looked at from a format's own
constexpr std::size_t kPreparedRunBytes = 256;
constexpr std::size_t kPreparedPlaceholders = 2 * kHostLogMaxArguments;

struct PreparedFormat {
  const char* address = nullptr;  // of the format; null while the slot is free
  std::size_t size = 0;           // of the format
  std::size_t placeholders = 0;
  // Run i, in `text`; placeholder i follows it.
  std::string_view runs[kPreparedPlaceholders + 1] = {};
  char text[kPreparedRunBytes] = {};
};
thread_local PreparedFormat preparedFormats[kPreparedSlots];

// Cuts `format` into `slot`; false, with the slot left free, when it does
// not fit there.
bool prepareFormat(std::string_view format, PreparedFormat& slot) {
  slot.address = nullptr;
  if (format.size() > kPreparedRunBytes) return false;
  std::size_t placeholders = 0;
  std::size_t runStart = 0;
  std::size_t at = 0;  // a run renders no longer than it is written: it fits
  bool fits = true;
  forEachFormatPiece(
      format,
      [&](std::string_view run) {
        std::memcpy(slot.text + at, run.data(), run.size());
        at += run.size();
      },
      [&] {
        if (placeholders == kPreparedPlaceholders) {
          fits = false;
          return;
        }
        slot.runs[placeholders++] = std::string_view(slot.text + runStart, at - runStart);
        runStart = at;
      });
  if (!fits) return false;
  slot.runs[placeholders] = std::string_view(slot.text + runStart, at - runStart);
  slot.placeholders = placeholders;
  slot.size = format.size();
  slot.address = format.data();
  return true;
}

// The record's format prepared, or nullptr when it is not kept constant or
// does not fit a slot. A format is looked for in a few slots from the one
// its address picks, and prepared in the first free one of them (or, when
// none is free, in its own), so that formats whose addresses collide do
// not keep taking each other's slot.
const PreparedFormat* preparedFormat(const HostLogRecord& record) {
  if (!record.constantFormat) return nullptr;
  const char* const address = record.format.data();
  const std::size_t home =
      (reinterpret_cast<std::uintptr_t>(address) * 0x9E3779B97F4A7C15ull) >> 59;
  static_assert(kPreparedSlots == 32, "the slot is the hash's top five bits");
  for (std::size_t probe = 0; probe < kPreparedProbes; ++probe) {
    PreparedFormat& slot = preparedFormats[(home + probe) % kPreparedSlots];
    if (slot.address == address && slot.size == record.format.size()) return &slot;
    if (slot.address == nullptr) return prepareFormat(record.format, slot) ? &slot : nullptr;
  }
  PreparedFormat& slot = preparedFormats[home];
  return prepareFormat(record.format, slot) ? &slot : nullptr;
}

// Writes the message of a prepared format as writeMessage writes it.
template <bool kCheck>
char* writePreparedMessage(char* p, const PreparedFormat& format,
                           std::span<const HostLogArgument> arguments, std::uint64_t& escaped) {
  p = put(p, format.runs[0]);
  for (std::size_t i = 0; i < format.placeholders; ++i) {
    p = writeArgument<kCheck>(p, arguments, i, escaped);
    p = put(p, format.runs[i + 1]);
  }
  return p;
}

// Where a line is put together before it is appended: a fixed block per
// thread, so that a line costs neither an allocation nor zero-filled growth
// of the destination. Plain bytes, usable while the process exits. A line
// that may not fit takes the appending path.
struct LineScratch {
  char text[4096];
};
thread_local LineScratch lineScratch;

}  // namespace

std::size_t hostWritePlainLogLine(const HostLogRecord& record, char* to, std::size_t room) {
  const std::size_t bound =
      kMaxTimestampSize + maxHeaderSize(record) + messageBound(record) + 1;
  if (bound > room) return 0;
  char* p = writeTimestamp(to);
  p = writeHeader(record, p);
  std::uint64_t escaped = 0;
  if (const PreparedFormat* prepared = preparedFormat(record)) {
    p = writePreparedMessage<true>(p, *prepared, record.arguments, escaped);
  } else {
    p = writeMessage<true>(p, record.format, record.arguments, escaped);
  }
  if (escaped != 0) return 0;
  if (record.malformed) p = put(p, kMalformedMarker);
  *p++ = '\n';
  return static_cast<std::size_t>(p - to);
}

namespace {

// Renders the line in the scratch block and appends it to `out` when it fits
// there and no text argument needs an escape, the usual case; returns false,
// having written nothing, otherwise.
bool renderPlainLine(const HostLogRecord& record, std::string& out) {
  const std::size_t size =
      hostWritePlainLogLine(record, lineScratch.text, sizeof lineScratch.text);
  if (size == 0) return false;
  out.append(lineScratch.text, size);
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
  std::uint64_t unused = 0;
  char* p = writeMessage<false>(out.data() + start, record.format, record.arguments, unused);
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
