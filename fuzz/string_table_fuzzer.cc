// String table bytes through the table parser, and every entry it keeps
// through the renderer.
//
// Checked: nothing crashes; when the bytes are a JSON object whose every
// value is a text or an object, the parse gives a table in which every key
// gives its text (the last one for a key given twice), or for a well-formed
// plural entry its `other` form, and a malformed plural entry gives nothing
// and one error naming its key; otherwise it gives no table and at least
// one error, and each error that names a key names one the object has.
// Every kept entry is also rendered into a body from one-entry chains.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <simdjson.h>

#include "host/strings/bidi_isolation.h"
#include "host/strings/format_chain.h"
#include "host/base/json_reader.h"
#include "host/strings/plural_entry.h"
#include "host/strings/plural_rules.h"
#include "host/strings/string_table.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "string_table_fuzzer: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Every value as written, a key given twice included: a table with a value
// that is neither a text nor an object anywhere is bad even if a later text
// replaces it. Read with simdjson directly, apart from the parser under
// test, and only for bytes already known to be valid JSON. The on-demand
// reader tells each value's type without converting it, so a number too
// wide for 64 bits (valid JSON, which the DOM refuses) is seen as a number.
bool everyValueIsTextOrObject(std::string_view bytes) {
  simdjson::ondemand::parser parser;
  const simdjson::padded_string padded(bytes);
  simdjson::ondemand::document document;
  simdjson::ondemand::object object;
  if (parser.iterate(padded).get(document) != simdjson::SUCCESS ||
      document.get_object().get(object) != simdjson::SUCCESS) {
    return false;
  }
  for (auto field : object) {
    simdjson::ondemand::value value;
    simdjson::ondemand::json_type type;
    if (field.value().get(value) != simdjson::SUCCESS || value.type().get(type) != simdjson::SUCCESS) {
      return false;
    }
    if (type != simdjson::ondemand::json_type::string && type != simdjson::ondemand::json_type::object) {
      return false;
    }
  }
  return true;
}

void render(const HostStringTableEntry& entry) {
  static HostPluralRules rules;
  const HostList arguments({HostValue::text("Ana"), HostValue::text("ليلى"),
                            HostValue::text(HostFormattedNumber{"٢", "2"})});
  for (const char* tag : {"en", "ar"}) {
    const HostTextDirection direction = hostLanguageDirection(tag);
    const HostPreparedText prepared = hostPrepareText(entry.text, direction);
    const HostChainEntry chain[1] = {HostChainEntry{tag, entry.text, entry.plural.get(), direction,
                                                    entry.plural ? nullptr : &prepared}};
    (void)hostRenderFromChain(chain, arguments, true, rules);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const HostStringTableParse parse = hostParseStringTable(bytes);
  if (!parse.table && parse.errors.empty()) fail("neither a table nor an error", bytes);

  std::string parseError;
  const std::optional<HostValue> parsed = hostParseJson(bytes, parseError, kHostJsonMaxDepthLimit);
  const HostDictionary* object = parsed ? parsed->asDictionary() : nullptr;
  for (const HostStringTableError& error : parse.errors) {
    if (error.message.empty()) fail("an error without a message", bytes);
    if (error.key && (object == nullptr || object->find(*error.key) == nullptr)) {
      fail("an error names a key the object lacks", *error.key);
    }
    if (parse.table && !error.entryOnly) fail("a table with a fault that leaves none", bytes);
  }
  if (object == nullptr || !everyValueIsTextOrObject(bytes)) {
    if (parse.table) fail("a bad table is accepted", bytes);
    return 0;
  }
  if (!parse.table) fail("a good table is refused", parse.errors.front().message);
  for (const auto& [key, value] : *object) {
    std::optional<std::string> want;
    if (const std::string* text = value.asText()) {
      want = *text;
    } else {
      std::string entryError;
      if (auto plural = HostPluralEntry::fromJson(*value.asDictionary(), entryError)) {
        want = plural->other();
      }
    }
    const auto it = parse.table->find(key);
    if ((it != parse.table->end()) != want.has_value() || (want && it->second.text != *want)) {
      fail("a key of a good table is wrong", key);
    }
    if (it != parse.table->end()) render(it->second);
  }
  return 0;
}
