// Where things are in a JSON text, for messages that point a person at a
// line and column: the members of an object and where their keys and
// values start, the byte of a string's text in the file, and where a text
// that is not JSON goes wrong.
//
// Validation stays the JSON reader's (host/base/json_reader.h): the member
// scan only walks bytes that reader has accepted, and says nothing of
// others. Pure functions, safe from any thread.
#ifndef HOST_BASE_JSON_POSITIONS_H_
#define HOST_BASE_JSON_POSITIONS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A place in a text, both counted from 1. The column counts Unicode code
// points (characters as an editor steps over them), not bytes.
struct HostTextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

// The line and column of byte `offset` of `text` (the end when past it).
[[nodiscard]] HostTextPosition hostTextPositionOf(std::string_view text, std::size_t offset);

// One member of an object, as it stands in the text.
struct HostJsonMemberPlace {
  std::string key;              // the key's text, escapes read
  std::size_t keyOffset = 0;    // byte of the key's opening quote
  std::size_t valueOffset = 0;  // first byte of the value
  bool valueIsString = false;
  // For a value that is an object, and while `depth` allows: its members.
  std::vector<HostJsonMemberPlace> members;
};

// The members of the object at the root of `validated` (a text the JSON
// reader accepted), in document order, a key given twice included; their
// objects' members down to `depth` levels (1: the root's members alone).
// Empty when the root is not an object.
[[nodiscard]] std::vector<HostJsonMemberPlace> hostJsonMemberPlaces(std::string_view validated,
                                                                    std::size_t depth = 2);

// The byte of the file that holds byte `textOffset` of a string's text,
// the string being the literal that starts at `quoteOffset` (its opening
// quote) of `validated`: escapes make the two differ. The literal's
// closing quote when `textOffset` is past its text.
[[nodiscard]] std::size_t hostJsonTextByteOffset(std::string_view validated,
                                                 std::size_t quoteOffset, std::size_t textOffset);

// Where a text the JSON reader refused goes wrong: the first byte that is
// not UTF-8, the opening quote of a string never closed, or the place the
// parser stopped at. std::nullopt when it cannot tell.
[[nodiscard]] std::optional<std::size_t> hostJsonErrorOffset(std::string_view text);

#endif  // HOST_BASE_JSON_POSITIONS_H_
