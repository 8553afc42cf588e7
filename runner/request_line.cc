#include "runner/request_line.h"

#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "host/base/escaping.h"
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

// Both key lists made ready for the one-pass index.
constexpr HostJsonKeys kRequestKeySet(kRequestKeys);
constexpr HostJsonKeys kContentKeySet(kContentKeys);

// Sets `members` to the members of `object` under `keys` (their set made
// ready, `keySet`, for a part that takes one).
template <typename Part, std::size_t N>
void findMembers(const Part& object, const std::array<std::string_view, N>& keys,
                 const HostJsonKeys& keySet, std::array<std::optional<Part>, N>& members) {
  if constexpr (requires { object.findMembers(keySet, members); }) {
    object.findMembers(keySet, members);
  } else {
    object.findMembers(keys, members);
  }
}

// The content's text fields, by their index in kContentKeys.
constexpr std::array<ContentMember, 6> kTextMembers = {
    kTitle, kSubtitle, kBody, kSound, kCategoryIdentifier, kThreadIdentifier};
constexpr std::array<std::optional<HostSharedText> HostContentFields::*, 6> kTextFields = {
    &HostContentFields::title,    &HostContentFields::subtitle,
    &HostContentFields::body,     &HostContentFields::sound,
    &HostContentFields::categoryIdentifier, &HostContentFields::threadIdentifier};

// The texts a request carries, as views into the parsed document, until
// they are copied into the request's one block.
struct LineTexts {
  std::string_view identifier;
  std::array<std::optional<std::string_view>, kTextMembers.size()> fields;
};

// Reads an optional text field of the content; false (with `error` set) when
// it is there but not a text.
template <typename Part>
bool readText(const std::optional<Part>& member, ContentMember which,
              std::optional<std::string_view>& field, std::string& error) {
  if (!member) return true;
  field = member->text();
  if (!field) {
    error = "\"content.";
    error.append(kContentKeys[which]);
    error.append("\" is not a text");
    return false;
  }
  return true;
}

// The content is read straight from the parsed document, its texts as views
// (copied by the caller once all is read); the user-info dictionary keeps
// its text and decodes its members as they are read.
template <typename Document, typename Part>
bool readContent(const Document& document, const Part& content, HostContentFields& fields,
                 LineTexts& texts, std::string& error) {
  std::array<std::optional<Part>, kContentKeys.size()> members;
  findMembers(content, kContentKeys, kContentKeySet, members);

  // In the order of the request format, so that the first fault is told.
  for (std::size_t i = 0; i < kTextMembers.size(); ++i) {
    const ContentMember which = kTextMembers[i];
    if (which == kCategoryIdentifier) {
      if (const std::optional<Part>& badge = members[kBadge]) {
        const std::optional<std::int64_t> value = badge->integer();
        if (!value) {
          error = "\"content.badge\" is not an integer";
          return false;
        }
        fields.badge = *value;
      }
    }
    if (!readText(members[which], which, texts.fields[i], error)) return false;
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

// Copies the request's texts into one block that the identifier and the
// content's fields share: one allocation (or a spare block) for all.
void keepTexts(const LineTexts& texts, RequestLine& result) {
  std::size_t bytes = texts.identifier.size();
  for (const std::optional<std::string_view>& text : texts.fields) {
    if (text) bytes += text->size();
  }
  // The parse checked the line's UTF-8: the answer need not check it again.
  HostSharedTextBlock block(bytes, /*wellFormed=*/true);
  result.identifier = block.add(texts.identifier);
  for (std::size_t i = 0; i < kTextFields.size(); ++i) {
    if (texts.fields[i]) (result.content.*kTextFields[i]).emplace(block.add(*texts.fields[i]));
  }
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
  findMembers(document.root(), kRequestKeys, kRequestKeySet, members);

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
  LineTexts texts;
  texts.identifier = *identifierText;

  if (const std::optional<Part>& locale = members[kLocale]) {
    const std::optional<std::string_view> tag = locale->text();
    if (!tag) {
      error.message = "\"locale\" is not a text";
      error.identifier.emplace(texts.identifier);
      return false;
    }
    result.locale = HostLocale::fromTag(*tag);
    if (!result.locale) {
      error.message = "\"locale\" is not a well-formed language tag";
      error.identifier.emplace(texts.identifier);
      return false;
    }
  }

  if (const std::optional<Part>& zone = members[kTimeZone]) {
    const std::optional<std::string_view> name = zone->text();
    if (name) result.timeZone = HostTimeZone::fromName(*name);
    if (!result.timeZone) {
      error.message = name ? "\"timeZone\" is not a time zone name" : "\"timeZone\" is not a text";
      error.identifier.emplace(texts.identifier);
      return false;
    }
  }

  const std::optional<Part>& content = members[kContent];
  if (!content || !content->isObject()) {
    error.message = content ? "\"content\" is not an object" : "missing \"content\"";
    error.identifier.emplace(texts.identifier);
    return false;
  }
  if (!readContent(document, *content, result.content, texts, error.message)) {
    error.identifier.emplace(texts.identifier);
    return false;
  }
  keepTexts(texts, result);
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
void appendTextMember(std::string_view member, const std::optional<HostSharedText>& text,
                      bool& first, std::string& out) {
  if (!text) return;
  out.append(first ? member.substr(1) : member);
  first = false;
  hostAppendJsonString(text->view(), out);
}

// The answer written member by member, each text through the JSON string
// escaper: for a line with a text to escape or repair.
void appendEscapedAnswerLine(std::string_view identifier, const HostContentFields& content,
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

// A member's name as the answer writes it (",\"title\":"), padded so that
// it is always copied as one block of kNameBytes: the writer keeps that
// much room past what it writes.
constexpr std::size_t kNameBytes = 32;
struct PaddedName {
  char bytes[kNameBytes];
  std::size_t size;
};

consteval PaddedName padded(std::string_view name) {
  PaddedName result{};
  for (std::size_t i = 0; i < name.size(); ++i) result.bytes[i] = name[i];
  result.size = name.size();
  return result;
}

constexpr std::array<PaddedName, kContentKeys.size()> kAnswerNames = {
    padded(",\"title\":\""),    padded(",\"subtitle\":\""),
    padded(",\"body\":\""),     padded(",\"sound\":\""),
    padded(",\"badge\":"),      padded(",\"categoryIdentifier\":\""),
    padded(",\"threadIdentifier\":\""), padded(",\"userInfo\":")};

// `tail` padded to a fixed block of 24 bytes.
consteval std::array<char, 24> paddedTail(std::string_view tail) {
  std::array<char, 24> result{};
  for (std::size_t i = 0; i < tail.size(); ++i) result[i] = tail[i];
  return result;
}

// Writes `name` at `at`, without its comma when `first`.
char* putName(char* at, const PaddedName& name, bool first) {
  std::memcpy(at, name.bytes + first, kNameBytes - 1);
  return at + name.size - first;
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

// The usual answer has only texts that are written as they are: the line
// is then measured, the buffer grown once, and each text copied straight
// in, checked as it is copied. At the first text to escape or repair, what
// was written is taken back and the line is written member by member. The
// user-info dictionary in the writer's form is its text as it came.
void appendAnswerLine(std::string_view identifier, const HostContentFields& content,
                      std::string& out) {
  constexpr std::string_view kHead = "{\"identifier\":\"";
  constexpr std::string_view kContent = "\",\"content\":{";
  constexpr std::string_view kSuppressed = "},\"suppressed\":true}\n";
  constexpr std::string_view kEnd = "}}\n";
  constexpr std::size_t kTailBytes = 24;
  static_assert(kSuppressed.size() <= kTailBytes && kTailBytes <= kNameBytes);
  static constexpr std::array<char, kTailBytes> kSuppressedTail = paddedTail(kSuppressed);
  static constexpr std::array<char, kTailBytes> kEndTail = paddedTail(kEnd);

  const std::optional<HostSharedText>* const texts[] = {
      &content.title, &content.subtitle, &content.body, &content.sound,
      &content.categoryIdentifier, &content.threadIdentifier};
  std::string_view userInfo;
  if (content.userInfo) {
    userInfo = content.userInfo->exactJson();
    if (userInfo.empty()) {
      appendEscapedAnswerLine(identifier, content, out);
      return;
    }
  }
  char digits[24];
  std::string_view badge;
  if (content.badge) {
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *content.badge);
    badge = std::string_view(digits, end);
  }

  // At most: every name (its closing quote included), every value.
  std::size_t bytes = kHead.size() + identifier.size() + kContent.size() +
                      kSuppressed.size() + badge.size() + userInfo.size();
  for (const PaddedName& name : kAnswerNames) bytes += name.size + 1;
  for (const std::optional<HostSharedText>* text : texts) {
    if (*text) bytes += (*text)->size();
  }
  const std::size_t before = out.size();
  out.resize(before + bytes + kNameBytes);
  char* at = out.data() + before;
  std::memcpy(at, kHead.data(), kHead.size());
  at = hostCopyJsonPlain(identifier, at + kHead.size());
  if (at == nullptr) {
    out.resize(before);
    appendEscapedAnswerLine(identifier, content, out);
    return;
  }
  std::memcpy(at, kContent.data(), kContent.size());
  at += kContent.size();

  bool first = true;
  auto putText = [&](ContentMember which, const std::optional<HostSharedText>& text) {
    if (!text || at == nullptr) return;
    at = putName(at, kAnswerNames[which], first);
    first = false;
    at = hostCopyJsonPlain(text->view(), at, text->isKnownWellFormed());
    if (at != nullptr) *at++ = '"';
  };
  putText(kTitle, *texts[0]);
  putText(kSubtitle, *texts[1]);
  putText(kBody, *texts[2]);
  putText(kSound, *texts[3]);
  if (content.badge && at != nullptr) {
    at = putName(at, kAnswerNames[kBadge], first);
    first = false;
    // All of `digits`, in one fixed block: the room kept past the line
    // (the tail's and kNameBytes) takes what lies beyond the badge.
    std::memcpy(at, digits, sizeof digits);
    at += badge.size();
  }
  putText(kCategoryIdentifier, *texts[4]);
  putText(kThreadIdentifier, *texts[5]);
  if (at == nullptr) {
    out.resize(before);
    appendEscapedAnswerLine(identifier, content, out);
    return;
  }
  if (content.userInfo) {
    at = putName(at, kAnswerNames[kUserInfo], first);
    first = false;
    std::memcpy(at, userInfo.data(), userInfo.size());
    at += userInfo.size();
  }
  // Either tail as one fixed block of kTailBytes, within the room kept past
  // the line.
  std::memcpy(at, first ? kSuppressedTail.data() : kEndTail.data(), kTailBytes);
  at += first ? kSuppressed.size() : kEnd.size();
  out.resize(static_cast<std::size_t>(at - out.data()));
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
