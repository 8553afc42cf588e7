// A typed argument built from the fuzzer's bytes (a kind member with a
// value of any shape, the members its kind takes and others, nested lists
// and objects) through hostAppendArgumentText and hostTypedPluralNumber, in
// one of a few locales (numbering systems, calendars and scripts of both
// directions) and time zones, isolated in either direction or not at all.
//
// Checked: nothing crashes, hangs or reads out of bounds; the text is
// bounded by a small multiple of the input's texts plus a fixed amount per
// list element; valid UTF-8 in gives valid UTF-8 out; a bad argument shows
// nothing and adds exactly one problem, a good one shows something and adds
// none; no problem is long, and neither the text nor a problem ever holds a
// value of the payload that only its structure carries (a member the kind
// does not take, an object or list nested where no text is shown).
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <simdjson.h>

#include "host/base/argument_formatters.h"
#include "host/base/locale.h"
#include "host/base/time_zone.h"
#include "host/strings/argument_text.h"
#include "host/strings/bidi_isolation.h"
#include "host/strings/render_context.h"
#include "host/strings/typed_argument.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "typed_argument_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

bool isValidUtf8(std::string_view text) {
  return simdjson::validate_utf8(text.data(), text.size());
}

// Only a payload's structure carries this text; it must never be shown.
constexpr std::string_view kHidden = "HIDDEN-PAYLOAD";

constexpr const char* kLocales[] = {
    "en", "ar-EG", "he", "fa-IR", "hi-IN-u-nu-deva", "th-TH-u-ca-buddhist-nu-thai", "ja-JP-u-ca-japanese",
    "de-CH", "sr-Latn", "zh-Hant-TW", "my", "en-u-nu-arab-hc-h23"};
constexpr const char* kZones[] = {"UTC",           "Asia/Kolkata",       "America/St_Johns",
                                  "Pacific/Chatham", "Australia/Lord_Howe", "Pacific/Kiritimati"};
constexpr const char* kKindMembers[] = {"number", "amount", "measure", "date",
                                        "time",   "datetime", "relative", "list"};
constexpr const char* kOtherMembers[] = {"style", "skeleton", "currency", "unit", "width", "type"};
constexpr const char* kWords[] = {
    "decimal", "integer", "percent", "compact", "short", "long", "narrow", "and", "or", "unit",
    "EUR", "BRL", "JPY", "XXX", "eur", "kilometer", "celsius", "liter-per-100-kilometer",
    "yMMMd", "jmm", "EEEEMMMMdy", "GGGGG", "50.00", "-0.5", "2026-12-17T14:30:00Z",
    "2026-03-29T01:30:00+01:00", "0001-01-01T00:00:00Z", "9999-12-31T23:59:59.999-12:00",
    "precision-integer", "scale/1e300", "currency/EUR", ".00##", "compact-long", "@@@"};

struct Builder {
  FuzzedDataProvider& input;
  std::size_t textBytes = 0;  // the bytes of every text the input holds
  std::size_t elements = 0;   // values that may each show something
  bool allValid = true;

  std::string text(std::size_t max) {
    std::string value = input.ConsumeBool() ? std::string(input.PickValueInArray(kWords))
                                            : input.ConsumeRandomLengthString(max);
    // A text that is shown may not carry the marker of what must never be:
    // the fuzzer learns the marker and writes it into ordinary texts too.
    for (std::size_t at; (at = value.find(kHidden)) != std::string::npos;) {
      value.erase(at, kHidden.size());
    }
    allValid = allValid && isValidUtf8(value);
    textBytes += value.size();
    return value;
  }

  HostValue number() {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        return HostValue::number(HostNumber::integer(input.ConsumeIntegral<std::int64_t>()));
      case 1:
        return HostValue::number(
            HostNumber::unsignedInteger(input.ConsumeIntegral<std::uint64_t>()));
      case 2:  // any bit pattern: NaN, infinities and subnormals included
        return HostValue::number(
            HostNumber::floating(std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>())));
      default:
        return HostValue::number(
            HostNumber::floating(input.ConsumeFloatingPointInRange<double>(-1e6, 1e6)));
    }
  }

  // A value that shows nothing of itself when it is where no text goes.
  HostValue hidden(int depth) {
    if (depth < 3 && input.ConsumeBool()) {
      HostDictionaryBuilder nested;
      nested.set(std::string(kHidden), HostValue::text(std::string(kHidden)));
      if (input.ConsumeBool()) nested.set("number", HostValue::text(std::string(kHidden)));
      return HostValue::dictionary(std::move(nested).build());
    }
    // Nested one list deeper: as the value of a "list" member a list of
    // texts would be shown, a list of lists never is.
    return HostValue::list(
        HostList({HostValue::list(HostList({HostValue::text(std::string(kHidden))}))}));
  }

  HostValue value(int depth) {
    ++elements;
    switch (input.ConsumeIntegralInRange<int>(0, 6)) {
      case 0:
        return HostValue::text(text(48));
      case 1:
      case 2:
        return number();
      case 3:
        return HostValue::boolean(input.ConsumeBool());
      case 4:
        return HostValue::null();
      case 5: {
        const std::size_t count =
            depth < 3 ? input.ConsumeIntegralInRange<std::size_t>(0, 70) : 0;
        return HostValue::list(HostList::generate(count, [&](std::size_t) {
          return input.ConsumeBool() ? value(depth + 1) : object(depth + 1);
        }));
      }
      default:
        return depth < 3 ? object(depth + 1) : hidden(depth);
    }
  }

  HostValue object(int depth) {
    ++elements;
    HostDictionaryBuilder members;
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
    for (std::size_t i = 0; i < count; ++i) {
      switch (input.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
          members.set(input.PickValueInArray(kKindMembers), value(depth));
          break;
        case 1:
          members.set(input.PickValueInArray(kOtherMembers), value(depth));
          break;
        case 2:
          members.set(input.PickValueInArray(kOtherMembers), HostValue::text(text(16)));
          break;
        default:  // a member no kind takes
          members.set(input.ConsumeBool() ? std::string(kHidden) : input.ConsumeRandomLengthString(8),
                      input.ConsumeBool() ? HostValue::text(std::string(kHidden)) : hidden(depth));
          break;
      }
    }
    return HostValue::dictionary(std::move(members).build());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HostArgumentFormatters formatters;
  FuzzedDataProvider input(data, size);
  const HostLocale locale = *HostLocale::fromTag(input.PickValueInArray(kLocales));
  const HostTimeZone zone = *HostTimeZone::fromName(input.PickValueInArray(kZones));
  std::optional<HostTextDirection> isolateIn;
  switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      isolateIn = HostTextDirection::leftToRight;
      break;
    case 1:
      isolateIn = HostTextDirection::rightToLeft;
      break;
    default:
      break;
  }

  Builder builder{input};
  const HostValue argument = builder.object(0);
  const HostDictionary& object = *argument.asDictionary();

  HostRenderContext context(locale, zone, formatters);
  context.argumentPosition = input.ConsumeIntegralInRange<std::size_t>(0, 9);
  std::string out;
  hostAppendArgumentText(argument, isolateIn, out, &context);

  const std::string detail = out + "\n" + (context.problems.empty() ? "" : context.problems[0]);
  if (out.size() > 2 * builder.textBytes + 1024 * (builder.elements + 1)) {
    fail("the text is far longer than the argument", detail);
  }
  if (builder.allValid && !isValidUtf8(out)) fail("valid UTF-8 in, invalid out", detail);
  if (out.find(kHidden) != std::string::npos) fail("the payload's structure shows", detail);
  if (context.problems.size() > 1) fail("one argument, several problems", detail);
  for (const std::string& problem : context.problems) {
    if (problem.find(kHidden) != std::string::npos) fail("a problem holds the payload", detail);
    if (problem.size() > 256) fail("a problem is long", detail);
  }
  // The isolates are the only text a bad argument may leave behind.
  const bool bad = !context.problems.empty();
  if (bad && !isolateIn && !out.empty()) fail("a bad argument shows something", detail);
  if (!bad && out.empty()) {
    // A list of nothing or of empty texts is the only good argument
    // that may show nothing.
    const HostValue* list = object.find("list");
    if (list == nullptr || list->asList() == nullptr) fail("a good argument shows nothing", detail);
  }

  // The plural choice reads the same argument; its decimal is plain ASCII.
  HostRenderContext pluralContext(locale, zone, formatters);
  if (const std::optional<std::string_view> decimal = hostTypedPluralNumber(object, pluralContext)) {
    if (decimal->size() > 512) fail("a plural decimal is long", *decimal);
    for (char c : *decimal) {
      if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'E' || c == 'e' || c == '+')) {
        fail("a plural decimal is not a decimal", *decimal);
      }
    }
  }
  return 0;
}
