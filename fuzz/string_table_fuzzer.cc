// String table bytes through the table parser.
//
// Checked: nothing crashes; when the bytes are a JSON object whose every
// value is a text, the parse gives a table with every key's text (the last
// one for a key given twice) and no error; otherwise it gives no table and
// at least one error, and each error that names a key names one the object
// has.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "host/json_reader.h"
#include "host/string_table.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "string_table_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Every value as written, a key given twice included: a table with a
// non-text value anywhere is bad even if a later text replaces it. Read
// with simdjson directly, apart from the parser under test.
bool everyValueIsText(std::string_view bytes) {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
  if (parser.parse(simdjson::padded_string(bytes)).get_object().get(object) != simdjson::SUCCESS) {
    return false;
  }
  for (const simdjson::dom::key_value_pair field : object) {
    if (!field.value.is_string()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const HostStringTableParse parse = hostParseStringTable(bytes);
  if (parse.table.has_value() == !parse.errors.empty()) fail("not exactly table or errors", bytes);

  std::string parseError;
  const std::optional<HostValue> parsed = hostParseJson(bytes, parseError, kHostJsonMaxDepthLimit);
  const HostDictionary* object = parsed ? parsed->asDictionary() : nullptr;
  if (object != nullptr && everyValueIsText(bytes)) {
    if (!parse.table) fail("a good table is refused", parse.errors.front().message);
    if (parse.table->size() != object->size()) fail("a good table lost keys", bytes);
    for (const auto& [key, value] : *object) {
      const auto it = parse.table->find(key);
      if (it == parse.table->end() || it->second != *value.asText()) {
        fail("a key of a good table is wrong", key);
      }
    }
    return 0;
  }
  if (parse.table) fail("a bad table is accepted", bytes);
  for (const HostStringTableError& error : parse.errors) {
    if (error.message.empty()) fail("an error without a message", bytes);
    if (error.key && (object == nullptr || object->find(*error.key) == nullptr)) {
      fail("an error names a key the object lacks", *error.key);
    }
  }
  return 0;
}
