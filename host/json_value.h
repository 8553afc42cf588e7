// JSON text to HostValue and back.
//
// Parsing uses simdjson, which also validates UTF-8. Numbers keep their
// literal text: integers that fit become signed (or unsigned beyond
// INT64_MAX) 64-bit integers, all others (fractions, exponents, integers
// beyond 64 bits) floating point. A key seen twice in one object keeps the
// last value at the first key's position. Nesting deeper than `maxDepth`
// is an error, not a crash.
//
// Writing produces compact JSON: texts escaped (quote, backslash, control
// characters as \n, \t, ... or \u00XX; invalid UTF-8 replaced by U+FFFD so
// the output is always valid UTF-8), numbers as their literal (or shortest
// round-trip text), the absent text as null, other kinds as null.
#ifndef HOST_JSON_VALUE_H_
#define HOST_JSON_VALUE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_value.h"

namespace simdjson::dom {
class element;
}  // namespace simdjson::dom

inline constexpr std::size_t kHostDefaultJsonMaxDepth = 64;
// The deepest nesting any parse allows, whatever `maxDepth` asks for: the
// conversion recurses once per level and must stay far from the stack's end.
inline constexpr std::size_t kHostJsonMaxDepthLimit = 1024;

// Parses one JSON document. On failure returns std::nullopt and sets
// `error` to a short English description ("not valid JSON", "not valid
// UTF-8", "nested deeper than 64 levels", ...). A `maxDepth` above
// kHostJsonMaxDepthLimit counts as that limit.
std::optional<HostValue> hostParseJson(std::string_view text, std::string& error,
                                       std::size_t maxDepth = kHostDefaultJsonMaxDepth);

// For readers that take a few members of a document in place and convert
// only part of it. Parses `text` with hostParseJson's errors and depth rule
// (applied to the whole document) but converts nothing. Returns the
// document's root, which lives until the next parse on this thread, or
// nullptr with `error` set.
const simdjson::dom::element* hostParseJsonDocument(
    std::string_view text, std::string& error, std::size_t maxDepth = kHostDefaultJsonMaxDepth);

// Converts parts of the document that hostParseJsonDocument last parsed from
// `text`, each part as it would be inside hostParseJson's result. Number
// literals are found by one forward pass over `text`, so the parts must be
// taken in document order, each element either converted or skipped. `text`
// must outlive the converter.
class HostJsonPartConverter {
 public:
  explicit HostJsonPartConverter(std::string_view text) : source_(text) {}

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

// Appends `value` as JSON to `out`.
void hostAppendJson(const HostValue& value, std::string& out);
// Appends `text` as a JSON string literal, quotes included.
void hostAppendJsonString(std::string_view text, std::string& out);

#endif  // HOST_JSON_VALUE_H_
