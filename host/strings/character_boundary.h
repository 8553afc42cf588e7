// Cutting a body to a byte limit without splitting a character.
//
// Pure function; safe from any thread.
#ifndef HOST_STRINGS_CHARACTER_BOUNDARY_H_
#define HOST_STRINGS_CHARACTER_BOUNDARY_H_

#include <cstddef>
#include <string>
#include <string_view>

// Cuts `text` to at most `maxBytes` bytes, at the last boundary between
// user-perceived characters (grapheme clusters) there, or between code
// points when a single character is longer. Returns whether it cut.
bool hostCutAtCharacterBoundary(std::string& text, std::size_t maxBytes);

// How many user-perceived characters (grapheme clusters, by ICU's break
// rules) `text` holds: what a reader counts, so "e" with a combining accent
// or a flag is one. A text ICU cannot take counts its code points.
std::size_t hostCountCharacters(std::string_view text);

// Enough bytes past a cut to hold the next code point, which decides
// whether the cut falls between two characters: an expansion that stops
// this far past its limit leaves the cut nothing to guess.
inline constexpr std::size_t kHostCutLookaheadBytes = 4;

#endif  // HOST_STRINGS_CHARACTER_BOUNDARY_H_
