/*
 * Finds places in JSON text for messages: a byte's line and column, an accepted object's members
 * and where their keys and values start, a decoded string byte's place in the raw text, and where
 * a refused text first goes wrong. The member scan is a byte walker that trusts the grammar of
 * accepted text but still stops at its end. Error finding tries, in order, the first non-UTF-8
 * byte, the first string left open, and then a full simdjson on-demand walk, whose stopping place
 * is reported.
 */
#include "host/base/json_positions.h"

#include <simdjson.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "host/base/json_reader.h"

namespace {

// Only JSON's four white space bytes count; other control or Unicode spaces do not.
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The walks below see only text the reader accepted, so each token is
// where the grammar puts it; they still stop at the end of the text.
class Walker {
 public:
  explicit Walker(std::string_view text) : text_(text) {}

  std::size_t skipSpace(std::size_t at) const {
    while (at < text_.size() && isJsonSpace(text_[at])) ++at;
    return at;
  }

  // From an opening quote to just past the closing one.
  std::size_t skipString(std::size_t at) const {
    for (++at; at < text_.size(); ++at) {
      if (text_[at] == '\\') {
        ++at;
      } else if (text_[at] == '"') {
        return at + 1;
      }
    }
    return text_.size();
  }

  // From a value's first byte to just past it.
  std::size_t skipValue(std::size_t at) const {
    if (at >= text_.size()) return at;
    if (text_[at] == '"') return skipString(at);
    if (text_[at] == '{' || text_[at] == '[') {
      // One depth counts brackets and braces together, which is enough for accepted text; strings
      // are skipped whole so that brackets inside them are not counted. For {"a":[1]} depth goes
      // 1, 2, 1, 0 and the walk returns just past the '}'.
      std::size_t depth = 0;
      while (at < text_.size()) {
        const char c = text_[at];
        if (c == '"') {
          at = skipString(at);
          continue;
        }
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
          if (--depth == 0) return at + 1;
        }
        ++at;
      }
      return at;
    }
    // A number, true, false or null ends at the first space, comma or closing bracket.
    while (at < text_.size() && !isJsonSpace(text_[at]) && text_[at] != ',' &&
           text_[at] != '}' && text_[at] != ']') {
      ++at;
    }
    return at;
  }

  // The members of the object whose '{' is at `at`; `end` is set past its '}'.
  std::vector<HostJsonMemberPlace> members(std::size_t at, std::size_t depth,
                                           std::size_t& end) const {
    std::vector<HostJsonMemberPlace> out;
    at = skipSpace(at + 1);
    // Stops at the '}' or at the text's end, so an empty object gives no members.
    while (at < text_.size() && text_[at] == '"') {
      HostJsonMemberPlace member;
      member.keyOffset = at;
      const std::size_t keyEnd = skipString(at);
      member.key = keyText(text_.substr(at, keyEnd - at));
      at = skipSpace(keyEnd);
      at = skipSpace(at + 1);  // the ':'
      member.valueOffset = at;
      member.valueIsString = at < text_.size() && text_[at] == '"';
      // Below the last level asked for, a nested object is skipped whole rather than scanned; the
      // recursive call moves `at` past its '}'.
      if (at < text_.size() && text_[at] == '{' && depth > 1) {
        member.members = members(at, depth - 1, at);
      } else {
        at = skipValue(at);
      }
      out.push_back(std::move(member));
      at = skipSpace(at);
      if (at < text_.size() && text_[at] == ',') at = skipSpace(at + 1);
    }
    // Past the '}', or the text's end when the object was cut short.
    end = at < text_.size() ? at + 1 : at;
    return out;
  }

 private:
  // A key's text: the literal itself without its quotes when it has no
  // escape, else as the reader reads it.
  static std::string keyText(std::string_view literal) {
    // The size check keeps a lone quote from giving a negative length.
    if (literal.size() >= 2 && literal.find('\\') == std::string_view::npos) {
      return std::string(literal.substr(1, literal.size() - 2));
    }
    std::string error;
    // A key with escapes is read as a JSON text of its own, so its escapes decode as the reader
    // decodes them; the raw literal is kept if that fails.
    if (const std::optional<HostValue> value = hostParseJson(literal, error)) {
      if (const std::string* text = value->asText()) return *text;
    }
    return std::string(literal);
  }

  std::string_view text_;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

std::uint32_t hex4(std::string_view text, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && at + i < text.size(); ++i) {
    value = value * 16 + static_cast<std::uint32_t>(hexValue(text[at + i]));
  }
  return value;
}

// On-demand parsing reads nothing it is not asked for, so each key, string, number, boolean and
// null is read here in turn; the first error anywhere returns, leaving the document's location at
// the token that failed.
simdjson::error_code walkValue(simdjson::ondemand::value value) {
  using simdjson::ondemand::json_type;
  json_type type;
  if (auto code = value.type().get(type)) return code;
  switch (type) {
    case json_type::array: {
      simdjson::ondemand::array array;
      if (auto code = value.get_array().get(array)) return code;
      for (auto child : array) {
        simdjson::ondemand::value element;
        if (auto code = child.get(element)) return code;
        if (auto code = walkValue(element)) return code;
      }
      return simdjson::SUCCESS;
    }
    case json_type::object: {
      simdjson::ondemand::object object;
      if (auto code = value.get_object().get(object)) return code;
      for (auto field : object) {
        std::string_view key;
        if (auto code = field.unescaped_key().get(key)) return code;
        simdjson::ondemand::value member;
        if (auto code = field.value().get(member)) return code;
        if (auto code = walkValue(member)) return code;
      }
      return simdjson::SUCCESS;
    }
    case json_type::string: {
      std::string_view text;
      return value.get_string().get(text);
    }
    case json_type::number: {
      simdjson::ondemand::number number;
      return value.get_number().get(number);
    }
    case json_type::boolean: {
      bool flag;
      return value.get_bool().get(flag);
    }
    case json_type::null: {
      bool null;
      if (auto code = value.is_null().get(null)) return code;
      return null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::TAPE_ERROR;
}

// The opening quote of a string that a line's end (which no JSON string
// holds) or the text's end leaves open.
std::optional<std::size_t> unclosedStringOffset(std::string_view text) {
  std::optional<std::size_t> open;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A control byte inside an open string means that string never closed where it should have;
    // its opening quote is given.
    if (open && static_cast<unsigned char>(text[at]) < 0x20) return open;
    if (open && text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      // Each unescaped quote opens a string or closes the open one.
      open = open ? std::nullopt : std::optional<std::size_t>(at);
    }
  }
  return open;
}

}  // namespace

HostTextPosition hostTextPositionOf(std::string_view text, std::size_t offset) {
  // Past the end, the end's position is given.
  if (offset > text.size()) offset = text.size();
  HostTextPosition position;
  for (std::size_t at = 0; at < offset; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\n') {
      ++position.line;
      position.column = 1;
    } else if (!U8_IS_TRAIL(byte)) {
      ++position.column;
    }
  }
  return position;
}

std::vector<HostJsonMemberPlace> hostJsonMemberPlaces(std::string_view validated,
                                                      std::size_t depth) {
  const Walker walker(validated);
  const std::size_t at = walker.skipSpace(0);
  // Depth 0 asks for no members at all.
  if (at >= validated.size() || validated[at] != '{' || depth == 0) return {};
  std::size_t end = 0;
  return walker.members(at, depth, end);
}

std::size_t hostJsonTextByteOffset(std::string_view validated, std::size_t quoteOffset,
                                   std::size_t textOffset) {
  std::size_t at = quoteOffset + 1;
  std::size_t decoded = 0;
  while (at < validated.size() && validated[at] != '"') {
    std::size_t rawLength = 1;
    std::size_t decodedLength = 1;
    if (validated[at] == '\\' && at + 1 < validated.size()) {
      rawLength = 2;
      if (validated[at + 1] == 'u') {
        rawLength = 6;
        const std::uint32_t unit = hex4(validated, at + 2);
        if (U16_IS_LEAD(unit) && at + 11 < validated.size() && validated[at + 6] == '\\' &&
            validated[at + 7] == 'u' && U16_IS_TRAIL(hex4(validated, at + 8))) {
          rawLength = 12;
          decodedLength = 4;
        } else {
          // U8_LENGTH gives 1 to 3 for any other unit and 0 for a surrogate.
          decodedLength = static_cast<std::size_t>(U8_LENGTH(static_cast<UChar32>(unit)));
          if (decodedLength == 0) decodedLength = 3;  // a lone surrogate, as U+FFFD
        }
      }
    }
    // The raw start of the decoded character that holds textOffset. For "a\nb" with the quote at 0
    // and textOffset 1, 'a' covers byte 0 of the text, so the escape at raw byte 2 is returned.
    if (textOffset < decoded + decodedLength) return at;
    decoded += decodedLength;
    at += rawLength;
  }
  return at;
}

std::optional<std::size_t> hostJsonErrorOffset(std::string_view text) {
  // Not UTF-8: the first byte that is not.
  for (std::int32_t at = 0, length = static_cast<std::int32_t>(text.size()); at < length;) {
    const std::int32_t start = at;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, length, c);
    if (c < 0) return static_cast<std::size_t>(start);
  }
  // Checked before parsing so that an open string is reported at its opening quote, not wherever
  // the parser gives up.
  if (const std::optional<std::size_t> open = unclosedStringOffset(text)) return open;

  simdjson::ondemand::parser parser;
  // simdjson reads a padded copy, so offsets are taken against padded.data().
  const simdjson::padded_string padded(text);
  simdjson::ondemand::document document;
  if (parser.iterate(padded).get(document)) return std::nullopt;
  simdjson::error_code code = simdjson::SUCCESS;
  simdjson::ondemand::value root;
  code = document.get_value().get(root);
  if (!code) code = walkValue(root);
  const char* location = nullptr;
  // Every value read without error, so the location points at whatever follows the root value.
  if (!code) {
    // The values read: what follows them is wrong.
    if (document.current_location().get(location) || location == nullptr) return std::nullopt;
    const std::ptrdiff_t offset = location - padded.data();
    // A location at or past the end names no byte, so there is nothing to point at.
    if (offset < 0 || static_cast<std::size_t>(offset) >= text.size()) return std::nullopt;
    return static_cast<std::size_t>(offset);
  }
  // No location means the parser ran past its last token, so the text ended too soon.
  if (document.current_location().get(location) || location == nullptr) {
    // Past the last token: the text ended too soon.
    return text.size();
  }
  const std::ptrdiff_t offset = location - padded.data();
  if (offset < 0) return std::nullopt;
  // Kept within the text, since the padding lies past it.
  return std::min(static_cast<std::size_t>(offset), text.size());
}
