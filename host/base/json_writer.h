// Writing HostValue as JSON text.
//
// Output is compact JSON: texts escaped (quote, backslash, control
// characters as \n, \t, ... or \u00XX; invalid UTF-8 replaced by U+FFFD by
// ICU's maximal-subpart rule, so the output is always valid UTF-8), numbers
// as their literal (or shortest round-trip text), the absent text as null,
// other kinds as null. Pure functions, safe from any thread.
#ifndef HOST_BASE_JSON_WRITER_H_
#define HOST_BASE_JSON_WRITER_H_

#include <string>
#include <string_view>

#include "host/base/escaping.h"  // hostAppendJsonString

#include "host/base/host_value.h"

// Appends `value` as JSON to `out`.
void hostAppendJson(const HostValue& value, std::string& out);
// `text` as a JSON string literal, for messages that quote a key or name.
[[nodiscard]] std::string hostJsonQuoted(std::string_view text);

#endif  // HOST_BASE_JSON_WRITER_H_
