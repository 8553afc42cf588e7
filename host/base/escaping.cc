#include "host/base/escaping.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "host/base/byte_words.h"
#include "host/base/json_reader.h"

namespace {

// ---- Log line -------------------------------------------------------------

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

// True when the eight bytes of `w` are all plain: no byte below 0x20, none
// at or above 0x7F, and no backslash.
bool allPlainWord(std::uint64_t w) {
  return (host_bytes::below(w, 0x20) | host_bytes::atLeast(w, 0x7F) |
          host_bytes::equalTo(w, '\\')) == 0;
}

bool allPlain(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return allPlainWord(w);
}

// True when `text` is all plain, so that it is written as it is. Eight
// bytes at a time, the last eight overlapping the ones before.
bool isPlainText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  if (size < 8) {
    if (size >= 4) {  // the first four bytes and the last four, overlapping
      std::uint32_t first;
      std::uint32_t last;
      std::memcpy(&first, bytes, sizeof first);
      std::memcpy(&last, bytes + size - 4, sizeof last);
      return allPlainWord(first | static_cast<std::uint64_t>(last) << 32);
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (!isPlain(bytes[i])) return false;
    }
    return true;
  }
  for (std::size_t i = 0; size - i > 8; i += 8) {
    if (!allPlain(bytes + i)) return false;
  }
  return allPlain(bytes + size - 8);
}

// What a line escaper escapes besides C0 controls, DEL, C1 controls and
// bytes that are not well-formed UTF-8, which every one escapes.
struct LineEscapes {
  bool backslash;          // doubled, so that every backslash starts an escape
  bool separators;         // U+2028 and U+2029
  bool directionControls;  // the characters of Bidi_Control
};

// Appends `text` so that it cannot break the line or drive the terminal: C0
// controls and DEL as \n, \r, \t, \e or \xHH, C1 controls (and what
// `kEscapes` adds) as \u{HH..}, and each byte that is not part of
// well-formed UTF-8 as \xHH (always >= \x80, so never confused with an
// escaped ASCII control). The escapes are a template argument, so that the
// log's hot path tests none of them at run time.
template <LineEscapes kEscapes>
void appendLineEscaped(std::string_view text, std::string& out) {
  if (isPlainText(text)) {  // the common case: nothing to escape
    out.append(text);
    return;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const std::size_t start = i;
    while (i < size && bytes[i] >= 0x20 && bytes[i] < 0x7F &&
           (!kEscapes.backslash || bytes[i] != '\\')) {
      ++i;
    }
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
    UChar32 codePoint;
    U8_NEXT(bytes, i, size, codePoint);
    if (codePoint < 0) {
      for (std::size_t k = start; k < i; ++k) appendHex(out, bytes[k], false);
    } else if (codePoint <= 0x9F ||
               (kEscapes.separators && (codePoint == 0x2028 || codePoint == 0x2029)) ||
               (kEscapes.directionControls &&
                u_hasBinaryProperty(codePoint, UCHAR_BIDI_CONTROL))) {
      appendHex(out, static_cast<std::uint32_t>(codePoint), true);
    } else {
      out.append(text.data() + start, i - start);
    }
  }
}

constexpr LineEscapes kLogEscapes{true, true, false};
constexpr LineEscapes kTerminalTextEscapes{false, false, false};
constexpr LineEscapes kTerminalNameEscapes{false, true, true};


// ---- JSON string ----------------------------------------------------------

constexpr char kHexDigits[] = "0123456789abcdef";

// True when one of the eight bytes in `w` is a control character, a quote
// or a backslash (a byte that is zero after the XOR or below 0x20 sets its
// high bit; borrows only ever add high bits above a byte that is one).
bool anyNeedsEscape(std::uint64_t w) {
  return (host_bytes::below(w, 0x20) | host_bytes::equalTo(w, '"') |
          host_bytes::equalTo(w, '\\')) != 0;
}

// What one pass finds in a text about writing it as a JSON string.
enum class JsonText {
  ascii,    // ASCII without a byte JSON escapes: copied as it is
  utf8,     // no byte JSON escapes, but bytes of 0x80 and above: copied as
            // it is once it is known to be well-formed UTF-8
  escapes,  // a byte JSON escapes
};

// Eight bytes at a time, the last eight overlapping the ones before; a
// short text is padded with spaces, which are plain.
JsonText classifyJsonText(std::string_view text) {
  std::uint64_t w;
  std::uint64_t high = 0;
  if (text.size() < 8) {
    w = host_bytes::kOnes * ' ';
    std::memcpy(&w, text.data(), text.size());
    if (anyNeedsEscape(w)) return JsonText::escapes;
    high = w & host_bytes::kHighs;
  } else {
    const char* p = text.data();
    const char* last = p + text.size() - 8;
    for (; p < last; p += 8) {
      std::memcpy(&w, p, sizeof w);
      if (anyNeedsEscape(w)) return JsonText::escapes;
      high |= w;
    }
    std::memcpy(&w, last, sizeof w);
    if (anyNeedsEscape(w)) return JsonText::escapes;
    high = (high | w) & host_bytes::kHighs;
  }
  return high == 0 ? JsonText::ascii : JsonText::utf8;
}

#if defined(__SSE2__)
// True when one of the sixteen bytes is a control character, a quote or a
// backslash.
bool anyNeedsEscape16(__m128i v) {
  const __m128i controls = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i quotes = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslashes = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  return _mm_movemask_epi8(_mm_or_si128(controls, _mm_or_si128(quotes, backslashes))) != 0;
}
#endif

// Copies `text` to `to` while looking for a byte that JSON escapes; false
// as soon as one is found. Sets `high` when a byte is 0x80 or above. Short
// texts are moved as two overlapping blocks, so nothing past the copy is
// written.
bool copyUnescaped(const char* text, std::size_t size, char* to, bool& high) {
#if defined(__SSE2__)
  if (size >= 16) {
    __m128i highs = _mm_setzero_si128();
    std::size_t i = 0;
    for (; size - i > 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      if (anyNeedsEscape16(v)) return false;
      highs = _mm_or_si128(highs, v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    }
    // The last sixteen bytes, which may overlap the ones before.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + size - 16));
    if (anyNeedsEscape16(v)) return false;
    highs = _mm_or_si128(highs, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + size - 16), v);
    high = _mm_movemask_epi8(highs) != 0;
    return true;
  }
#endif
  std::uint64_t highs = 0;
  std::uint64_t w;
  if (size >= 8) {
    std::size_t i = 0;
    for (; size - i > 8; i += 8) {
      std::memcpy(&w, text + i, sizeof w);
      if (anyNeedsEscape(w)) return false;
      highs |= w;
      std::memcpy(to + i, &w, sizeof w);
    }
    std::memcpy(&w, text + size - 8, sizeof w);
    if (anyNeedsEscape(w)) return false;
    highs |= w;
    std::memcpy(to + size - 8, &w, sizeof w);
  } else if (size >= 4) {
    // The first four bytes and the last four, overlapping.
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, text, sizeof first);
    std::memcpy(&last, text + size - 4, sizeof last);
    w = first | static_cast<std::uint64_t>(last) << 32;
    if (anyNeedsEscape(w)) return false;
    highs = w;
    std::memcpy(to, &first, sizeof first);
    std::memcpy(to + size - 4, &last, sizeof last);
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == '"' || c == '\\') return false;
      highs |= c;
      to[i] = text[i];
    }
    high = (highs & 0x80) != 0;
    return true;
  }
  high = (highs & host_bytes::kHighs) != 0;
  return true;
}

// Appends `text`, which must be valid UTF-8, escaping what JSON requires.
void appendEscaped(std::string_view text, std::string& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  for (; p < end; ++p) {
    // Most text needs no escape: pass over it eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (anyNeedsEscape(w)) break;
      p += 8;
    }
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(run, end);
}

// The slow path: each ill-formed sequence (by ICU's maximal-subpart rule)
// becomes U+FFFD, and the now valid text is escaped.
void appendRepaired(std::string_view text, std::string& out) {
  std::string repaired;
  repaired.reserve(text.size() + 8);
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      repaired.append("\xEF\xBF\xBD");
    } else {
      repaired.append(text.data() + start, static_cast<std::size_t>(i - start));
    }
  }
  appendEscaped(repaired, out);
}


void appendHtml(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&#39;"); break;
      case '\0': out.append("&#xFFFD;"); break;
      default: out.push_back(c);
    }
  }
}

}  // namespace

void hostAppendLogEscaped(std::string_view text, std::string& out) {
  appendLineEscaped<kLogEscapes>(text, out);
}
bool hostIsLogPlain(std::string_view text) { return isPlainText(text); }

bool hostIsJsonPlain(std::string_view text) {
  switch (classifyJsonText(text)) {
    case JsonText::ascii:
      return true;
    case JsonText::utf8:
      return hostIsValidUtf8(text);
    case JsonText::escapes:
      return false;
  }
  return false;
}

char* hostCopyJsonPlain(std::string_view text, char* to, bool wellFormed) {
  bool high = false;
  if (!copyUnescaped(text.data(), text.size(), to, high)) return nullptr;
  if (high && !wellFormed && !hostIsValidUtf8(text)) return nullptr;
  return to + text.size();
}

void hostAppendJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  const JsonText kind = classifyJsonText(text);
  if (kind == JsonText::ascii) {
    out.append(text);
  } else if (hostIsValidUtf8(text)) {
    if (kind == JsonText::utf8) {
      out.append(text);
    } else {
      appendEscaped(text, out);
    }
  } else if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // Beyond what ICU's macros index; never reached by a line-limited host.
    appendEscaped(std::string_view(), out);
  } else {
    appendRepaired(text, out);
  }
  out.push_back('"');
}

void hostAppendTerminalText(std::string_view text, std::string& out) {
  appendLineEscaped<kTerminalTextEscapes>(text, out);
}
void hostAppendTerminalName(std::string_view text, std::string& out) {
  appendLineEscaped<kTerminalNameEscapes>(text, out);
}
std::string hostTerminalName(std::string_view text) {
  std::string out;
  appendLineEscaped<kTerminalNameEscapes>(text, out);
  return out;
}

void hostAppendHtmlText(std::string_view text, std::string& out) { appendHtml(text, out); }
void hostAppendHtmlAttribute(std::string_view text, std::string& out) { appendHtml(text, out); }
