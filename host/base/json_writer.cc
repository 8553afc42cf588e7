#include "host/base/json_writer.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/base/byte_words.h"
#include "host/base/json_reader.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// True when one of the eight bytes in `w` is a control character, a quote
// or a backslash (a byte that is zero after the XOR or below 0x20 sets its
// high bit; borrows only ever add high bits above a byte that is one).
bool anyNeedsEscape(std::uint64_t w) {
  return (host_bytes::below(w, 0x20) | host_bytes::equalTo(w, '"') |
          host_bytes::equalTo(w, '\\')) != 0;
}

// True when `text` is ASCII without a byte JSON escapes: the common case,
// which is copied as it is, without the UTF-8 check or the escaping pass.
bool isPlainAscii(std::string_view text) {
  auto plain = [](std::uint64_t w) {
    return host_bytes::atLeast(w, 0x80) == 0 && !anyNeedsEscape(w);
  };
  std::uint64_t w;
  if (text.size() < 8) {
    // Padded with spaces, which are plain.
    w = host_bytes::kOnes * ' ';
    std::memcpy(&w, text.data(), text.size());
    return plain(w);
  }
  const char* p = text.data();
  const char* last = p + text.size() - 8;
  for (; p < last; p += 8) {
    std::memcpy(&w, p, sizeof w);
    if (!plain(w)) return false;
  }
  // The last eight bytes, which may overlap the ones before.
  std::memcpy(&w, last, sizeof w);
  return plain(w);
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

}  // namespace

void hostAppendJsonString(std::string_view text, std::string& out) {
  out.push_back('"');
  if (isPlainAscii(text)) {
    out.append(text);
  } else if (hostIsValidUtf8(text)) {
    appendEscaped(text, out);
  } else if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // Beyond what ICU's macros index; never reached by a line-limited host.
    appendEscaped(std::string_view(), out);
  } else {
    appendRepaired(text, out);
  }
  out.push_back('"');
}

void hostAppendJson(const HostValue& value, std::string& out) {
  switch (value.kind()) {
    case HostValue::Kind::boolean:
      out.append(*value.asBoolean() ? "true" : "false");
      return;
    case HostValue::Kind::number: {
      const HostNumber& number = *value.asNumber();
      if (!number.literal().empty()) {
        out.append(number.literal());
      } else {
        out.append(number.jsonText());
      }
      return;
    }
    case HostValue::Kind::text:
      hostAppendJsonString(*value.asText(), out);
      return;
    case HostValue::Kind::list: {
      out.push_back('[');
      bool first = true;
      for (const HostValue& element : *value.asList()) {
        if (!first) out.push_back(',');
        first = false;
        hostAppendJson(element, out);
      }
      out.push_back(']');
      return;
    }
    case HostValue::Kind::dictionary: {
      // A dictionary read from text already in this writer's form is
      // written as it came.
      if (const std::string_view exact = value.asDictionary()->exactJson(); !exact.empty()) {
        out.append(exact);
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : *value.asDictionary()) {
        if (!first) out.push_back(',');
        first = false;
        hostAppendJsonString(key, out);
        out.push_back(':');
        hostAppendJson(element, out);
      }
      out.push_back('}');
      return;
    }
    case HostValue::Kind::null:
    case HostValue::Kind::absentText:
    case HostValue::Kind::other:
      out.append("null");
      return;
  }
}

std::string hostJsonQuoted(std::string_view text) {
  std::string out;
  hostAppendJsonString(text, out);
  return out;
}
