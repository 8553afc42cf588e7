// A string table file through the bundle loader.
//
// The bytes become strings/en.json of a bundle in a temporary directory
// (made once per process, the file rewritten per input), and the bundle is
// opened and asked for keys. Checked: nothing crashes; when the bytes are a
// JSON object whose every value is a text or an object, every key gives its
// text (the last one for a key given twice), or for a well-formed plural
// entry its `other` form, and a malformed plural entry gives nothing;
// otherwise the table counts as empty and no key gives anything. Every key
// is also rendered into a body.
//
// A bad table is reported on stderr for every input; run with
// -close_fd_mask=2 to keep the fuzzer's output readable.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "host/json_value.h"
#include "host/locale.h"
#include "host/plural_entry.h"
#include "host/resource_bundle.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "string_table_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

void writeFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write", file.string());
}

// Every value as written, a key given twice included: a table with a value
// that is neither a text nor an object anywhere is bad even if a later text
// replaces it.
bool everyValueIsTextOrObject(std::string_view bytes) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(simdjson::padded_string(bytes)).get_object().get(object) != simdjson::SUCCESS) {
    return false;
  }
  for (const simdjson::dom::key_value_pair field : object) {
    if (!field.value.is_string() && !field.value.is_object()) return false;
  }
  return true;
}

const fs::path& bundleDirectory() {
  static const fs::path* directory = [] {
    std::string pattern = (fs::temp_directory_path() / "string_table_fuzzer.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary directory", pattern);
    auto* path = new fs::path(pattern);
    fs::create_directories(*path / "strings");
    writeFile(*path / "Info.json", R"({"PrincipalClass": "X.Y", "DevelopmentLanguage": "en"})");
    HostLocale::setUserLocale(*HostLocale::fromTag("en"));
    std::atexit([] { std::error_code ec; fs::remove_all(bundleDirectory(), ec); });
    return path;
  }();
  return *directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const fs::path& directory = bundleDirectory();
  writeFile(directory / "strings" / "en.json", bytes);

  std::string error;
  const std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::open(directory, error);
  if (!bundle) fail("bundle does not open", error);

  std::string parseError;
  const std::optional<HostValue> parsed = hostParseJson(bytes, parseError, kHostJsonMaxDepthLimit);
  const HostDictionary* table = parsed ? parsed->asDictionary() : nullptr;
  const bool flatTexts = table != nullptr && everyValueIsTextOrObject(bytes);
  if (flatTexts) {
    const HostList arguments({HostValue::text("Ana"), HostValue::text("ليلى"),
                              HostValue::text(HostFormattedNumber{"٢", "2"})});
    for (const auto& [key, value] : *table) {
      std::optional<std::string> want;
      if (const std::string* text = value.asText()) {
        want = *text;
      } else {
        std::string entryError;
        if (auto plural = HostPluralEntry::fromJson(*value.asDictionary(), entryError)) {
          want = plural->other();
        }
      }
      const std::optional<std::string_view> text = bundle->formatText(key);
      if (text.has_value() != want.has_value() || (text && *text != *want)) {
        fail("a key of a good table is wrong", key);
      }
      if (want && bundle->lookUpString(key, "\x01" "default") != *want) fail("lookUpString differs", key);
      if (bundle->renderFormat(key, arguments).has_value() != want.has_value()) {
        fail("a body is rendered for a key without a text, or none for one with", key);
      }
    }
  } else if (table != nullptr) {
    for (const auto& [key, value] : *table) {
      if (bundle->formatText(key)) fail("a key of a bad table was found", key);
    }
  }
  if (bundle->lookUpString("\x01not a key\x02", "fallback") != "fallback") fail("default lost", "");
  return 0;
}
