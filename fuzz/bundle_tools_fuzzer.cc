// `check` and `preview` on a hostile bundle: table files whose bytes and
// names come from the fuzzer (names with controls, direction marks, bytes
// that are not UTF-8; files that are directories, FIFOs, links that loop,
// dangle or lead out of the bundle), an Info.json that may be anything, and
// for preview a payload that names the tables' keys or is anything.
//
// Checked: nothing crashes, hangs or reads out of bounds; the status is 0
// or 1; nothing of a file outside the bundle is ever read into the output
// or the error stream; text output and the error stream hold no control
// character but the newline (nothing can drive a terminal); every line of
// json output is a JSON value; html output shows no markup of the bundle's.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <simdjson.h>

#include "host/base/escaping.h"
#include "runner/runner.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "bundle_tools_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// What only a file outside the bundle holds.
constexpr std::string_view kOutside = "OUTSIDE-SECRET";
// Markup a table may hold; an html page must show it as text.
constexpr std::string_view kMarkup = "<hostile-markup>";

constexpr const char* kTags[] = {"en", "ar", "ru", "pt-BR", "de_DE", "EN", "he", "ja", "x-bad", ""};
// Well-formed tags for --locale (a malformed one is a usage error).
constexpr const char* kLocales[] = {"en", "ar", "ru", "pt-BR", "he", "ja", "de-DE", "en-u-nu-arab"};
constexpr const char* kKeys[] = {"K", "Greeting", "Plural", "", "%1$@"};
constexpr const char* kPieces[] = {
    "%1$s", "%2$@", "%d", "%%", "%", "%5$ld", "%1$#@n@", "{0}", "{n, plural, one {#} other {# x}}",
    "{", "}", "'", "\x1b[31m", "\xe2\x80\xae", "\xe2\x81\xa9", "\n", "\xff", "<hostile-markup>",
    "Hello ", "\xd9\x84\xd9\x8a\xd9\x84\xd9\x89"};

std::string fuzzText(FuzzedDataProvider& input, std::size_t pieces) {
  std::string text;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, pieces);
  for (std::size_t i = 0; i < count; ++i) {
    if (input.ConsumeBool()) {
      text += input.PickValueInArray(kPieces);
    } else {
      text += input.ConsumeRandomLengthString(24);
    }
  }
  return text;
}

std::string jsonString(std::string_view text) {
  std::string out;
  hostAppendJsonString(text, out);
  return out;
}

std::string tableBytes(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return input.ConsumeRandomLengthString(512);
    case 1: {
      std::string table = "{";
      const std::size_t entries = input.ConsumeIntegralInRange<std::size_t>(0, 4);
      for (std::size_t i = 0; i < entries; ++i) {
        if (i > 0) table += ", ";
        table += jsonString(input.ConsumeBool() ? std::string(input.PickValueInArray(kKeys))
                                                : fuzzText(input, 2));
        table += ": " + jsonString(fuzzText(input, 6));
      }
      return table + "}";
    }
    case 2:
      return "{\"Plural\": {\"count\": " + std::to_string(input.ConsumeIntegral<int>()) +
             ", " + jsonString("=" + input.ConsumeRandomLengthString(8)) + ": " +
             jsonString(fuzzText(input, 3)) + ", " +
             jsonString(input.ConsumeBool() ? "one" : fuzzText(input, 1)) + ": " +
             jsonString(fuzzText(input, 3)) + ", \"other\": " + jsonString(fuzzText(input, 4)) +
             "}, \"K\": " + jsonString(fuzzText(input, 4)) + "}";
    default:
      return "{\"K\": " + jsonString(fuzzText(input, 8)) + ", \"Greeting\": " +
             jsonString(fuzzText(input, 3)) + "}";
  }
}

// A file name of the bundle's tables: a tag, or bytes (no slash or NUL).
std::string fileName(FuzzedDataProvider& input) {
  std::string name = input.ConsumeBool() ? std::string(input.PickValueInArray(kTags))
                                         : fuzzText(input, 2);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (input.ConsumeBool() || name.empty() || name == "." || name == "..") name += ".json";
  return name.substr(0, 200);
}

// The fuzzer learns the marker of the file outside the bundle and writes it
// into the bundle's own texts, which may rightly be shown: nothing it puts
// inside the bundle or hands the program carries the marker.
std::string withoutMarker(std::string text) {
  for (std::size_t at; (at = text.find(kOutside)) != std::string::npos;) {
    text.erase(at, kOutside.size());
  }
  return text;
}

void writeRaw(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes a file of the bundle.
void writeFile(const fs::path& path, std::string_view bytes) {
  writeRaw(path, withoutMarker(std::string(bytes)));
}

void buildBundle(FuzzedDataProvider& input, const fs::path& root, const fs::path& bundle,
                 std::vector<std::string>& arguments) {
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(bundle / "strings");
  writeRaw(root / "outside.json",
            "{\"K\": \"" + std::string(kOutside) + "\", \"" + std::string(kOutside) + "\": \"" +
                std::string(kOutside) + "\"}");
  if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
    writeFile(bundle / "Info.json", input.ConsumeRandomLengthString(128));
  } else {
    writeFile(bundle / "Info.json",
              "{\"ShortVersionString\": " + jsonString(fuzzText(input, 1)) +
                  ", \"PrincipalClass\": "
                  "\"OrvaneNotificationServiceExtension.OVNotificationServiceExtension\", "
                  "\"DevelopmentLanguage\": " +
                  jsonString(input.PickValueInArray(kTags)) + "}");
  }
  const std::size_t files = input.ConsumeIntegralInRange<std::size_t>(0, 5);
  for (std::size_t i = 0; i < files; ++i) {
    const fs::path path = bundle / "strings" / withoutMarker(fileName(input));
    if (fs::exists(fs::symlink_status(path, ec))) continue;
    switch (input.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
        fs::create_symlink("../../outside.json", path, ec);
        break;
      case 1:
        fs::create_directory(path, ec);
        break;
      case 2:
        ::mkfifo(path.c_str(), 0600);
        break;
      case 3:
        fs::create_symlink(path.filename(), path, ec);  // a loop
        break;
      case 4:
        fs::create_symlink("missing.json", path, ec);
        break;
      default:
        writeFile(path, tableBytes(input));
        break;
    }
  }
  if (input.ConsumeBool()) {
    arguments.push_back("--locale");
    arguments.push_back(input.PickValueInArray(kLocales));
  }
}

std::string payload(FuzzedDataProvider& input) {
  if (input.ConsumeIntegralInRange<int>(0, 5) == 0) return input.ConsumeRandomLengthString(256);
  std::string args = "[";
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) args += ", ";
    args += input.ConsumeBool() ? jsonString(fuzzText(input, 3))
                                : std::to_string(input.ConsumeIntegral<std::int32_t>());
  }
  return "{\"ZVKUserNotificationFormatStringKey\": " + jsonString(input.PickValueInArray(kKeys)) +
         ", \"ZVKUserNotificationFormatStringArgsKey\": " + args + "]}";
}

void checkNoControls(std::string_view what, std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7f) fail(what.data(), text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path root =
      fs::temp_directory_path() / ("zvk-bundle-tools-fuzzer-" + std::to_string(::getpid()));
  const fs::path bundle = root / "hostile.bundle";
  FuzzedDataProvider input(data, size);
  const bool preview = input.ConsumeBool();
  const char* format = preview ? input.PickValueInArray({"text", "json", "html"})
                               : input.PickValueInArray({"text", "json"});
  std::vector<std::string> arguments = {"program", "--bundle", bundle.string(),
                                        "--format", format};
  buildBundle(input, root, bundle, arguments);
  std::string stdinText;
  if (preview) {
    arguments.push_back("preview");
    stdinText = withoutMarker(payload(input)) + "\n";
  } else {
    arguments.push_back("check");
    if (input.ConsumeBool()) arguments.push_back("--strict");
  }

  std::istringstream in(stdinText);
  std::ostringstream out;
  std::ostringstream err;
  const int status = runHost(arguments, in, out, err);
  const std::string output = out.str();
  const std::string error = err.str();
  const std::string detail = output + "\n----\n" + error;

  if (status != 0 && status != 1) fail("an unexpected status", detail);
  if (output.find(kOutside) != std::string::npos || error.find(kOutside) != std::string::npos) {
    fail("a file outside the bundle was read", detail);
  }
  checkNoControls("a control character on the error stream", error);
  const std::string_view chosen = format;
  if (chosen == "text") {
    checkNoControls("a control character in text output", output);
  } else if (chosen == "json") {
    static simdjson::dom::parser parser;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (parser.parse(line).error() != simdjson::SUCCESS) fail("a json line is not JSON", line);
    }
  } else if (output.find(kMarkup) != std::string::npos) {
    fail("the bundle's markup shows in the page", output);
  }
  return 0;
}
