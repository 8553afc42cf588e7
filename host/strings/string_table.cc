#include "host/strings/string_table.h"

#include <utility>

#include "host/base/json_reader.h"
#include "host/base/json_writer.h"

namespace {

// A plural entry's members as values, for the entry's own checks: texts and
// integers as they are, anything else as a value of another kind.
HostDictionary pluralMembers(const HostJsonPart& object) {
  HostDictionaryBuilder members;
  object.forEachMember([&](std::string_view name, const HostJsonPart& value) {
    if (const std::optional<std::string_view> text = value.text()) {
      members.set(std::string(name), HostValue::text(std::string(*text)));
    } else if (const std::optional<std::int64_t> integer = value.integer()) {
      members.set(std::string(name), HostValue::number(HostNumber::integer(*integer)));
    } else {
      members.set(std::string(name), HostValue::other("not a text"));
    }
  });
  return std::move(members).build();
}

}  // namespace

HostStringTableParse hostParseStringTable(std::string_view bytes) {
  HostStringTableParse result;
  std::string error;
  std::string detail;
  // Tables come from translators, not from the wire: any nesting a reader
  // allows is read, so that a deep value is reported as not a text.
  const std::optional<HostJsonDocument> document =
      HostJsonDocument::parse(bytes, error, kHostJsonMaxDepthLimit, &detail);
  if (!document) {
    result.errors.push_back({std::nullopt, "not valid JSON (" + (detail.empty() ? error : detail) + ")"});
    return result;
  }
  const HostJsonPart& root = document->root();
  if (!root.isObject()) {
    result.errors.push_back({std::nullopt, "not a JSON object"});
    return result;
  }
  HostStringTable table;
  bool usable = true;
  root.forEachMember([&](std::string_view key, const HostJsonPart& value) {
    if (const std::optional<std::string_view> text = value.text()) {
      table.insert_or_assign(std::string(key), HostStringTableEntry{std::string(*text), nullptr});
      return;
    }
    if (value.isObject()) {
      std::string entryError;
      std::optional<HostPluralEntry> plural = HostPluralEntry::fromJson(pluralMembers(value), entryError);
      if (!plural) {
        // Left out alone; a later value under the same key may still stand.
        table.erase(std::string(key));
        result.errors.push_back(
            {std::string(key), "the plural entry " + hostJsonQuoted(key) + ": " + entryError, true});
        return;
      }
      std::string other = plural->other();
      table.insert_or_assign(
          std::string(key),
          HostStringTableEntry{std::move(other),
                               std::make_shared<const HostPluralEntry>(std::move(*plural))});
      return;
    }
    usable = false;
    result.errors.push_back({std::string(key), "the value of " + hostJsonQuoted(key) + " is not a text"});
  });
  if (usable) result.table = std::move(table);
  return result;
}
