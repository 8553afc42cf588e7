#include "host/base/json_reader.h"

#include <algorithm>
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
void releaseLongDocument() {
  simdjson::dom::parser& parser = threadParser();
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
bool parseDocument(std::string_view text, std::size_t maxDepth, simdjson::dom::element& root,
                   std::string& error, std::string* detail) {
  maxDepth = std::min(maxDepth, kHostJsonMaxDepthLimit);
  simdjson::dom::parser& parser = threadParser();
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

  ++threadParseCount();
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
