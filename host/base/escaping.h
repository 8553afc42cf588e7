// Escaping text for where it is written: one function per purpose.
//
//   log line       a log message's text arguments (host/log), and text from
//                  outside that a log-like line quotes (a bundle's name)
//   JSON string    answers and machine-readable tool output
//   terminal       what a tool or a diagnostic shows a person: a body
//                  (which keeps its isolation marks), or a name (a key, a
//                  file name, a diagnostic line), which also shows the
//                  marks that would reorder or break it
//   HTML           text and attribute values of a preview page
//
// Each appends to `out`, keeping what it holds. Pure functions, safe from
// any thread.
#ifndef HOST_BASE_ESCAPING_H_
#define HOST_BASE_ESCAPING_H_

#include <string>
#include <string_view>

// Log line: C0 controls and DEL as \n, \r, \t, \e or \xHH, a backslash
// doubled (so every backslash in the output starts an escape), C1 controls
// and U+2028/U+2029 as \u{HH..}, each byte that is not part of well-formed
// UTF-8 as \xHH. One message stays one line and cannot drive a terminal.
void hostAppendLogEscaped(std::string_view text, std::string& out);
// True when hostAppendLogEscaped would copy `text` unchanged.
[[nodiscard]] bool hostIsLogPlain(std::string_view text);

// JSON string: `text` as a JSON string literal, quotes included: quote,
// backslash and control characters escaped (\n, \t, ... or \u00XX), each
// ill-formed UTF-8 sequence replaced by U+FFFD, so the output is always
// valid UTF-8.
void hostAppendJsonString(std::string_view text, std::string& out);
// True when hostAppendJsonString writes `text` between its quotes as it
// is: no byte that JSON escapes, and well-formed UTF-8. A writer that knows
// this may copy the text straight.
[[nodiscard]] bool hostIsJsonPlain(std::string_view text);
// The same test made while copying, in one pass: when `text` is written as
// it is, copies it to `to` (which must have room for it) and returns the
// end of the copy; otherwise returns nullptr, with part of it copied.
// `wellFormed`: the caller knows `text` to be well-formed UTF-8 (it came
// from a parse that checks it), which is then not checked again.
[[nodiscard]] char* hostCopyJsonPlain(std::string_view text, char* to, bool wellFormed = false);

// Terminal text (a body, a title, a reason): C0 controls (newline included)
// and DEL as \n, \r, \t, \e or \xHH, C1 controls as \u{HH}, each byte that
// is not part of well-formed UTF-8 as \xHH. Everything else, backslashes
// and the direction marks that isolate arguments included, is kept, so one
// text stays on one line and cannot move the cursor.
void hostAppendTerminalText(std::string_view text, std::string& out);

// Terminal name (a key, a file name, a diagnostic line): as terminal text,
// and also U+2028/U+2029 and the direction controls (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069) as \u{HHHH}, so that a name from a
// translator's table can neither break a line nor reorder what is around
// it.
void hostAppendTerminalName(std::string_view text, std::string& out);
[[nodiscard]] std::string hostTerminalName(std::string_view text);

// HTML text and attribute values (quoted with either quote): & < > " '
// as character references and NUL as U+FFFD.
void hostAppendHtmlText(std::string_view text, std::string& out);
void hostAppendHtmlAttribute(std::string_view text, std::string& out);

#endif  // HOST_BASE_ESCAPING_H_
