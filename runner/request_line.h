// The runner's wire format: one JSON request per input line, one JSON answer
// per output line.
//
//   request  {"identifier": "r-1", "locale": "de-DE", "timeZone": "Europe/Berlin",
//             "content": {"title": ...,
//             "subtitle": ..., "body": ..., "sound": ..., "badge": 3,
//             "categoryIdentifier": ..., "threadIdentifier": ...,
//             "userInfo": {...}}}
//   answer   {"identifier": "r-1", "content": {...}} (+ "suppressed": true
//             when the content has no field set)
//   error    {"error": "<what is wrong>", "line": N} (+ "identifier" when
//             it could be read)
//
// "locale", "timeZone" and every content field are optional; other members
// are ignored. A "timeZone" that names no zone is an error, as a malformed
// "locale" is.
// Pure functions, safe from any thread.
#ifndef RUNNER_REQUEST_LINE_H_
#define RUNNER_REQUEST_LINE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/locale.h"
#include "host/base/shared_text.h"
#include "host/base/time_zone.h"
#include "host/notification_content.h"

// The identifier and the content's texts share one block.
struct RequestLine {
  HostSharedText identifier;
  std::optional<HostLocale> locale;  // the request's "locale", when it has one
  std::optional<HostTimeZone> timeZone;  // the request's "timeZone" (an IANA name), when it has one
  HostContentFields content;
};

// Why a line is not a usable request.
struct RequestLineError {
  std::string message;                    // "not valid JSON", "missing \"content\"", ...
  std::optional<std::string> identifier;  // when the line had a text "identifier"
};

// Decodes one line (without its newline), allowing JSON nesting up to
// `maxDepth`. On failure returns std::nullopt and fills `error`.
[[nodiscard]] std::optional<RequestLine> decodeRequestLine(std::string_view line,
                                                           std::size_t maxDepth,
                                                           RequestLineError& error);

// Appends the answer for `identifier` with `content` (its set fields, in the
// order of the request format), and a newline.
void appendAnswerLine(std::string_view identifier, const HostContentFields& content,
                          std::string& out);

// Appends an error answer for input line `lineNumber` (from 1), and a newline.
void appendErrorLine(std::string_view message, std::size_t lineNumber,
                         const std::optional<std::string>& identifier, std::string& out);

#endif  // RUNNER_REQUEST_LINE_H_
