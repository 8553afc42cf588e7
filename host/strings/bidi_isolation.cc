#include "host/strings/bidi_isolation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "host/strings/printf_text.h"
#include "host/base/byte_words.h"
#include "host/base/locale.h"

namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";
constexpr std::string_view kPopDirectionalFormat = "\u202C";
constexpr std::string_view kRightToLeftMark = "\u200F";

// ICU counts in 32-bit lengths; texts here are far shorter, and a longer
// one is judged by its first 2 GiB.
int32_t icuLength(std::size_t size) {
  return static_cast<int32_t>(
      std::min<std::size_t>(size, static_cast<std::size_t>(std::numeric_limits<int32_t>::max())));
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isIsolateInitiator(UCharDirection d) {
  return d == U_LEFT_TO_RIGHT_ISOLATE || d == U_RIGHT_TO_LEFT_ISOLATE ||
         d == U_FIRST_STRONG_ISOLATE;
}

bool isEmbeddingInitiator(UCharDirection d) {
  return d == U_LEFT_TO_RIGHT_EMBEDDING || d == U_LEFT_TO_RIGHT_OVERRIDE ||
         d == U_RIGHT_TO_LEFT_EMBEDDING || d == U_RIGHT_TO_LEFT_OVERRIDE;
}

bool isExplicitFormatting(UCharDirection d) {
  return isIsolateInitiator(d) || isEmbeddingInitiator(d) || d == U_POP_DIRECTIONAL_FORMAT ||
         d == U_POP_DIRECTIONAL_ISOLATE;
}

// Whether a character of class `d` makes its paragraph of an argument need
// isolation in a text of direction `base`.
bool triggersIsolation(UCharDirection d, HostTextDirection base) {
  if (base == HostTextDirection::leftToRight) {
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) return true;
  } else if (d == U_LEFT_TO_RIGHT) {
    return true;
  }
  return isExplicitFormatting(d);
}

// Walks the characters of UTF-8 text; an invalid sequence comes as a
// character below zero.
class Characters {
 public:
  explicit Characters(std::string_view text)
      : bytes_(reinterpret_cast<const std::uint8_t*>(text.data())),
        length_(icuLength(text.size())) {}
  bool done() const { return position_ >= length_; }
  int32_t position() const { return position_; }
  UChar32 next() {
    UChar32 c;
    U8_NEXT(bytes_, position_, length_, c);
    return c;
  }

 private:
  const std::uint8_t* bytes_;
  int32_t length_;
  int32_t position_ = 0;
};

// The first strong direction of plain text outside isolates, carried
// across the pieces of a format: `isolates` is how many are open.
std::optional<HostTextDirection> firstStrong(std::string_view text, std::size_t& isolates) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  Characters characters(text);
  while (!characters.done()) {
    const std::uint8_t byte = bytes[characters.position()];
    if (byte < 0x80 && isolates == 0 && isAsciiLetter(static_cast<char>(byte))) {
      return HostTextDirection::leftToRight;
    }
    const UChar32 c = characters.next();
    if (c < 0 || (c < 0x80 && isAsciiLetter(static_cast<char>(c)))) continue;
    const UCharDirection d = u_charDirection(c);
    if (isIsolateInitiator(d)) {
      ++isolates;
    } else if (d == U_POP_DIRECTIONAL_ISOLATE) {
      if (isolates > 0) --isolates;
    } else if (d == U_BLOCK_SEPARATOR) {
      isolates = 0;  // a paragraph's end closes everything
    } else if (isolates == 0) {
      if (d == U_LEFT_TO_RIGHT) return HostTextDirection::leftToRight;
      if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) {
        return HostTextDirection::rightToLeft;
      }
    }
  }
  return std::nullopt;
}

bool isAscii(std::string_view text) { return host_bytes::allAscii(text); }

// One paragraph of an argument: its characters up to the next paragraph
// separator (or the end), and whether it needs isolation.
struct Paragraph {
  std::string_view text;
  bool needsIsolation = false;
  // Holds an explicit formatting character (an embedding, override or
  // isolate, or their closers), which isolation must balance.
  bool formatting = false;
};

// The paragraph of `text` that starts at `from`; `separatorEnd` is set past
// the separator that ends it (the end of `text` when none does).
Paragraph paragraphAt(std::string_view text, std::size_t from, HostTextDirection base,
                      std::size_t& separatorEnd) {
  const std::string_view rest = text.substr(from);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(rest.data());
  const bool leftToRight = base == HostTextDirection::leftToRight;
  Paragraph paragraph;
  Characters characters(rest);
  while (!characters.done()) {
    const int32_t start = characters.position();
    const std::uint8_t byte = bytes[start];
    // ASCII's strong characters are its letters, all left to right, and
    // its paragraph separators are LF, CR and the information separators
    // 0x1C to 0x1E.
    if (byte < 0x80) {
      characters.next();
      if (byte == '\n' || byte == '\r' || (byte >= 0x1C && byte <= 0x1E)) {
        paragraph.text = rest.substr(0, static_cast<std::size_t>(start));
        separatorEnd = from + static_cast<std::size_t>(characters.position());
        return paragraph;
      }
      if (!leftToRight && isAsciiLetter(static_cast<char>(byte))) paragraph.needsIsolation = true;
      continue;
    }
    const UChar32 c = characters.next();
    if (c < 0) continue;
    const UCharDirection d = u_charDirection(c);
    if (d == U_BLOCK_SEPARATOR) {
      paragraph.text = rest.substr(0, static_cast<std::size_t>(start));
      separatorEnd = from + static_cast<std::size_t>(characters.position());
      return paragraph;
    }
    if (triggersIsolation(d, base)) paragraph.needsIsolation = true;
    if (isExplicitFormatting(d)) paragraph.formatting = true;
  }
  paragraph.text = rest;
  separatorEnd = text.size();
  return paragraph;
}

// Appends one paragraph of an argument inside FSI ... PDI, its formatting
// characters balanced: a PDF closes the embedding opened last when no
// isolate was opened after it, a PDI the isolate opened last together with
// the embeddings inside it; any other closer is dropped, and what stays
// open is closed at the end.
void appendBalanced(std::string_view paragraph, std::string& out) {
  out.append(kFirstStrongIsolate);
  std::string open;  // 'e' an embedding or override, 'i' an isolate
  std::size_t openIsolates = 0;
  Characters characters(paragraph);
  while (!characters.done()) {
    const auto start = static_cast<std::size_t>(characters.position());
    const UChar32 c = characters.next();
    const std::string_view bytes =
        paragraph.substr(start, static_cast<std::size_t>(characters.position()) - start);
    const UCharDirection d = c < 0 ? U_OTHER_NEUTRAL : u_charDirection(c);
    if (isEmbeddingInitiator(d)) {
      open.push_back('e');
    } else if (isIsolateInitiator(d)) {
      open.push_back('i');
      ++openIsolates;
    } else if (d == U_POP_DIRECTIONAL_FORMAT) {
      if (open.empty() || open.back() != 'e') continue;
      open.pop_back();
    } else if (d == U_POP_DIRECTIONAL_ISOLATE) {
      if (openIsolates == 0) continue;
      while (open.back() != 'i') open.pop_back();
      open.pop_back();
      --openIsolates;
    }
    out.append(bytes);
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    out.append(*it == 'i' ? kPopDirectionalIsolate : kPopDirectionalFormat);
  }
  out.append(kPopDirectionalIsolate);
}

}  // namespace

std::optional<HostTextDirection> hostFirstStrongDirection(std::string_view format) {
  HostFormatParser parser(format);
  HostFormatPiece piece;
  std::size_t isolates = 0;
  while (parser.next(piece)) {
    if (piece.kind != HostFormatPiece::Kind::text) continue;
    if (auto direction = firstStrong(piece.text, isolates)) return direction;
  }
  return std::nullopt;
}

HostTextDirection hostLanguageDirection(std::string_view language) {
  const std::optional<HostLocale> locale = HostLocale::fromTag(language);
  return locale && locale->icuLocale().isRightToLeft() ? HostTextDirection::rightToLeft
                                                       : HostTextDirection::leftToRight;
}

bool hostNeedsIsolation(std::string_view argument, HostTextDirection base) {
  // ASCII holds no right-to-left letter, no AN digit and no formatting
  // character.
  if (base == HostTextDirection::leftToRight && isAscii(argument)) return false;
  for (std::size_t from = 0; from < argument.size();) {
    if (paragraphAt(argument, from, base, from).needsIsolation) return true;
  }
  return false;
}

void hostAppendIsolated(std::string_view argument, HostTextDirection base, std::string& out) {
  if (base == HostTextDirection::leftToRight && isAscii(argument)) {
    out.append(argument);
    return;
  }
  // One walk over the characters: a paragraph that needs no isolation is
  // copied as it is, so an argument none of whose paragraphs needs it
  // comes out unchanged.
  for (std::size_t from = 0; from < argument.size();) {
    const bool first = from == 0;
    std::size_t next = 0;
    const Paragraph paragraph = paragraphAt(argument, from, base, next);
    if (paragraph.needsIsolation) {
      if (!first && base == HostTextDirection::rightToLeft) out.append(kRightToLeftMark);
      if (paragraph.formatting) {
        appendBalanced(paragraph.text, out);
      } else {
        // Nothing to balance: the paragraph between the two marks as it is.
        out.append(kFirstStrongIsolate);
        out.append(paragraph.text);
        out.append(kPopDirectionalIsolate);
      }
    } else {
      out.append(paragraph.text);
    }
    out.append(argument.substr(from + paragraph.text.size(), next - from - paragraph.text.size()));
    from = next;
  }
}
