// A format text and an argument list through hostExpandNotificationFormat
// and deferredNotificationString.
//
// Checked: nothing crashes or reads out of bounds; the result is no longer
// than the format plus one rendered argument per '%'; valid UTF-8 in (format
// and texts) gives valid UTF-8 out; under a body limit the text is the
// whole text's start, cut only when that is longer, and still valid UTF-8;
// the bundle path gives the same text as expanding directly (with
// arguments isolated by the text's direction when the format is found in an
// English table, as they are not when the key itself is the format because
// no table holds it); and the JSON writer turns the result into a string
// our parser reads back (exactly, when it is valid UTF-8).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "host/strings/bidi_isolation.h"
#include "host/strings/character_boundary.h"
#include "host/strings/printf_text.h"
#include "host/deferred_notification_string.h"
#include "host/base/json_reader.h"
#include "host/base/json_writer.h"
#include "host/base/locale.h"
#include "host/resource_bundle.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "notification_format_fuzzer: %s\n%.*s\n", what,
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

bool isValidUtf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

HostValue consumeArgument(FuzzedDataProvider& input, int depth, bool& allValid) {
  switch (input.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: {
      std::string text = input.ConsumeRandomLengthString(64);
      allValid = allValid && isValidUtf8(text);
      return HostValue::text(std::move(text));
    }
    case 1:
      return HostValue::number(HostNumber::integer(input.ConsumeIntegral<std::int64_t>()));
    case 2:
      return HostValue::number(HostNumber::unsignedInteger(input.ConsumeIntegral<std::uint64_t>()));
    case 3:  // any bit pattern: NaN and infinities included
      return HostValue::number(
          HostNumber::floating(std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>())));
    case 4:
      return HostValue::boolean(input.ConsumeBool());
    case 5:
      return HostValue::null();
    case 6:
      return HostValue::absentText();
    case 7: {
      std::vector<HostValue> elements;
      const int count = depth < 3 ? input.ConsumeIntegralInRange<int>(0, 3) : 0;
      for (int i = 0; i < count; ++i) elements.push_back(consumeArgument(input, depth + 1, allValid));
      return HostValue::list(HostList(std::move(elements)));
    }
    case 8: {
      HostDictionaryBuilder builder;
      builder.set("k", HostValue::text("payload structure"));
      return HostValue::dictionary(std::move(builder).build());
    }
    default:
      return HostValue::other("opaque");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string format = input.ConsumeRandomLengthString(256);
  bool allValid = isValidUtf8(format);
  std::optional<HostList> arguments;
  if (input.ConsumeBool()) {
    std::vector<HostValue> elements;
    const int count = input.ConsumeIntegralInRange<int>(0, 12);
    for (int i = 0; i < count; ++i) elements.push_back(consumeArgument(input, 0, allValid));
    arguments = HostList(std::move(elements));
  }

  const std::string out = hostExpandNotificationFormat(format, arguments);

  std::size_t longestArgument = 0;
  if (arguments) {
    for (const HostValue& argument : *arguments) {
      const std::string alone = hostExpandNotificationFormat("%s", HostList({argument}));
      longestArgument = std::max(longestArgument, alone.size());
    }
  }
  const auto percents = static_cast<std::size_t>(std::count(format.begin(), format.end(), '%'));
  if (out.size() > format.size() + percents * longestArgument) fail("result too long", out);
  if (!arguments && out.size() > format.size()) fail("result longer than its format", out);
  if (allValid && !isValidUtf8(out)) fail("valid UTF-8 in, invalid out", out);

  // Under a body limit: the text is the start of the whole one, cut only
  // when the whole one is longer, and at a character boundary.
  const std::size_t limit = input.ConsumeIntegralInRange<std::size_t>(0, out.size() + 8);
  std::string limited = hostExpandNotificationFormat(format, arguments, std::nullopt, limit);
  const bool cut = hostCutAtCharacterBoundary(limited, limit);
  if (limited.size() > limit) fail("longer than the body limit", limited);
  if (!out.starts_with(limited)) fail("a cut text is not the start of the whole one", limited);
  if (cut != (out.size() > limit)) fail("cut reported wrongly", limited);
  if (allValid && !isValidUtf8(limited)) fail("valid UTF-8 in, invalid out after a cut", limited);

  // Through the bundle: once found in a table, once as a key no table holds.
  static const bool localeSet = [] {
    HostLocale::setUserLocale(*HostLocale::fromTag("en"));
    return true;
  }();
  (void)localeSet;
  std::map<std::string, HostResourceBundle::Table> tables;
  tables["en"]["Key"] = format;
  auto bundle = std::make_shared<HostResourceBundle>(HostDictionary(), std::move(tables));
  HostResourceBundle::setExtensionBundle(bundle);
  // A table's text isolates arguments of the other direction than its own.
  const std::string isolated = hostExpandNotificationFormat(
      format, arguments, hostFirstStrongDirection(format).value_or(HostTextDirection::leftToRight));
  if (allValid && !isValidUtf8(isolated)) fail("valid UTF-8 in, invalid out (isolated)", isolated);
  if (deferredNotificationString("Key", arguments) != isolated) fail("bundle path differs", format);
  if (format != "Key" && deferredNotificationString(format, arguments) != out) {
    fail("key-as-format path differs", format);
  }
  HostResourceBundle::setExtensionBundle(nullptr);

  std::string json;
  hostAppendJsonString(out, json);
  std::string error;
  const std::optional<HostValue> back = hostParseJson(json, error);
  if (!back || !back->isText()) fail("written JSON string does not parse", json);
  if (isValidUtf8(out) && *back->asText() != out) fail("JSON string does not round-trip", json);
  return 0;
}
