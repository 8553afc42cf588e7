#include "host/strings/bidi_isolation.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "host/strings/printf_text.h"
#include "host/base/locale.h"

namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// ICU counts in 32-bit lengths; texts here are far shorter, and a longer
// one is judged by its first 2 GiB.
int32_t icuLength(std::size_t size) {
  return static_cast<int32_t>(
      std::min<std::size_t>(size, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first strong direction of plain text. ASCII has no right-to-left
// characters and its letters are its only strong ones, so ICU is asked only
// from the first non-ASCII byte on.
std::optional<HostTextDirection> firstStrong(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (isAsciiLetter(c)) return HostTextDirection::leftToRight;
    if (static_cast<unsigned char>(c) < 0x80) continue;
    const icu::UnicodeString rest = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data() + i, icuLength(text.size() - i)));
    switch (ubidi_getBaseDirection(rest.getBuffer(), rest.length())) {
      case UBIDI_LTR:
        return HostTextDirection::leftToRight;
      case UBIDI_RTL:
        return HostTextDirection::rightToLeft;
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool isAscii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::optional<HostTextDirection> hostFirstStrongDirection(std::string_view format) {
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    if (piece.kind != HostFormatPiece::Kind::text) continue;
    if (auto direction = firstStrong(piece.text)) return direction;
  }
  return std::nullopt;
}

HostTextDirection hostLanguageDirection(std::string_view language) {
  const std::optional<HostLocale> locale = HostLocale::fromTag(language);
  return locale && locale->icuLocale().isRightToLeft() ? HostTextDirection::rightToLeft
                                                       : HostTextDirection::leftToRight;
}

bool hostNeedsIsolation(std::string_view argument, HostTextDirection base) {
  const bool leftToRight = base == HostTextDirection::leftToRight;
  if (leftToRight && isAscii(argument)) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(argument.data());
  const int32_t length = icuLength(argument.size());
  for (int32_t i = 0; i < length;) {
    // ASCII's only strong characters are its letters, all left to right.
    if (bytes[i] < 0x80) {
      if (!leftToRight && isAsciiLetter(static_cast<char>(bytes[i]))) return true;
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;
    const UCharDirection direction = u_charDirection(c);
    if (leftToRight ? (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC)
                    : direction == U_LEFT_TO_RIGHT) {
      return true;
    }
  }
  return false;
}

void hostAppendIsolated(std::string_view argument, HostTextDirection base, std::string& out) {
  if (!hostNeedsIsolation(argument, base)) {
    out.append(argument);
    return;
  }
  out.append(kFirstStrongIsolate);
  out.append(argument);
  out.append(kPopDirectionalIsolate);
}
