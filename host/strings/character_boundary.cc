/*
 * Cuts UTF-8 text to a byte limit at a grapheme-cluster boundary, and counts grapheme clusters.
 * Both open a UText on the UTF-8 bytes and walk it with ICU's root character break iterator. Each
 * falls back to code points when ICU cannot be used: a text past 32-bit positions, or a failed
 * open or setText.
 */
#include "host/strings/character_boundary.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

bool hostCutAtCharacterBoundary(std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return false;
  // Not a continuation byte: a code point (or a stray byte) starts there.
  std::size_t codePoint = maxBytes;
  // Backs up over continuation bytes (10xxxxxx). For example, maxBytes 5 landing on the second
  // byte of a three-byte character that starts at 4 gives codePoint 4. Reading text[maxBytes] is
  // in range because the text is longer than maxBytes.
  while (codePoint > 0 && (static_cast<unsigned char>(text[codePoint]) & 0xC0) == 0x80) {
    --codePoint;
  }
  std::size_t boundary = codePoint;
  // ICU counts positions in 32 bits; longer texts are cut between code
  // points. Only the text up to the look-ahead decides the boundary.
  if (codePoint > 0 &&
      codePoint <= static_cast<std::size_t>(INT32_MAX) - kHostCutLookaheadBytes) {
    // ICU gets only the first maxBytes plus the look-ahead bytes, so a long text is not scanned
    // whole; those bytes are enough to decide whether codePoint is a boundary.
    const std::size_t window = std::min(text.size(), maxBytes + kHostCutLookaheadBytes);
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(window), &status);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
      characters->setText(utext, status);
      const auto at = static_cast<std::int32_t>(codePoint);
      if (U_SUCCESS(status)) {
        // A result of 0, or one past codePoint, is not taken and the code-point cut stays. A
        // single cluster longer than the limit is therefore split between code points rather than
        // cut to nothing.
        const std::int32_t found = characters->isBoundary(at) ? at : characters->preceding(at);
        if (found > 0 && static_cast<std::size_t>(found) <= codePoint) {
          boundary = static_cast<std::size_t>(found);
        }
      }
    }
    utext_close(utext);
  }
  text.resize(boundary);
  return true;
}

std::size_t hostCountCharacters(std::string_view text) {
  std::size_t codePoints = 0;
  // Counts every byte that is not a continuation byte, giving the code point count returned when
  // ICU cannot count.
  for (char c : text) codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return codePoints;
  UErrorCode status = U_ZERO_ERROR;
  UText* utext =
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::size_t count = 0;
  if (U_SUCCESS(status)) {
    characters->setText(utext, status);
    if (U_SUCCESS(status)) {
      characters->first();
      while (characters->next() != icu::BreakIterator::DONE) ++count;
    }
  }
  utext_close(utext);
  return U_SUCCESS(status) ? count : codePoints;
}
