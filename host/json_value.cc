#include "host/json_value.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <simdjson.h>

#include "host/byte_words.h"

namespace {

// simdjson's DOM keeps number values but not their text. Numbers appear on
// the tape in document order, so one forward pass over the (already
// validated) source finds each number's literal as the conversion reaches
// it: skip strings, and the next '-' or digit outside a string starts the
// next number.
class NumberLiterals {
 public:
  // The literal of the next number at or after `position`, which is moved
  // past it.
  static std::string_view next(std::string_view source, std::size_t& position) {
    const char* p = source.data() + position;
    const char* end = source.data() + source.size();
    while (p < end) {
      const char c = *p;
      if (c == '"') {
        p = skipString(p + 1, end);
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        const char* start = p;
        while (p < end && isNumberChar(*p)) ++p;
        position = static_cast<std::size_t>(p - source.data());
        return {start, static_cast<std::size_t>(p - start)};
      } else {
        ++p;
      }
    }
    position = source.size();
    return {};
  }

  // Past the closing quote of a string whose opening quote precedes `p`.
  // Strings make up most of a request, so they are passed over eight bytes
  // at a time up to the next quote or backslash.
  static const char* skipString(const char* p, const char* end) {
    while (p < end) {
      if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
          std::uint64_t w;
          std::memcpy(&w, p, sizeof w);
          const std::uint64_t stops = quoteOrBackslash(w);
          if (stops != 0) {
            p += std::countr_zero(stops) / 8;
            break;
          }
          p += 8;
        }
        if (p == end) break;
      }
      if (*p == '\\') {
        p += 2;
      } else if (*p == '"') {
        return p + 1;
      } else {
        ++p;
      }
    }
    return end;
  }

  // The high bit of each byte of `w` that is a quote or a backslash. A
  // borrow can mark a byte above a true match, never one below it, so the
  // lowest mark is exact.
  static std::uint64_t quoteOrBackslash(std::uint64_t w) {
    return host_bytes::equalTo(w, '"') | host_bytes::equalTo(w, '\\');
  }

  static bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
  }
};

// simdjson's DOM refuses integers beyond 64 bits. They are valid JSON and
// come through as floating point, so when a parse fails on a number, the
// integer literals that do not fit 64 bits get a ".0" suffix in a copy and
// that copy is parsed instead. The literals are still read from the original.
bool fitsSixtyFourBits(std::string_view integer) {
  // Valid JSON integers have no leading zeros, so comparing digit counts and
  // then texts compares magnitudes.
  const bool negative = integer.front() == '-';
  const std::string_view digits = negative ? integer.substr(1) : integer;
  const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

bool rewriteWideIntegers(std::string_view source, std::string& out) {
  out.clear();
  bool changed = false;
  const char* p = source.data();
  const char* end = p + source.size();
  const char* copied = p;
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      p = NumberLiterals::skipString(p + 1, end);
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      const char* start = p;
      bool integral = true;
      while (p < end && NumberLiterals::isNumberChar(*p)) {
        if (*p == '.' || *p == 'e' || *p == 'E') integral = false;
        ++p;
      }
      const std::string_view token(start, static_cast<std::size_t>(p - start));
      if (integral && !fitsSixtyFourBits(token)) {
        out.append(copied, p);
        out.append(".0");
        copied = p;
        changed = true;
      }
    } else {
      ++p;
    }
  }
  if (!changed) return false;
  out.append(copied, end);
  return true;
}

// The list or object `element` is known to be, taken out of simdjson's result
// wrapper before that temporary goes.
simdjson::dom::array arrayOf(const simdjson::dom::element& element) {
  return element.get_array().value_unsafe();
}
simdjson::dom::object objectOf(const simdjson::dom::element& element) {
  return element.get_object().value_unsafe();
}

// True when `element` holds a list or object at `depth` (the root's being 0)
// or deeper that reaches `maxDepth`: nesting deeper than `maxDepth` levels.
bool nestedDeeperThan(simdjson::dom::element element, std::size_t depth, std::size_t maxDepth) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY:
      if (depth >= maxDepth) return true;
      for (simdjson::dom::element child : arrayOf(element)) {
        if (nestedDeeperThan(child, depth + 1, maxDepth)) return true;
      }
      return false;
    case element_type::OBJECT:
      if (depth >= maxDepth) return true;
      for (simdjson::dom::key_value_pair field : objectOf(element)) {
        if (nestedDeeperThan(field.value, depth + 1, maxDepth)) return true;
      }
      return false;
    default:
      return false;
  }
}

// Nesting needs one list or object per level, and the parsed document's tape
// holds two words for each (and two for the root, the first of which gives
// the tape's last index). A document with no more containers than
// `maxDepth` cannot nest too deep, and its tree need not be walked.
bool mayNestDeeperThan(const simdjson::dom::document& document, std::size_t maxDepth) {
  const std::uint64_t lastIndex = document.tape[0] & simdjson::internal::JSON_VALUE_MASK;
  return lastIndex / 2 > maxDepth;
}

// One parser per thread, reused: it keeps its buffers between documents.
simdjson::dom::parser& threadParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

std::string depthError(std::size_t maxDepth) {
  return "nested deeper than " + std::to_string(maxDepth) + " levels";
}

}  // namespace

const simdjson::dom::element* hostParseJsonDocument(std::string_view text, std::string& error,
                                                    std::size_t maxDepth) {
  maxDepth = std::min(maxDepth, kHostJsonMaxDepthLimit);
  simdjson::dom::parser& parser = threadParser();
  // simdjson counts depth a little differently from us (it may accept an
  // empty container one level past its limit), so it gets one level more and
  // the walk below enforces the exact limit. Either way simdjson stops deep
  // input before anything here recurses.
  const std::size_t parserDepth = maxDepth + 1;
  if (parser.max_depth() != parserDepth || parser.capacity() == 0) {
    if (parser.allocate(std::max<std::size_t>(parser.capacity(), 4096), parserDepth) !=
        simdjson::SUCCESS) {
      error = "out of memory";
      return nullptr;
    }
  }

  thread_local simdjson::dom::element root;
  simdjson::error_code code = parser.parse(text.data(), text.size(), true).get(root);
  if (code == simdjson::NUMBER_ERROR) {
    std::string rewritten;
    if (rewriteWideIntegers(text, rewritten)) {
      // The document keeps its own copy of every string, so `rewritten` may
      // go once parsed.
      code = parser.parse(rewritten.data(), rewritten.size(), true).get(root);
    }
  }
  switch (code) {
    case simdjson::SUCCESS:
      break;
    case simdjson::UTF8_ERROR:
      error = "not valid UTF-8";
      return nullptr;
    case simdjson::DEPTH_ERROR:
      error = depthError(maxDepth);
      return nullptr;
    case simdjson::MEMALLOC:
    case simdjson::CAPACITY:
      error = "too large";
      return nullptr;
    default:
      error = "not valid JSON";
      return nullptr;
  }
  if (mayNestDeeperThan(parser.doc, maxDepth) && nestedDeeperThan(root, 0, maxDepth)) {
    error = depthError(maxDepth);
    return nullptr;
  }
  return &root;
}

std::string_view HostJsonPartConverter::nextLiteral() {
  for (; unscanned_ > 0; --unscanned_) NumberLiterals::next(source_, position_);
  return NumberLiterals::next(source_, position_);
}

// A JSON integer other than zero has one spelling, its shortest decimal text,
// so its literal is written from its value and the search of the source
// waits for a number whose literal it needs ("-0", fractions, exponents).
template <typename Integer>
std::string HostJsonPartConverter::integerLiteral(Integer value) {
  if (value == 0) return std::string(nextLiteral());
  ++unscanned_;
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

void HostJsonPartConverter::skip(const simdjson::dom::element& element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY:
      for (simdjson::dom::element child : arrayOf(element)) skip(child);
      return;
    case element_type::OBJECT:
      for (simdjson::dom::key_value_pair field : objectOf(element)) {
        skip(field.value);
      }
      return;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      ++unscanned_;
      return;
    default:
      return;
  }
}

// The document was checked for depth as it was parsed, so this recursion is
// bounded by the parser's depth.
HostValue HostJsonPartConverter::convert(const simdjson::dom::element& element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      const simdjson::dom::array array = arrayOf(element);
      const std::size_t size = array.size();
      if (size < 0xFFFFFF) {  // the tape saturates there
        simdjson::dom::array::iterator child = array.begin();
        return HostValue::list(HostList::generate(size, [&](std::size_t) {
          HostValue value = convert(*child);
          ++child;
          return value;
        }));
      }
      std::vector<HostValue> elements;
      for (simdjson::dom::element child : array) elements.push_back(convert(child));
      return HostValue::list(HostList(std::move(elements)));
    }
    case element_type::OBJECT: {
      HostDictionaryBuilder builder;
      simdjson::dom::object object = element.get_object().value_unsafe();
      const std::size_t size = object.size();
      if (size < 0xFFFFFF) builder.reserve(size);  // the tape saturates there
      for (simdjson::dom::key_value_pair field : object) {
        HostValue value = convert(field.value);
        builder.set(std::string(field.key), std::move(value));
      }
      return HostValue::dictionary(std::move(builder).build());
    }
    case element_type::INT64: {
      const std::int64_t value = element.get_int64().value_unsafe();
      return HostValue::number(HostNumber::integer(value, integerLiteral(value)));
    }
    case element_type::UINT64: {
      const std::uint64_t value = element.get_uint64().value_unsafe();
      return HostValue::number(HostNumber::unsignedInteger(value, integerLiteral(value)));
    }
    case element_type::DOUBLE:
      return HostValue::number(
          HostNumber::floating(element.get_double().value_unsafe(), std::string(nextLiteral())));
    case element_type::STRING:
      return HostValue::text(std::string(element.get_string().value_unsafe()));
    case element_type::BOOL:
      return HostValue::boolean(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return HostValue::null();
  }
  return HostValue();
}

std::optional<HostValue> hostParseJson(std::string_view text, std::string& error,
                                       std::size_t maxDepth) {
  const simdjson::dom::element* root = hostParseJsonDocument(text, error, maxDepth);
  if (root == nullptr) return std::nullopt;
  return HostJsonPartConverter(text).convert(*root);
}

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
  } else if (simdjson::validate_utf8(text.data(), text.size())) {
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
