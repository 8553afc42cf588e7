// A string table's text, parsed apart from any file: bytes in, a table and
// what is wrong with it out. Nothing here reads files or prints.
//
// A table is one JSON object from format key to format text or plural entry
// (host/plural_entry.h):
//   {"NewMessage": "New message from %s",
//    "Likes": {"count": 1, "one": "%1$s like", "other": "%1$s likes"}}
// A key given twice keeps its last value. A malformed plural entry is left
// out alone, with an error naming its key; anything else (not JSON, not an
// object, a value that is neither a text nor an object) makes the bytes no
// table at all. Every fault found is listed, in document order.
// Pure functions, safe from any thread.
#ifndef HOST_STRINGS_STRING_TABLE_H_
#define HOST_STRINGS_STRING_TABLE_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/strings/plural_entry.h"
#include "host/base/seeded_hash.h"

// One key's value: its text, or for a plural entry the entry and its
// `other` form as the text.
struct HostStringTableEntry {
  std::string text;
  std::shared_ptr<const HostPluralEntry> plural;  // null for a plain text
};

// Format key to entry, hashed for lookups by key (a string_view key finds
// without a copy). The hash is keyed per process, so a table of keys chosen
// to collide costs no more than any other.
using HostStringTable =
    std::unordered_map<std::string, HostStringTableEntry, HostSeededTextHash, std::equal_to<>>;

// One fault in a table's text.
struct HostStringTableError {
  std::optional<std::string> key;  // the member it is about, when it is about one
  std::string message;             // "not a JSON object", "the value of \"Count\" is not a text"
  // True when only this key's entry is left out; false when the fault
  // leaves no table at all.
  bool entryOnly = false;
};

// The table (when the bytes make one) and every fault found. Without a
// table at least one error has `entryOnly` false; with one, every error is
// about an entry that was left out.
struct HostStringTableParse {
  std::optional<HostStringTable> table;
  std::vector<HostStringTableError> errors;
};

[[nodiscard]] HostStringTableParse hostParseStringTable(std::string_view bytes);

#endif  // HOST_STRINGS_STRING_TABLE_H_
