// A log format and its arguments through the log's encoder
// (HostLogArguments), decoder (hostDecodeLogArguments) and renderers
// (hostRenderLogMessage, hostRenderLogLine); then the same bytes bent out of
// shape, without ever turning an integer slot into a text address.
//
// Checked: well-formed bytes decode to exactly what was added (at most
// kHostLogMaxArguments; texts up to their first NUL); both decoder overloads
// agree; bent bytes are refused or decoded without crashing; and a rendered
// line is one line: when the format itself is valid UTF-8 without control
// characters, the only one in the line is its final newline, and valid UTF-8
// in the format gives valid UTF-8 out whatever the arguments hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include <simdjson.h>

#include "host/log/log_arguments.h"
#include "host/log/log_render.h"
#include "host/log/system_log.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "log_message_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

bool hasControl(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

// C1 controls and the Unicode line separators also break lines in some
// terminals and viewers.
bool hasUnicodeBreak(std::string_view text) {
  return text.find("\xC2\x85") != std::string_view::npos ||
         text.find("\xE2\x80\xA8") != std::string_view::npos ||
         text.find("\xE2\x80\xA9") != std::string_view::npos;
}

void checkRendered(std::string_view format, std::span<const HostLogArgument> arguments,
                   bool malformed) {
  const std::string message = hostRenderLogMessage(format, arguments);
  std::string line;
  const HostLogRecord record{HostLogLevel::error, "fuzz.subsystem", "FuzzCategory", format,
                             arguments, {}, malformed};
  hostRenderLogLine(record, line);
  if (line.empty() || line.back() != '\n') fail("line does not end in a newline", line);
  if (line.find(message) == std::string::npos) fail("line lacks its message", line);
  // The format is the program's own constant. When it is valid UTF-8 its
  // pieces between placeholders are too, so only arguments could break the
  // line; invalid bytes in it could join with what surrounds an argument.
  const bool validFormat = simdjson::validate_utf8(format.data(), format.size());
  const bool cleanFormat = validFormat && !hasControl(format) && !hasUnicodeBreak(format);
  if (cleanFormat) {
    const std::string_view body(line.data(), line.size() - 1);
    if (hasControl(body) || hasUnicodeBreak(body)) fail("argument breaks the line", line);
  }
  if (validFormat && !simdjson::validate_utf8(line.data(), line.size())) {
    fail("valid format, invalid UTF-8 line", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string format = input.ConsumeRandomLengthString(128);

  // What goes in; texts must outlive the decoded views.
  struct Added {
    bool isText;
    std::int64_t integer;
    std::string text;
  };
  std::vector<Added> added(input.ConsumeIntegralInRange<std::size_t>(0, kHostLogMaxArguments + 2));
  HostLogArguments encoder;
  for (Added& argument : added) {
    argument.isText = input.ConsumeBool();
    if (argument.isText) {
      argument.text = input.ConsumeRandomLengthString(64);
      encoder.addText(argument.text.c_str());
    } else {
      argument.integer = input.ConsumeIntegral<std::int64_t>();
      encoder.addInteger(argument.integer);
    }
  }

  std::vector<HostLogArgument> decoded;
  if (!hostDecodeLogArguments(encoder.bytes(), decoded)) fail("own encoding refused", format);
  const std::size_t kept = std::min(added.size(), kHostLogMaxArguments);
  if (decoded.size() != kept) fail("argument count differs", format);
  for (std::size_t i = 0; i < kept; ++i) {
    const bool same =
        added[i].isText
            ? std::holds_alternative<std::string_view>(decoded[i]) &&
                  std::get<std::string_view>(decoded[i]) == std::string_view(added[i].text.c_str())
            : std::holds_alternative<std::int64_t>(decoded[i]) &&
                  std::get<std::int64_t>(decoded[i]) == added[i].integer;
    if (!same) fail("argument differs after decoding", format);
  }
  checkRendered(format, decoded, false);

  // Bend the bytes: header bytes, size bytes and descriptors may take any
  // value except that an integer slot never becomes a text; the end may be
  // cut anywhere.
  std::vector<std::uint8_t> bent(encoder.bytes().begin(), encoder.bytes().end());
  const int edits = input.ConsumeIntegralInRange<int>(0, 4);
  for (int e = 0; e < edits && !bent.empty(); ++e) {
    const std::size_t slots = bent.size() >= 2 ? (bent.size() - 2) / 10 : 0;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        bent[input.ConsumeIntegralInRange<std::size_t>(0, std::min<std::size_t>(1, bent.size() - 1))] =
            input.ConsumeIntegral<std::uint8_t>();
        break;
      case 1:
        if (slots > 0) {
          bent[2 + 10 * input.ConsumeIntegralInRange<std::size_t>(0, slots - 1) + 1] =
              input.ConsumeIntegral<std::uint8_t>();
        }
        break;
      case 2:
        if (slots > 0) {
          const std::size_t at = 2 + 10 * input.ConsumeIntegralInRange<std::size_t>(0, slots - 1);
          const std::uint8_t descriptor = input.ConsumeIntegral<std::uint8_t>();
          if (bent[at] == kHostLogDescriptorText || descriptor != kHostLogDescriptorText) {
            bent[at] = descriptor;
          }
        }
        break;
      default:
        bent.resize(input.ConsumeIntegralInRange<std::size_t>(0, bent.size()));
        break;
    }
  }
  std::array<HostLogArgument, kHostLogMaxArguments> fixed;
  std::size_t count = 0;
  std::vector<HostLogArgument> viaVector;
  const bool ok = hostDecodeLogArguments(bent, fixed, count);
  if (hostDecodeLogArguments(bent, viaVector) != ok || viaVector.size() != count) {
    fail("decoder overloads disagree", format);
  }
  checkRendered(format, std::span<const HostLogArgument>(fixed.data(), count), !ok);
  return 0;
}
