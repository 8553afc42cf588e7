#include "runner/request_line.h"

#include <simdjson.h>

#include <charconv>

#include "host/json_value.h"

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The object `value` is known to be, taken out of simdjson's result wrapper
// before that temporary goes.
simdjson::dom::object objectOf(const element& value) {
  return value.get_object().value_unsafe();
}

// The members the request format reads from one object, each as its last
// occurrence in the line (a later duplicate replaces an earlier one).
// `position` counts the object's members, so that the parts before one can
// be passed over in document order.
struct Member {
  std::optional<element> value;
  std::size_t position = 0;
};

// Reads an optional text field of the content; false (with `error` set) when
// it is there but not a text.
bool readText(const Member& member, std::string_view key, std::optional<std::string>& field,
              std::string& error) {
  if (!member.value) return true;
  if (member.value->type() != element_type::STRING) {
    error = "\"content.";
    error.append(key);
    error.append("\" is not a text");
    return false;
  }
  field.emplace(member.value->get_string().value_unsafe());
  return true;
}

// The content is read straight from the parsed document; only the user-info
// dictionary is converted to values. `line` is the text `request` was
// parsed from.
bool readContent(const element& request, const Member& contentMember, std::string_view line,
                 HostContentFields& fields, std::string& error) {
  Member title, subtitle, body, sound, badge, categoryIdentifier, threadIdentifier, userInfo;
  std::size_t position = 0;
  for (simdjson::dom::key_value_pair field : objectOf(*contentMember.value)) {
    Member* member = nullptr;
    const std::string_view key = field.key;
    if (key == "title") {
      member = &title;
    } else if (key == "subtitle") {
      member = &subtitle;
    } else if (key == "body") {
      member = &body;
    } else if (key == "sound") {
      member = &sound;
    } else if (key == "badge") {
      member = &badge;
    } else if (key == "categoryIdentifier") {
      member = &categoryIdentifier;
    } else if (key == "threadIdentifier") {
      member = &threadIdentifier;
    } else if (key == "userInfo") {
      member = &userInfo;
    }
    if (member != nullptr) {
      member->value = field.value;
      member->position = position;
    }
    ++position;
  }

  if (!readText(title, "title", fields.title, error) ||
      !readText(subtitle, "subtitle", fields.subtitle, error) ||
      !readText(body, "body", fields.body, error) ||
      !readText(sound, "sound", fields.sound, error)) {
    return false;
  }
  if (badge.value) {
    if (badge.value->type() != element_type::INT64) {
      error = "\"content.badge\" is not an integer";
      return false;
    }
    fields.badge = badge.value->get_int64().value_unsafe();
  }
  if (!readText(categoryIdentifier, "categoryIdentifier", fields.categoryIdentifier, error) ||
      !readText(threadIdentifier, "threadIdentifier", fields.threadIdentifier, error)) {
    return false;
  }
  if (userInfo.value) {
    if (userInfo.value->type() != element_type::OBJECT) {
      error = "\"content.userInfo\" is not an object";
      return false;
    }
    // Number literals are matched in document order: pass over everything
    // before the user info.
    HostJsonPartConverter converter(line);
    std::size_t i = 0;
    for (simdjson::dom::key_value_pair field : objectOf(request)) {
      if (i++ == contentMember.position) break;
      converter.skip(field.value);
    }
    i = 0;
    for (simdjson::dom::key_value_pair field : objectOf(*contentMember.value)) {
      if (i++ == userInfo.position) break;
      converter.skip(field.value);
    }
    HostValue converted = converter.convert(*userInfo.value);
    fields.userInfo = *converted.asDictionary();
  }
  return true;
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
  if (isBlank(line)) {
    error.message = "empty line";
    return std::nullopt;
  }
  const element* parsed = hostParseJsonDocument(line, error.message, maxDepth);
  if (parsed == nullptr) return std::nullopt;
  if (parsed->type() != element_type::OBJECT) {
    error.message = "not a JSON object";
    return std::nullopt;
  }

  Member identifier, locale, content;
  std::size_t position = 0;
  for (simdjson::dom::key_value_pair field : objectOf(*parsed)) {
    Member* member = nullptr;
    const std::string_view key = field.key;
    if (key == "identifier") {
      member = &identifier;
    } else if (key == "locale") {
      member = &locale;
    } else if (key == "content") {
      member = &content;
    }
    if (member != nullptr) {
      member->value = field.value;
      member->position = position;
    }
    ++position;
  }

  RequestLine result;
  if (!identifier.value) {
    error.message = "missing \"identifier\"";
    return std::nullopt;
  }
  if (identifier.value->type() != element_type::STRING) {
    error.message = "\"identifier\" is not a text";
    return std::nullopt;
  }
  result.identifier = identifier.value->get_string().value_unsafe();

  if (locale.value) {
    if (locale.value->type() != element_type::STRING) {
      error.message = "\"locale\" is not a text";
      error.identifier = result.identifier;
      return std::nullopt;
    }
    result.locale = HostLocale::fromTag(locale.value->get_string().value_unsafe());
    if (!result.locale) {
      error.message = "\"locale\" is not a well-formed language tag";
      error.identifier = result.identifier;
      return std::nullopt;
    }
  }

  if (!content.value || content.value->type() != element_type::OBJECT) {
    error.message = content.value ? "\"content\" is not an object" : "missing \"content\"";
    error.identifier = result.identifier;
    return std::nullopt;
  }
  if (!readContent(*parsed, content, line, result.content, error.message)) {
    error.identifier = result.identifier;
    return std::nullopt;
  }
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
