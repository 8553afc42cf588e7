// How wide a text shows in a terminal, for tables the commands print.
//
// Columns per character: East Asian wide and fullwidth characters (ICU's
// UCHAR_EAST_ASIAN_WIDTH) take two, combining marks, format characters
// (the isolates among them) and controls none, everything else one.
// Invalid UTF-8 counts one column per bad byte. Pure functions; safe from
// any thread.
#ifndef RUNNER_DISPLAY_WIDTH_H_
#define RUNNER_DISPLAY_WIDTH_H_

#include <cstddef>
#include <string>
#include <string_view>

[[nodiscard]] std::size_t runnerDisplayWidth(std::string_view text);

// Appends `text` to `out` padded with spaces to `width` columns. A text
// holding a strong right-to-left character is wrapped in FIRST STRONG
// ISOLATE ... POP DIRECTIONAL ISOLATE, so that it is laid out on its own
// and the cells after it stay in place; the padding goes after the isolate.
void runnerAppendCell(std::string_view text, std::size_t width, std::string& out);

#endif  // RUNNER_DISPLAY_WIDTH_H_
