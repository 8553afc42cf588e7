/*
 * Decodes one JSON request line into an identifier, an optional locale and notification content
 * fields, and writes the matching answer or error reply as one line of JSON. Decoding checks the
 * line in a fixed order (blank line, parse, object, identifier, locale, content) and stops at the
 * first problem. It fills the caller's error with a message and, once the identifier has been
 * read, with that identifier too. The answer writer emits only the fields that are set, in a fixed
 * key order, and marks content with no fields as suppressed.
 */
#include "host/request_line.h"

#include <charconv>

#include "host/json_value.h"

namespace {

bool isBlank(std::string_view line) {
  // An empty line, or one holding only spaces, tabs, CR or LF, counts as blank because no other
  // character is found.
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Reads an optional text field of the content; false (with `error` set) when
// it is there but not a text.
bool readText(const HostDictionary& content, std::string_view key,
              std::optional<std::string>& field, std::string& error) {
  const HostValue* value = content.find(key);
  // A missing key leaves the field unset and is not an error; a present value that is not text is,
  // and the message names the key, e.g. "content.title" is not a text.
  if (value == nullptr) return true;
  const std::string* text = value->asText();
  if (text == nullptr) {
    error = "\"content.";
    error.append(key);
    error.append("\" is not a text");
    return false;
  }
  field = *text;
  return true;
}

bool readContent(const HostDictionary& content, HostContentFields& fields, std::string& error) {
  // The first bad field ends the read; fields read before it stay set in the partly filled result,
  // which the caller then discards.
  if (!readText(content, "title", fields.title, error) ||
      !readText(content, "subtitle", fields.subtitle, error) ||
      !readText(content, "body", fields.body, error) ||
      !readText(content, "sound", fields.sound, error)) {
    return false;
  }
  if (const HostValue* badge = content.find("badge")) {
    const HostNumber* number = badge->asNumber();
    // Only a number in integer form is accepted; a number in another form, or any other kind of
    // value, is rejected.
    if (number == nullptr || number->form() != HostNumber::Form::integer) {
      error = "\"content.badge\" is not an integer";
      return false;
    }
    fields.badge = number->integerValue();
  }
  if (!readText(content, "categoryIdentifier", fields.categoryIdentifier, error) ||
      !readText(content, "threadIdentifier", fields.threadIdentifier, error)) {
    return false;
  }
  if (const HostValue* userInfo = content.find("userInfo")) {
    const HostDictionary* dictionary = userInfo->asDictionary();
    if (dictionary == nullptr) {
      error = "\"content.userInfo\" is not an object";
      return false;
    }
    // Assigning through the pointer copies the dictionary into the fields, because `parsed` is
    // destroyed when decoding returns.
    fields.userInfo = *dictionary;
  }
  return true;
}

void appendTextMember(std::string_view name, const std::optional<std::string>& text,
                      bool& first, std::string& out) {
  if (!text) return;
  if (!first) out.push_back(',');
  first = false;
  out.push_back('"');
  out.append(name);
  out.append("\":");
  hostAppendJsonString(*text, out);
}

}  // namespace

std::optional<HostRequestLine> hostDecodeRequestLine(std::string_view line, std::size_t maxDepth,
                                                     HostRequestLineError& error) {
  // Cleared first so that an error object reused across lines never carries the identifier of an
  // earlier line.
  error.identifier.reset();
  if (isBlank(line)) {
    error.message = "empty line";
    return std::nullopt;
  }
  // error.message is handed to the parser, so a parse failure returns with whatever the parser
  // wrote there.
  std::optional<HostValue> parsed = hostParseJson(line, error.message, maxDepth);
  if (!parsed) return std::nullopt;
  const HostDictionary* request = parsed->asDictionary();
  if (request == nullptr) {
    error.message = "not a JSON object";
    return std::nullopt;
  }

  HostRequestLine result;
  const HostValue* identifier = request->find("identifier");
  // Errors found before the identifier is known leave error.identifier unset; every later error
  // sets it, so the reply can name the request.
  if (identifier == nullptr) {
    error.message = "missing \"identifier\"";
    return std::nullopt;
  }
  if (!identifier->isText()) {
    error.message = "\"identifier\" is not a text";
    return std::nullopt;
  }
  result.identifier = *identifier->asText();

  if (const HostValue* locale = request->find("locale")) {
    if (!locale->isText()) {
      error.message = "\"locale\" is not a text";
      error.identifier = result.identifier;
      return std::nullopt;
    }
    // A text that HostLocale rejects is an error, not an absent locale.
    result.locale = HostLocale::fromTag(*locale->asText());
    if (!result.locale) {
      error.message = "\"locale\" is not a well-formed language tag";
      error.identifier = result.identifier;
      return std::nullopt;
    }
  }

  const HostValue* content = request->find("content");
  const HostDictionary* contentDictionary = content ? content->asDictionary() : nullptr;
  if (contentDictionary == nullptr) {
    // A missing content and a content of the wrong type get different messages.
    error.message = content ? "\"content\" is not an object" : "missing \"content\"";
    error.identifier = result.identifier;
    return std::nullopt;
  }
  if (!readContent(*contentDictionary, result.content, error.message)) {
    error.identifier = result.identifier;
    return std::nullopt;
  }
  return result;
}

void hostAppendAnswerLine(std::string_view identifier, const HostContentFields& content,
                          std::string& out) {
  out.append("{\"identifier\":");
  hostAppendJsonString(identifier, out);
  out.append(",\"content\":{");
  // `first` stays true until some member is written, so it decides both where commas go and
  // whether the content is empty.
  bool first = true;
  appendTextMember("title", content.title, first, out);
  appendTextMember("subtitle", content.subtitle, first, out);
  appendTextMember("body", content.body, first, out);
  appendTextMember("sound", content.sound, first, out);
  if (content.badge) {
    if (!first) out.push_back(',');
    first = false;
    out.append("\"badge\":");
    char digits[24];
    // 24 characters hold any 64-bit integer with its sign, so to_chars cannot run out of room
    // here.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *content.badge);
    out.append(digits, end);
  }
  appendTextMember("categoryIdentifier", content.categoryIdentifier, first, out);
  appendTextMember("threadIdentifier", content.threadIdentifier, first, out);
  if (content.userInfo) {
    if (!first) out.push_back(',');
    first = false;
    out.append("\"userInfo\":");
    // The dictionary is wrapped in a value so the general JSON writer can render it.
    hostAppendJson(HostValue::dictionary(*content.userInfo), out);
  }
  out.push_back('}');
  // No member was written, so empty fields give {"identifier":"x","content":{},"suppressed":true}.
  if (first) out.append(",\"suppressed\":true");
  // Each reply ends with a newline: one reply per line.
  out.append("}\n");
}

void hostAppendErrorLine(std::string_view message, std::size_t lineNumber,
                         const std::optional<std::string>& identifier, std::string& out) {
  out.append("{\"error\":");
  hostAppendJsonString(message, out);
  out.append(",\"line\":");
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, lineNumber);
  out.append(digits, end);
  if (identifier) {
    out.append(",\"identifier\":");
    hostAppendJsonString(*identifier, out);
  }
  out.append("}\n");
}
