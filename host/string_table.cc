#include "host/string_table.h"

#include "host/json_reader.h"
#include "host/json_writer.h"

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
  root.forEachMember([&](std::string_view key, const HostJsonPart& value) {
    const std::optional<std::string_view> text = value.text();
    if (!text) {
      std::string message = "the value of ";
      hostAppendJsonString(key, message);
      message.append(" is not a text");
      result.errors.push_back({std::string(key), std::move(message)});
      return;
    }
    table.insert_or_assign(std::string(key), std::string(*text));
  });
  if (result.errors.empty()) result.table = std::move(table);
  return result;
}
