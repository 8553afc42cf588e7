/*
 * Counts the terminal columns of UTF-8 text by decoding it with ICU's U8_NEXT and adding up each
 * code point's width. It also pads a table cell to a width after bidi-isolating its text.
 */
#include "runner/display_width.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "host/strings/bidi_isolation.h"

namespace {

std::size_t columnsOf(UChar32 c) {
  // A negative value is how U8_NEXT marks an ill-formed sequence.
  if (c < 0) return 1;  // a bad byte, shown as a replacement
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
      return 0;
    default:
      break;
  }
  switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

std::size_t runnerDisplayWidth(std::string_view text) {
  std::size_t width = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    width += columnsOf(c);
  }
  return width;
}

void runnerAppendCell(std::string_view text, std::size_t width, std::string& out) {
  hostAppendIsolated(text, HostTextDirection::leftToRight, out);
  const std::size_t shown = runnerDisplayWidth(text);
  // The width is measured on the text as given. A text already wider than `width` gets no padding
  // and is not cut.
  if (shown < width) out.append(width - shown, ' ');
}
