#include "host/base/json_reader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <new>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <simdjson.h>

#include "host/base/byte_words.h"
#include "host/base/decoded_once.h"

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

constexpr std::size_t kMinParserCapacity = 4096;
constexpr std::size_t kKeptParserCapacity = 64 * 1024;

// One parser per thread, reused: it keeps its buffers between documents.
simdjson::dom::parser& threadParser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

// Counts the thread's parses, so that a document can tell whether it is
// still the one its parser holds. Never 0.
std::uint64_t& threadParseCount() {
  thread_local std::uint64_t count = 0;
  return count;
}

// Gives back what the thread's parser grew for a document longer than
// ordinary ones, once nothing reads that document any more: the values
// taken from a long line then hold the line's memory alone, while the
// request is served, and a long line does not keep the parser's memory
// for the rest of the run. Failing to shrink is harmless: the next parse
// allocates what it needs.
void releaseLongDocument(simdjson::dom::parser& parser = threadParser()) {
  // The parser's working buffers and its document's (the tape and the
  // strings) are sized apart.
  if (parser.capacity() > kKeptParserCapacity) {
    [[maybe_unused]] const simdjson::error_code code =
        parser.allocate(kKeptParserCapacity, parser.max_depth());
  }
  if (parser.doc.capacity() > kKeptParserCapacity) {
    [[maybe_unused]] const simdjson::error_code code = parser.doc.allocate(kKeptParserCapacity);
  }
}

std::string depthError(std::size_t maxDepth) {
  return "nested deeper than " + std::to_string(maxDepth) + " levels";
}

// Converts parts of a parsed document, each as it would be inside
// hostParseJson's result. Number literals are found by one forward pass
// over the source text, so the parts must be taken in document order, each
// element either converted or skipped.
class PartConverter {
 public:
  explicit PartConverter(std::string_view text) : source_(text) {}

  HostValue convert(const simdjson::dom::element& element);
  // Passes over `element` (and its numbers) without converting it.
  void skip(const simdjson::dom::element& element);

 private:
  std::string_view nextLiteral();
  template <typename Integer>
  std::string integerLiteral(Integer value);

  std::string_view source_;
  std::size_t position_ = 0;
  std::size_t unscanned_ = 0;  // numbers passed over but not yet found in source_
};

// Parses `text` with the thread's parser into `root`; false with `error`
// (and `detail`, when given) set on failure.
bool parseWith(simdjson::dom::parser& parser, std::string_view text, std::size_t maxDepth,
               simdjson::dom::element& root, std::string& error, std::string* detail) {
  maxDepth = std::min(maxDepth, kHostJsonMaxDepthLimit);
  // simdjson counts depth a little differently from us (it may accept an
  // empty container one level past its limit), so it gets one level more and
  // the walk below enforces the exact limit. Either way simdjson stops deep
  // input before anything here recurses.
  const std::size_t parserDepth = maxDepth + 1;
  // The parser's buffers grow with a long document (about 14 bytes for
  // each byte of it) and go back to kKeptParserCapacity once it has been
  // read (releaseLongDocument).
  const std::size_t capacity = std::max<std::size_t>(parser.capacity(), kMinParserCapacity);
  if (parser.max_depth() != parserDepth || parser.capacity() != capacity) {
    if (parser.allocate(capacity, parserDepth) != simdjson::SUCCESS) {
      error = "out of memory";
      if (detail) detail->clear();
      return false;
    }
  }

  simdjson::error_code code = parser.parse(text.data(), text.size(), true).get(root);
  if (code == simdjson::NUMBER_ERROR) {
    std::string rewritten;
    if (rewriteWideIntegers(text, rewritten)) {
      // The document keeps its own copy of every string, so `rewritten` may
      // go once parsed.
      code = parser.parse(rewritten.data(), rewritten.size(), true).get(root);
    }
  }
  if (detail) {
    detail->clear();
    if (code != simdjson::SUCCESS) detail->append(simdjson::error_message(code));
  }
  switch (code) {
    case simdjson::SUCCESS:
      break;
    case simdjson::UTF8_ERROR:
      error = "not valid UTF-8";
      return false;
    case simdjson::DEPTH_ERROR:
      error = depthError(maxDepth);
      return false;
    case simdjson::MEMALLOC:
      error = "out of memory";
      return false;
    case simdjson::CAPACITY:
      error = "too large";
      return false;
    default:
      error = "not valid JSON";
      return false;
  }
  if (mayNestDeeperThan(parser.doc, maxDepth) && nestedDeeperThan(root, 0, maxDepth)) {
    error = depthError(maxDepth);
    return false;
  }
  return true;
}

bool parseDocument(std::string_view text, std::size_t maxDepth, simdjson::dom::element& root,
                   std::string& error, std::string* detail) {
  ++threadParseCount();
  return parseWith(threadParser(), text, maxDepth, root, error, detail);
}

std::string_view PartConverter::nextLiteral() {
  for (; unscanned_ > 0; --unscanned_) NumberLiterals::next(source_, position_);
  return NumberLiterals::next(source_, position_);
}

// A JSON integer other than zero has one spelling, its shortest decimal text,
// so its literal is written from its value and the search of the source
// waits for a number whose literal it needs ("-0", fractions, exponents).
template <typename Integer>
std::string PartConverter::integerLiteral(Integer value) {
  if (value == 0) return std::string(nextLiteral());
  ++unscanned_;
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

void PartConverter::skip(const simdjson::dom::element& element) {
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
HostValue PartConverter::convert(const simdjson::dom::element& element) {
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
          HostNumber::floating(element.get_double().value_unsafe(), nextLiteral()));
    case element_type::STRING:
      return HostValue::text(std::string(element.get_string().value_unsafe()));
    case element_type::BOOL:
      return HostValue::boolean(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      return HostValue::null();
  }
  return HostValue();
}

// ---- Reading an object's members from its text ----------------------------
//
// A dictionary read on demand keeps the object's JSON text and, for each
// member, where its key and value lie. The text was validated by the parse
// it came from, so finding those places needs no checks: strings are passed
// over to their closing quote, containers to their matching bracket.

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* skipSpace(const char* p, const char* end) {
  while (p < end && isJsonSpace(*p)) ++p;
  return p;
}

// The high bit of each byte of `w` that is a quote or a bracket: brackets
// differ from braces by one bit, and the only other bytes that set it to
// match ('\x02', '\x1b', '\x1d') cannot stand raw in valid JSON.
std::uint64_t quoteOrBracket(std::uint64_t w) {
  const std::uint64_t x = w | (host_bytes::kOnes * 0x20);
  return host_bytes::equalTo(x, '"') | host_bytes::equalTo(x, '{') | host_bytes::equalTo(x, '}');
}

// Past the value that starts at `p`.
const char* skipValue(const char* p, const char* end) {
  if (*p == '"') return NumberLiterals::skipString(p + 1, end);
  if (*p == '{' || *p == '[') {
    std::size_t depth = 0;
    while (p < end) {
      if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
          std::uint64_t w;
          std::memcpy(&w, p, sizeof w);
          const std::uint64_t stops = quoteOrBracket(w);
          if (stops != 0) {
            p += std::countr_zero(stops) / 8;
            break;
          }
          p += 8;
        }
        if (p == end) break;
      }
      const char c = *p;
      if (c == '"') {
        p = NumberLiterals::skipString(p + 1, end);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return p + 1;
      }
      ++p;
    }
    return end;
  }
  while (p < end && *p != ',' && *p != '}' && *p != ']' && !isJsonSpace(*p)) ++p;
  return p;
}

// Reads the members of the object that starts at `object` (and ends by
// `end`) in order: calls `visit(key, value)` with the raw text of the key
// (between its quotes, escapes as written) and where the value starts;
// `visit` returns where the value ends, or nullptr to stop. Returns past
// the object's closing brace, or nullptr when stopped.
template <typename Visit>
const char* forEachRawMember(const char* object, const char* end, Visit&& visit) {
  const char* p = object + 1;  // past '{'
  for (;;) {
    p = skipSpace(p, end);
    if (p >= end) return end;
    if (*p == '}') return p + 1;
    if (*p == ',') p = skipSpace(p + 1, end);
    const char* keyEnd = NumberLiterals::skipString(p + 1, end);
    const std::string_view key(p + 1, static_cast<std::size_t>(keyEnd - 1 - (p + 1)));
    p = skipSpace(keyEnd, end) + 1;  // past ':'
    p = visit(key, skipSpace(p, end));
    if (p == nullptr) return nullptr;
  }
}

// The first quote or backslash at or after `p`, or `end`.
const char* nextQuoteOrBackslash(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (const std::uint64_t stops = NumberLiterals::quoteOrBackslash(w); stops != 0) {
        return p + std::countr_zero(stops) / 8;
      }
      p += 8;
    }
  }
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// Reads the object that starts at `p` (validated, ending by `end`) when it
// is exactly what the JSON writer writes for the dictionary it holds: no
// white space outside strings, each escape the writer's (\" \\ \b \f \n \r
// \t, and \u00xx in lower case for the other controls), and no key twice in
// any object. Keys in that form are spelled one way only, so comparing them
// as written compares them as read. Calls `member(key, value)` with the raw
// text of each member of the outer object as it passes, and returns past
// the object; nullptr when the object is not in that form (members may have
// been passed on by then). Objects of more keys, or nested deeper, than are
// checked cheaply count as not in that form.
template <typename Member>
const char* readWriterForm(const char* p, const char* end, Member&& member) {
  constexpr std::size_t kMaxOpenKeys = 64;
  constexpr std::size_t kMaxDepth = 32;
  std::array<std::string_view, kMaxOpenKeys> keys;
  std::size_t keyCount = 0;
  // Per open container: where its keys start (objects), or kArray.
  constexpr std::size_t kArray = SIZE_MAX;
  std::array<std::size_t, kMaxDepth> frames;
  std::size_t depth = 0;
  bool expectKey = false;
  // The outer object's member being read.
  std::string_view key;
  const char* value = nullptr;
  while (p < end) {
    const char c = *p;
    switch (c) {
      case '{':
        if (depth == kMaxDepth) return nullptr;
        frames[depth++] = keyCount;
        expectKey = true;
        ++p;
        continue;
      case '[':
        if (depth == kMaxDepth) return nullptr;
        frames[depth++] = kArray;
        expectKey = false;
        ++p;
        continue;
      case '}':
      case ']':
        if (depth == 1) {
          if (value != nullptr) member(key, std::string_view(value, static_cast<std::size_t>(p - value)));
          return p + 1;
        }
        --depth;
        if (frames[depth] != kArray) keyCount = frames[depth];
        expectKey = false;
        ++p;
        continue;
      case ',':
        if (depth == 1) {
          member(key, std::string_view(value, static_cast<std::size_t>(p - value)));
          value = nullptr;
        }
        expectKey = depth > 0 && frames[depth - 1] != kArray;
        ++p;
        continue;
      case ':':
        if (depth == 1) value = p + 1;
        expectKey = false;
        ++p;
        continue;
      case '"': {
        const char* start = p + 1;
        const char* q = nextQuoteOrBackslash(start, end);
        // Check each escape; most strings have none.
        while (q < end && *q == '\\') {
          const char e = q[1];
          if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            q = nextQuoteOrBackslash(q + 2, end);
            continue;
          }
          if (e != 'u' || q[2] != '0' || q[3] != '0' || (q[4] != '0' && q[4] != '1')) return nullptr;
          const char low = q[5];
          const bool lowerHex = (low >= '0' && low <= '9') || (low >= 'a' && low <= 'f');
          if (!lowerHex) return nullptr;
          const int code = (q[4] - '0') * 16 + (low <= '9' ? low - '0' : low - 'a' + 10);
          if (code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t') {
            return nullptr;
          }
          q = nextQuoteOrBackslash(q + 6, end);
        }
        if (expectKey) {
          const std::string_view read(start, static_cast<std::size_t>(q - start));
          for (std::size_t i = frames[depth - 1]; i < keyCount; ++i) {
            if (keys[i] == read) return nullptr;
          }
          if (keyCount == kMaxOpenKeys) return nullptr;
          keys[keyCount++] = read;
          if (depth == 1) key = read;
          expectKey = false;
        }
        p = q + 1;
        continue;
      }
      default:
        if (isJsonSpace(c)) return nullptr;
        ++p;  // a number, true, false or null
    }
  }
  return nullptr;
}

// Decodes one member's value (validated JSON text). Plain texts and integers
// are read straight from the text; the rest through a parser of the
// thread's own for members, so that a document read in parts on this thread
// stays valid.
// A plain text (no escape) or a number, read straight from its text as the
// parse reads it: a 64-bit signed integer, else an unsigned one, else
// floating point (correctly rounded, as the parser rounds), each with its
// literal. std::nullopt for anything else, or a number out of range.
std::optional<HostValue> decodePlainScalar(std::string_view raw) {
  if (raw.size() >= 2 && raw.front() == '"') {
    if (raw.find('\\') != std::string_view::npos) return std::nullopt;
    return HostValue::text(std::string(raw.substr(1, raw.size() - 2)));
  }
  if (raw.empty() || !(raw.front() == '-' || (raw.front() >= '0' && raw.front() <= '9'))) {
    return std::nullopt;
  }
  const char* first = raw.data();
  const char* last = raw.data() + raw.size();
  bool integral = true;
  for (const char c : raw) {
    if (c == '.' || c == 'e' || c == 'E') integral = false;
  }
  if (integral) {
    std::int64_t value = 0;
    if (const auto [ptr, ec] = std::from_chars(first, last, value);
        ec == std::errc() && ptr == last) {
      return HostValue::number(HostNumber::integer(value, raw));
    }
    std::uint64_t unsignedValue = 0;
    if (const auto [ptr, ec] = std::from_chars(first, last, unsignedValue);
        ec == std::errc() && ptr == last) {
      return HostValue::number(HostNumber::unsignedInteger(unsignedValue, raw));
    }
  }
  double value = 0;
  if (const auto [ptr, ec] = std::from_chars(first, last, value);
      ec == std::errc() && ptr == last) {
    return HostValue::number(HostNumber::floating(value, raw));
  }
  return std::nullopt;
}

std::optional<HostValue> decodePlainValue(std::string_view raw, std::size_t depth);

// True when decodePlainValue reads `raw` (a list element) for certain: a
// text without escapes, a number too short to leave its range, or such a
// list; checked before the list is made, so that it is made once.
constexpr std::size_t kMaxPlainElements = 16;
using PlainElements = std::array<std::string_view, kMaxPlainElements>;
bool splitPlainList(std::string_view raw, std::size_t depth, PlainElements& elements,
                    std::size_t& count);

bool isPlainElement(std::string_view raw, std::size_t depth) {
  if (raw.front() == '"') return raw.find('\\') == std::string_view::npos;
  if (raw.front() == '[') {
    PlainElements elements;
    std::size_t count = 0;
    return splitPlainList(raw, depth, elements, count);
  }
  if (raw.front() != '-' && (raw.front() < '0' || raw.front() > '9')) return false;
  return raw.size() <= 18 && raw.find_first_of("eE") == std::string_view::npos;
}

// Splits a list of at most kMaxPlainElements elements, at most two levels
// deep, each of which isPlainElement; false for any other list.
bool splitPlainList(std::string_view raw, std::size_t depth, PlainElements& elements,
                    std::size_t& count) {
  if (depth >= 2) return false;
  count = 0;
  const char* p = raw.data() + 1;  // past '['
  const char* end = raw.data() + raw.size();
  for (;;) {
    p = skipSpace(p, end);
    if (p >= end) return false;
    if (*p == ']') break;
    if (*p == ',') p = skipSpace(p + 1, end);
    if (count == kMaxPlainElements) return false;
    const char* elementEnd = skipValue(p, end);
    elements[count] = std::string_view(p, static_cast<std::size_t>(elementEnd - p));
    if (!isPlainElement(elements[count], depth + 1)) return false;
    ++count;
    p = elementEnd;
  }
  return true;
}

// A short list of plain scalars and such lists (argument lists and lists
// of them), read straight from its text; std::nullopt for any other list.
std::optional<HostValue> decodePlainList(std::string_view raw, std::size_t depth) {
  PlainElements elements;
  std::size_t count = 0;
  if (!splitPlainList(raw, depth, elements, count)) return std::nullopt;
  return HostValue::list(HostList::generate(
      count, [&](std::size_t i) { return *decodePlainValue(elements[i], depth + 1); }));
}

std::optional<HostValue> decodePlainValue(std::string_view raw, std::size_t depth) {
  if (!raw.empty() && raw.front() == '[') return decodePlainList(raw, depth);
  return decodePlainScalar(raw);
}

HostValue decodeMemberValue(std::string_view raw) {
  if (std::optional<HostValue> plain = decodePlainValue(raw, 0)) return std::move(*plain);
  thread_local simdjson::dom::parser memberParser;
  simdjson::dom::element root;
  std::string error;
  if (!parseWith(memberParser, raw, kHostJsonMaxDepthLimit, root, error, nullptr)) {
    // The text parsed once already; only memory can fail it now.
    throw std::bad_alloc();
  }
  HostValue value = PartConverter(raw).convert(root);
  releaseLongDocument(memberParser);
  return value;
}

// The members of one JSON object, decoded as they are looked up.
class JsonObjectSource final : public HostDictionarySource {
 public:
  struct Member {
    std::uint32_t keyBegin = 0, keySize = 0;
    std::uint32_t valueBegin = 0, valueSize = 0;
    HostDecodedOnce value;
  };

  JsonObjectSource(std::string_view json, std::size_t members, bool exact)
      : json_(json), members_(std::make_unique<Member[]>(members)), exact_(exact) {}

  // Adds a member whose key and value are views into `json_`; false when
  // the key is there already.
  bool add(std::string_view key, std::string_view value) {
    for (std::size_t i = 0; i < size_; ++i) {
      if (keyOf(members_[i]) == key) return false;
    }
    Member& m = members_[size_++];
    m.keyBegin = static_cast<std::uint32_t>(key.data() - json_.data());
    m.keySize = static_cast<std::uint32_t>(key.size());
    m.valueBegin = static_cast<std::uint32_t>(value.data() - json_.data());
    m.valueSize = static_cast<std::uint32_t>(value.size());
    return true;
  }
  const std::string& json() const { return json_; }

  std::size_t size() const override { return size_; }

  const HostValue* find(std::string_view key) const override {
    for (std::size_t i = 0; i < size_; ++i) {
      if (keyOf(members_[i]) == key) return &valueOf(members_[i]);
    }
    return nullptr;
  }

  const HostDictionary::Entry* entries() const override {
    std::call_once(allDecoded_, [this] {
      auto entries = std::make_unique<HostDictionary::Entry[]>(size_);
      for (std::size_t i = 0; i < size_; ++i) {
        entries[i].first = std::string(keyOf(members_[i]));
        entries[i].second = valueOf(members_[i]);
      }
      entries_ = std::move(entries);
    });
    return entries_.get();
  }

  std::string_view exactJson() const override {
    return exact_ ? std::string_view(json_) : std::string_view();
  }

 private:
  std::string_view keyOf(const Member& m) const {
    return std::string_view(json_).substr(m.keyBegin, m.keySize);
  }
  const HostValue& valueOf(const Member& m) const {
    return m.value.get([&] {
      return decodeMemberValue(std::string_view(json_).substr(m.valueBegin, m.valueSize));
    });
  }


  std::string json_;
  std::unique_ptr<Member[]> members_;
  std::size_t size_ = 0;
  bool exact_;
  mutable std::once_flag allDecoded_;
  mutable std::unique_ptr<HostDictionary::Entry[]> entries_;
};

}  // namespace

static_assert(sizeof(simdjson::dom::element) == 2 * sizeof(void*) &&
                  alignof(simdjson::dom::element) <= alignof(void*) &&
                  std::is_trivially_copyable_v<simdjson::dom::element>,
              "HostJsonPart holds a simdjson::dom::element in place");

struct HostJsonPart::Access {
  static simdjson::dom::element element(const HostJsonPart& part) {
    simdjson::dom::element element;
    std::memcpy(&element, part.element_, sizeof element);
    return element;
  }

  static HostJsonPart make(const simdjson::dom::element& element, const HostJsonPart* parent,
                           std::size_t position) {
    HostJsonPart part;
    std::memcpy(part.element_, &element, sizeof element);
    part.parent_ = parent;
    part.position_ = position;
    return part;
  }

  // Where `part` starts in `text`, its document's source.
  static const char* sourceStart(const HostJsonPart& part, std::string_view text) {
    const char* end = text.data() + text.size();
    if (part.parent_ == nullptr) return skipSpace(text.data(), end);
    const char* found = end;
    std::size_t i = 0;
    forEachRawMember(sourceStart(*part.parent_, text), end,
                     [&](std::string_view, const char* value) -> const char* {
                       if (i++ != part.position_) return skipValue(value, end);
                       found = value;
                       return nullptr;
                     });
    return found;
  }

  // Passes `converter` over everything in the document before `part`: for
  // each object it was found through, the members before it.
  static void passOverWhatPrecedes(const HostJsonPart& part, PartConverter& converter) {
    if (part.parent_ == nullptr) return;
    passOverWhatPrecedes(*part.parent_, converter);
    std::size_t i = 0;
    for (simdjson::dom::key_value_pair field : objectOf(element(*part.parent_))) {
      if (i++ == part.position_) break;
      converter.skip(field.value);
    }
  }
};

bool HostJsonPart::isObject() const {
  return Access::element(*this).type() == simdjson::dom::element_type::OBJECT;
}

std::optional<std::string_view> HostJsonPart::text() const {
  const simdjson::dom::element element = Access::element(*this);
  if (element.type() != simdjson::dom::element_type::STRING) return std::nullopt;
  return element.get_string().value_unsafe();
}

std::optional<std::int64_t> HostJsonPart::integer() const {
  const simdjson::dom::element element = Access::element(*this);
  if (element.type() != simdjson::dom::element_type::INT64) return std::nullopt;
  return element.get_int64().value_unsafe();
}

void HostJsonPart::findMembers(std::span<const std::string_view> keys,
                               std::span<std::optional<HostJsonPart>> members) const {
  for (std::optional<HostJsonPart>& member : members) member.reset();
  const simdjson::dom::element element = Access::element(*this);
  if (element.type() != simdjson::dom::element_type::OBJECT) return;
  std::size_t position = 0;
  for (simdjson::dom::key_value_pair field : objectOf(element)) {
    const std::string_view key = field.key;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (key == keys[i]) {
        members[i] = Access::make(field.value, this, position);
        break;
      }
    }
    ++position;
  }
}

void HostJsonPart::forEachMember(
    const std::function<void(std::string_view key, const HostJsonPart& value)>& visit) const {
  const simdjson::dom::element element = Access::element(*this);
  if (element.type() != simdjson::dom::element_type::OBJECT) return;
  std::size_t position = 0;
  for (simdjson::dom::key_value_pair field : objectOf(element)) {
    visit(field.key, Access::make(field.value, this, position++));
  }
}

std::optional<HostJsonDocument> HostJsonDocument::parse(std::string_view text, std::string& error,
                                                        std::size_t maxDepth,
                                                        std::string* detail) {
  simdjson::dom::element root;
  if (!parseDocument(text, maxDepth, root, error, detail)) return std::nullopt;
  return HostJsonDocument(text, HostJsonPart::Access::make(root, nullptr, 0), threadParseCount());
}

HostJsonDocument::HostJsonDocument(HostJsonDocument&& other) noexcept
    : text_(other.text_), root_(other.root_), parse_(std::exchange(other.parse_, 0)) {}

HostJsonDocument::~HostJsonDocument() {
  // A document outlived by a later parse on its thread leaves that parse's
  // buffers alone.
  if (parse_ != 0 && parse_ == threadParseCount()) releaseLongDocument();
}

HostValue HostJsonDocument::convert(const HostJsonPart& part) const {
  PartConverter converter(text_);
  HostJsonPart::Access::passOverWhatPrecedes(part, converter);
  return converter.convert(HostJsonPart::Access::element(part));
}

HostDictionary HostJsonDocument::dictionary(const HostJsonPart& part) const {
  // Beyond this many members, finding a key twice would want an index, and
  // the dictionary is converted at once, as convert() does it.
  constexpr std::size_t kMaxMembers = 64;
  const simdjson::dom::element element = HostJsonPart::Access::element(part);
  if (element.type() != simdjson::dom::element_type::OBJECT) return HostDictionary();
  const std::size_t size = objectOf(element).size();
  auto converted = [&] { return *convert(part).asDictionary(); };
  // A long document is converted at once too: a member read later would
  // be parsed a second time, and the copy of its text would be held beside
  // the values made from it.
  if (size == 0 || size > kMaxMembers || text_.size() > kKeptParserCapacity) return converted();
  // One pass over the object finds its members and its end, and whether it
  // is in the writer's form.
  struct Place {
    std::size_t keyBegin, keySize, valueBegin, valueSize;
  };
  std::array<Place, kMaxMembers> places;
  std::size_t count = 0;
  bool readable = true;
  const char* textEnd = text_.data() + text_.size();
  const char* start = HostJsonPart::Access::sourceStart(part, text_);
  auto place = [&](std::string_view key, std::string_view value) {
    // A key with an escape would need decoding to be compared.
    if (count == size || key.find('\\') != std::string_view::npos) {
      readable = false;
      return;
    }
    places[count++] = {static_cast<std::size_t>(key.data() - start), key.size(),
                       static_cast<std::size_t>(value.data() - start), value.size()};
  };
  const char* objectEnd = readWriterForm(start, textEnd, place);
  // Text in another form (white space between members, other escapes) is
  // converted at once: finding its members again and decoding them on
  // demand costs more than the copy it would save.
  const bool exact = objectEnd != nullptr;
  if (!exact) return converted();
  if (!readable || objectEnd == nullptr || count != size) return converted();
  const std::string_view json(start, static_cast<std::size_t>(objectEnd - start));
  if (json.size() > UINT32_MAX) return converted();

  auto source = std::make_shared<JsonObjectSource>(json, size, exact);
  const std::string_view copy = source->json();
  for (std::size_t i = 0; i < count; ++i) {
    if (!source->add(copy.substr(places[i].keyBegin, places[i].keySize),
                     copy.substr(places[i].valueBegin, places[i].valueSize))) {
      return converted();  // a key given twice
    }
  }
  return HostDictionary(std::shared_ptr<const HostDictionarySource>(std::move(source)));
}

std::optional<HostValue> hostParseJson(std::string_view text, std::string& error,
                                       std::size_t maxDepth) {
  simdjson::dom::element root;
  if (!parseDocument(text, maxDepth, root, error, nullptr)) return std::nullopt;
  HostValue value = PartConverter(text).convert(root);
  releaseLongDocument();
  return value;
}

bool hostIsValidUtf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}
