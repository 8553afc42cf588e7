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

// Appends `value` as JSON to `out`.
void hostAppendJson(const HostValue& value, std::string& out);
// Appends `text` as a JSON string literal, quotes included.
void hostAppendJsonString(std::string_view text, std::string& out);

#endif  // HOST_JSON_VALUE_H_
