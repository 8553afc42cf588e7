// The one-pass index (host/base/json_index.h) against the JSON reader
// (host/base/json_reader.h), on any bytes.
//
// Whatever the index accepts, the reader accepts, and the index's members
// and values are the reader's, kind for kind and literal for literal; what
// the index leaves to the reader is what it must (a root of another kind,
// an integer beyond 64 bits, an error, which the reader then words); a
// dictionary written as it came equals the same dictionary written from its
// values. Anything else aborts, which the fuzzer reports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/json_index.h"
#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "json_index_fuzzer: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Equal kinds, number forms and literals, texts, and members in order.
bool same(const HostValue& a, const HostValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case HostValue::Kind::number:
      return a.asNumber()->form() == b.asNumber()->form() && *a.asNumber() == *b.asNumber() &&
             a.asNumber()->literal() == b.asNumber()->literal();
    case HostValue::Kind::list: {
      const HostList& x = *a.asList();
      const HostList& y = *b.asList();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same(x[i], y[i])) return false;
      }
      return true;
    }
    case HostValue::Kind::dictionary: {
      const HostDictionary& x = *a.asDictionary();
      const HostDictionary& y = *b.asDictionary();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const auto& [xKey, xValue] = x.begin()[i];
        const auto& [yKey, yValue] = y.begin()[i];
        if (xKey != yKey || !same(xValue, yValue)) return false;
        // A lookup finds the member just compared. Compared in full it would
        // compare every nested member twice per level, 2^depth times in all.
        const HostValue* found = x.find(yKey);
        if (found == nullptr || found->kind() != yValue.kind()) return false;
        if (found->asDictionary() == nullptr && found->asList() == nullptr && !same(*found, yValue)) {
          return false;
        }
      }
      return true;
    }
    default:
      return a == b;
  }
}

// The dictionary written from its values, never as it came.
std::string writtenFromValues(const HostDictionary& dictionary) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : dictionary) {
    if (!first) out.push_back(',');
    first = false;
    hostAppendJsonString(key, out);
    out.push_back(':');
    hostAppendJson(value, out);
  }
  out.push_back('}');
  return out;
}

// True when `text` (which the reader read) holds an integer literal beyond
// 64 bits, which the reader takes as floating point and the index leaves to
// it. Looked for in the text, since a key given twice may hide the value.
bool holdsWideInteger(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    if (c == '"') {
      for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\') ++at;
      }
      ++at;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    bool integral = true;
    while (at < text.size() && std::string_view("-+.eE0123456789").find(text[at]) != std::string_view::npos) {
      if (text[at] == '.' || text[at] == 'e' || text[at] == 'E') integral = false;
      ++at;
    }
    std::string_view digits = text.substr(start, at - start);
    const bool negative = digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
    if (integral && (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))) {
      return true;
    }
  }
  return false;
}

void check(std::string_view text, std::size_t maxDepth) {
  std::string error;
  const std::optional<HostValue> read = hostParseJson(text, error, maxDepth);
  const std::optional<HostJsonIndex> index = HostJsonIndex::read(text, maxDepth);
  if (!index) {
    if (read && read->asDictionary() != nullptr && text.size() <= kHostJsonIndexMaxBytes &&
        !holdsWideInteger(text)) {
      fail("the index refused what the reader reads", text);
    }
    return;
  }
  if (!read) fail("the index accepted what the reader refuses: " + error, text);
  const HostDictionary* object = read->asDictionary();
  if (object == nullptr) fail("the index accepted a root that is not an object", text);

  // Members found as the request reader finds them.
  for (const auto& [key, value] : *object) {
    const std::string_view keys[] = {key};
    std::optional<HostJsonIndexPart> member[1];
    index->root().findMembers(keys, member);
    if (!member[0]) fail("a member the index does not find", key);
    if (member[0]->isObject() != (value.asDictionary() != nullptr)) fail("object or not", key);
    const std::optional<std::string_view> memberText = member[0]->text();
    if (memberText.has_value() != value.isText() || (memberText && *memberText != *value.asText())) {
      fail("a member's text differs", key);
    }
    const std::optional<std::int64_t> integer = member[0]->integer();
    const HostNumber* number = value.asNumber();
    const bool isInteger = number != nullptr && number->form() == HostNumber::Form::integer;
    if (integer.has_value() != isInteger || (integer && *integer != number->integerValue())) {
      fail("a member's integer differs", key);
    }
    if (member[0]->isObject()) {
      const HostDictionary inner = index->dictionary(*member[0]);
      if (!same(HostValue::dictionary(inner), value)) fail("an inner dictionary differs", text);
      if (!inner.exactJson().empty() && inner.exactJson() != writtenFromValues(inner)) {
        fail("an inner dictionary as it came differs from its values written", inner.exactJson());
      }
    }
  }

  // The whole object, looked up member by member first (decoding each on
  // demand), then as a whole.
  const HostDictionary dictionary = index->dictionary(index->root());
  for (const auto& [key, value] : *object) {
    const HostValue* found = dictionary.find(key);
    if (found == nullptr || !same(*found, value)) fail("a lookup differs", key);
  }
  if (!same(HostValue::dictionary(dictionary), *read)) fail("the dictionary differs", text);
  const std::string fromValues = writtenFromValues(dictionary);
  if (!dictionary.exactJson().empty() && dictionary.exactJson() != fromValues) {
    fail("the dictionary as it came differs from its values written", dictionary.exactJson());
  }
  std::string written;
  hostAppendJson(*read, written);
  if (written != fromValues) fail("the dictionary writes otherwise than the reader's", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, kHostDefaultJsonMaxDepth);
  check(text, 3);
  return 0;
}
