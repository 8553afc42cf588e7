// The runner's wire format: one JSON request per input line, one JSON answer
// per output line.
//
//   request  {"identifier": "r-1", "locale": "de-DE", "content": {"title": ...,
//             "subtitle": ..., "body": ..., "sound": ..., "badge": 3,
//             "categoryIdentifier": ..., "threadIdentifier": ...,
//             "userInfo": {...}}}
//   answer   {"identifier": "r-1", "content": {...}} (+ "suppressed": true
//             when the content has no field set)
//   error    {"error": "<what is wrong>", "line": N} (+ "identifier" when
//             it could be read)
//
// "locale" and every content field are optional; other members are ignored.
// Pure functions, safe from any thread.
#ifndef HOST_REQUEST_LINE_H_
#define HOST_REQUEST_LINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/locale.h"
#include "host/notification_content.h"

struct HostRequestLine {
  std::string identifier;
  std::optional<HostLocale> locale;  // the request's "locale", when it has one
  HostContentFields content;
};

// Why a line is not a usable request.
struct HostRequestLineError {
  std::string message;                    // "not valid JSON", "missing \"content\"", ...
  std::optional<std::string> identifier;  // when the line had a text "identifier"
};

// Decodes one line (without its newline), allowing JSON nesting up to
// `maxDepth`. On failure returns std::nullopt and fills `error`.
std::optional<HostRequestLine> hostDecodeRequestLine(std::string_view line, std::size_t maxDepth,
                                                     HostRequestLineError& error);

// Appends the answer for `identifier` with `content` (its set fields, in the
// order of the request format), and a newline.
void hostAppendAnswerLine(std::string_view identifier, const HostContentFields& content,
                          std::string& out);

// Appends an error answer for input line `lineNumber` (from 1), and a newline.
void hostAppendErrorLine(std::string_view message, std::size_t lineNumber,
                         const std::optional<std::string>& identifier, std::string& out);

#endif  // HOST_REQUEST_LINE_H_
