// An ICU MessageFormat pattern and an argument list through HostIcuText:
// parsing, the check's findings and rendering.
//
// Checked: nothing crashes, hangs or reads out of bounds; a pattern that
// parses renders under a body limit to at most the limit plus one argument
// and a few bytes; every finding's offset lies inside the pattern; a pattern
// the check finds no error in parses, and one that parses has no error but
// a named argument; a prepared pattern stays a small multiple of its size.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/base/locale.h"
#include "host/strings/icu_text.h"
#include "host/strings/plural_rules.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "icu_text_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

constexpr const char* kLanguages[] = {"en", "ar", "ru", "pl", "fr", "ja", "de", "pt-BR"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HostPluralRules rules;
  static HostIcuFormatters formatters;
  FuzzedDataProvider input(data, size);
  const char* language = kLanguages[input.ConsumeIntegralInRange<std::size_t>(0, 7)];
  const std::size_t maxBytes = input.ConsumeIntegralInRange<std::size_t>(0, 4096);
  std::vector<HostValue> arguments;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  std::size_t longest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        std::string text = input.ConsumeRandomLengthString(32);
        longest = std::max(longest, text.size());
        arguments.push_back(HostValue::text(std::move(text)));
        break;
      }
      case 1: {
        const std::string decimal = std::to_string(input.ConsumeIntegral<std::int16_t>());
        arguments.push_back(HostValue::text(HostFormattedNumber{decimal, decimal}));
        break;
      }
      case 2:
        arguments.push_back(
            HostValue::number(HostNumber::floating(input.ConsumeFloatingPoint<double>())));
        longest = std::max<std::size_t>(longest, 32);
        break;
      default:
        arguments.push_back(HostValue::text(
            std::string(input.PickValueInArray({"female", "male", "other", "1.5", "21"}))));
        break;
    }
  }
  const std::string pattern = input.ConsumeRemainingBytesAsString();

  HostIcuFinding error;
  const auto text = HostIcuText::parse(pattern, HostTextDirection::leftToRight, &error);
  const std::vector<HostIcuFinding> findings = hostCheckIcuText(pattern, language);
  bool hasError = false;
  bool hasNamed = false;
  for (const HostIcuFinding& finding : findings) {
    if (finding.offset > pattern.size()) fail("a finding lies outside the pattern", pattern);
    if (finding.level == HostIcuFinding::Level::error) hasError = true;
    if (finding.message.starts_with("the named argument")) hasNamed = true;
  }
  if (!text) {
    if (!hasError) fail("a refused pattern has no error", pattern);
    if (error.offset > pattern.size()) fail("the error lies outside the pattern", pattern);
    return 0;
  }
  if (hasError && !hasNamed) fail("a parsed pattern has an error", pattern);
  if (text->memoryBytes() > 16 * pattern.size() + 4096) fail("a pattern costs too much", pattern);

  const HostLocale user = *HostLocale::fromTag(language);
  HostIcuRenderContext context{language, &user, true, &rules, &formatters, maxBytes};
  const std::string body = text->render(HostList(arguments), context);
  // The limit, plus what one piece can add past it: an argument (isolated,
  // or formatted anew) or the pattern's literal text. A double near its
  // largest, formatted anew with grouping in a script of two-byte digits
  // (ar: 309 digits and 102 separators), takes some 830 bytes.
  if (body.size() > maxBytes + 4 + std::max<std::size_t>(longest + 6, 1024) + pattern.size()) {
    fail("the body runs far past the limit", pattern + "\n=> " + body);
  }
  return 0;
}
