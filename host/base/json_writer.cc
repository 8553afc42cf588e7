/*
 * Writes a HostValue as compact JSON by walking it recursively. Scalars append their text, and
 * lists and dictionaries recurse into their elements. A dictionary that holds its exact JSON text
 * is copied as it came, and null, absent text and other kinds become null. hostJsonQuoted quotes a
 * single text into a new string.
 */
#include "host/base/json_writer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "host/base/json_reader.h"


// Appends to `out` without clearing it, recursing once per level of nesting.
void hostAppendJson(const HostValue& value, std::string& out) {
  switch (value.kind()) {
    case HostValue::Kind::boolean:
      out.append(*value.asBoolean() ? "true" : "false");
      return;
    case HostValue::Kind::number: {
      const HostNumber& number = *value.asNumber();
      // A number read from JSON keeps its literal, so "1.50" is written back as "1.50" and not
      // re-derived.
      if (!number.literal().empty()) {
        out.append(number.literal());
      } else {
        out.append(number.jsonText());
      }
      return;
    }
    case HostValue::Kind::text:
      hostAppendJsonString(*value.asText(), out);
      return;
    case HostValue::Kind::list: {
      out.push_back('[');
      bool first = true;
      for (const HostValue& element : *value.asList()) {
        // A comma goes before each element but the first, so an empty list gives "[]".
        if (!first) out.push_back(',');
        first = false;
        hostAppendJson(element, out);
      }
      out.push_back(']');
      return;
    }
    case HostValue::Kind::dictionary: {
      // A dictionary read from text already in this writer's form is
      // written as it came.
      if (const std::string_view exact = value.asDictionary()->exactJson(); !exact.empty()) {
        out.append(exact);
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : *value.asDictionary()) {
        if (!first) out.push_back(',');
        first = false;
        hostAppendJsonString(key, out);
        out.push_back(':');
        hostAppendJson(element, out);
      }
      out.push_back('}');
      return;
    }
    case HostValue::Kind::null:
    case HostValue::Kind::absentText:
    case HostValue::Kind::other:
      out.append("null");
      return;
  }
}

std::string hostJsonQuoted(std::string_view text) {
  std::string out;
  hostAppendJsonString(text, out);
  return out;
}
