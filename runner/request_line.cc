#include "runner/request_line.h"

#include <array>
#include <charconv>
#include <type_traits>

#include "host/base/json_index.h"
#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The members the request format reads, by their index in the key lists.
enum RequestMember : std::size_t { kIdentifier, kLocale, kTimeZone, kContent };
constexpr std::array<std::string_view, 4> kRequestKeys = {"identifier", "locale", "timeZone",
                                                          "content"};

enum ContentMember : std::size_t {
  kTitle, kSubtitle, kBody, kSound, kBadge, kCategoryIdentifier, kThreadIdentifier, kUserInfo
};
constexpr std::array<std::string_view, 8> kContentKeys = {
    "title", "subtitle", "body", "sound", "badge", "categoryIdentifier", "threadIdentifier",
    "userInfo"};

// Reads an optional text field of the content; false (with `error` set) when
// it is there but not a text.
template <typename Part>
bool readText(const std::optional<Part>& member, ContentMember which,
              std::optional<std::string>& field, std::string& error) {
  if (!member) return true;
  const std::optional<std::string_view> text = member->text();
  if (!text) {
    error = "\"content.";
    error.append(kContentKeys[which]);
    error.append("\" is not a text");
    return false;
  }
  field.emplace(*text);
  return true;
}

// The content is read straight from the parsed document; the user-info
// dictionary keeps its text and decodes its members as they are read.
template <typename Document, typename Part>
bool readContent(const Document& document, const Part& content, HostContentFields& fields,
                 std::string& error) {
  std::array<std::optional<Part>, kContentKeys.size()> members;
  content.findMembers(kContentKeys, members);

  if (!readText(members[kTitle], kTitle, fields.title, error) ||
      !readText(members[kSubtitle], kSubtitle, fields.subtitle, error) ||
      !readText(members[kBody], kBody, fields.body, error) ||
      !readText(members[kSound], kSound, fields.sound, error)) {
    return false;
  }
  if (const std::optional<Part>& badge = members[kBadge]) {
    const std::optional<std::int64_t> value = badge->integer();
    if (!value) {
      error = "\"content.badge\" is not an integer";
      return false;
    }
    fields.badge = *value;
  }
  if (!readText(members[kCategoryIdentifier], kCategoryIdentifier, fields.categoryIdentifier,
                error) ||
      !readText(members[kThreadIdentifier], kThreadIdentifier, fields.threadIdentifier, error)) {
    return false;
  }
  if (const std::optional<Part>& userInfo = members[kUserInfo]) {
    if (!userInfo->isObject()) {
      error = "\"content.userInfo\" is not an object";
      return false;
    }
    fields.userInfo = document.dictionary(*userInfo);
  }
  return true;
}

// Reads the request from a document whose root is an object: the one-pass
// index (host/base/json_index.h) for ordinary lines, the JSON reader's
// document for the others. Both find the same members with the same values,
// so the outcome is the same. False (with `error` set) for a request that
// is not usable.
template <typename Document>
bool readRequest(const Document& document, RequestLine& result, RequestLineError& error) {
  using Part = std::remove_cvref_t<decltype(document.root())>;
  std::array<std::optional<Part>, kRequestKeys.size()> members;
  document.root().findMembers(kRequestKeys, members);

  const std::optional<Part>& identifier = members[kIdentifier];
  if (!identifier) {
    error.message = "missing \"identifier\"";
    return false;
  }
  const std::optional<std::string_view> identifierText = identifier->text();
  if (!identifierText) {
    error.message = "\"identifier\" is not a text";
    return false;
  }
  result.identifier = *identifierText;

  if (const std::optional<Part>& locale = members[kLocale]) {
    const std::optional<std::string_view> tag = locale->text();
    if (!tag) {
      error.message = "\"locale\" is not a text";
      error.identifier = result.identifier;
      return false;
    }
    result.locale = HostLocale::fromTag(*tag);
    if (!result.locale) {
      error.message = "\"locale\" is not a well-formed language tag";
      error.identifier = result.identifier;
      return false;
    }
  }

  if (const std::optional<Part>& zone = members[kTimeZone]) {
    const std::optional<std::string_view> name = zone->text();
    if (name) result.timeZone = HostTimeZone::fromName(*name);
    if (!result.timeZone) {
      error.message = name ? "\"timeZone\" is not a time zone name" : "\"timeZone\" is not a text";
      error.identifier = result.identifier;
      return false;
    }
  }

  const std::optional<Part>& content = members[kContent];
  if (!content || !content->isObject()) {
    error.message = content ? "\"content\" is not an object" : "missing \"content\"";
    error.identifier = result.identifier;
    return false;
  }
  if (!readContent(document, *content, result.content, error.message)) {
    error.identifier = result.identifier;
    return false;
  }
  return true;
}

bool decodeInto(std::string_view line, std::size_t maxDepth, RequestLine& result,
                RequestLineError& error) {
  if (isBlank(line)) {
    error.message = "empty line";
    return false;
  }
  // One pass reads an ordinary line; the JSON reader takes whatever that
  // pass cannot vouch for, and words every refusal.
  if (const std::optional<HostJsonIndex> index = HostJsonIndex::read(line, maxDepth)) {
    return readRequest(*index, result, error);
  }
  const std::optional<HostJsonDocument> document =
      HostJsonDocument::parse(line, error.message, maxDepth);
  if (!document) return false;
  if (!document->root().isObject()) {
    error.message = "not a JSON object";
    return false;
  }
  return readRequest(*document, result, error);
}

// `member` is the member's name as it is written after another member:
// ",\"name\":". The first member goes without the comma.
void appendTextMember(std::string_view member, const std::optional<std::string>& text,
                      bool& first, std::string& out) {
  if (!text) return;
  out.append(first ? member.substr(1) : member);
  first = false;
  hostAppendJsonString(*text, out);
}

}  // namespace

std::optional<RequestLine> decodeRequestLine(std::string_view line, std::size_t maxDepth,
                                             RequestLineError& error) {
  error.identifier.reset();
  // Built in place and returned as it is, so that the request is not moved.
  std::optional<RequestLine> result(std::in_place);
  if (!decodeInto(line, maxDepth, *result, error)) result.reset();
  return result;
}

void appendAnswerLine(std::string_view identifier, const HostContentFields& content,
                          std::string& out) {
  out.append("{\"identifier\":");
  hostAppendJsonString(identifier, out);
  out.append(",\"content\":{");
  bool first = true;
  appendTextMember(",\"title\":", content.title, first, out);
  appendTextMember(",\"subtitle\":", content.subtitle, first, out);
  appendTextMember(",\"body\":", content.body, first, out);
  appendTextMember(",\"sound\":", content.sound, first, out);
  if (content.badge) {
    if (!first) out.push_back(',');
    first = false;
    out.append("\"badge\":");
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *content.badge);
    out.append(digits, end);
  }
  appendTextMember(",\"categoryIdentifier\":", content.categoryIdentifier, first, out);
  appendTextMember(",\"threadIdentifier\":", content.threadIdentifier, first, out);
  if (content.userInfo) {
    if (!first) out.push_back(',');
    first = false;
    out.append("\"userInfo\":");
    hostAppendJson(HostValue::dictionary(*content.userInfo), out);
  }
  out.push_back('}');
  if (first) out.append(",\"suppressed\":true");
  out.append("}\n");
}

void appendErrorLine(std::string_view message, std::size_t lineNumber,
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
