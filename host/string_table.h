// A string table's text, parsed apart from any file: bytes in, a table or
// what is wrong with it out. Nothing here reads files or prints.
//
// A table is one JSON object from format key to format text:
//   {"NewMessage": "New message from %s", "Greeting": "Hello"}
// A key given twice keeps its last text. Anything else (not JSON, not an
// object, a value that is not a text) makes the bytes no table at all, and
// every fault found is listed, in document order.
// Pure functions, safe from any thread.
#ifndef HOST_STRING_TABLE_H_
#define HOST_STRING_TABLE_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/seeded_hash.h"

// Format key to format text, hashed for lookups by key (a string_view key
// finds without a copy). The hash is keyed per process, so a table of keys
// chosen to collide costs no more than any other.
using HostStringTable =
    std::unordered_map<std::string, std::string, HostSeededTextHash, std::equal_to<>>;

// One fault in a table's text.
struct HostStringTableError {
  std::optional<std::string> key;  // the member it is about, when it is about one
  std::string message;             // "not a JSON object", "the value of \"Count\" is not a text"
};

// The table, or every fault found; exactly one of the two is there.
struct HostStringTableParse {
  std::optional<HostStringTable> table;
  std::vector<HostStringTableError> errors;
};

[[nodiscard]] HostStringTableParse hostParseStringTable(std::string_view bytes);

#endif  // HOST_STRING_TABLE_H_
