// The `%` kind of format text: its placeholder syntax, parsed in one place
// for everyone who reads it (the expander that renders a body, the rule that
// picks a text whose placeholders fit its arguments, checks of string
// tables), and its expansion into a body.
//
// Syntax:
//   %s, %@        the next argument
//   %N$s, %N$@    the N-th argument, counted from 1
//   %%            a percent sign
// A directive with another conversion letter, optionally after a position
// and length modifiers (%d, %ld, %2$x, %n), takes its argument but shows
// nothing. A '%' that starts no directive (at the end, before a width such
// as "%5s", before "$s") is an ordinary character.
//
// Expansion: each argument shows as host/strings/argument_text.h says; a
// missing argument or a position out of range shows as the empty text, and
// a dropped directive shows nothing. Nothing is read out of bounds and no
// placeholder reaches the user.
//
// Pure functions over borrowed text; safe from any thread.
#ifndef HOST_STRINGS_PRINTF_TEXT_H_
#define HOST_STRINGS_PRINTF_TEXT_H_

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/host_value.h"
#include "host/strings/bidi_isolation.h"
#include "host/strings/render_context.h"

// One piece of a format text, in order.
struct HostFormatPiece {
  enum class Kind : unsigned char {
    text,         // ordinary characters: `text`
    percent,      // "%%": `text` is one '%'
    lonePercent,  // a '%' that starts no directive: `text` is that '%'
    argument,     // %s, %@, %N$s, %N$@ with N >= 1: shows argument `index`
    dropped,      // any other directive: takes argument `index`, shows nothing
  };
  Kind kind = Kind::text;
  // A view into the format: the characters for the text kinds (one '%'
  // for percent), the directive as written for the others.
  std::string_view text;
  // 0-based argument index (argument and dropped kinds). For %0$s it is
  // kHostNoArgument; positions too large for any list saturate far above
  // any real argument count instead of overflowing.
  std::size_t index = 0;
  bool positional = false;  // written "%N$..."
};

inline constexpr std::size_t kHostNoArgument = static_cast<std::size_t>(-1);

// Walks a format text piece by piece. `format` must outlive the parser and
// the pieces it gives.
class HostFormatParser {
 public:
  explicit HostFormatParser(std::string_view format) : format_(format) {}

  // Sets `piece` to the next piece and returns true, or returns false at the
  // end of the text.
  bool next(HostFormatPiece& piece);

 private:
  std::string_view format_;
  std::size_t position_ = 0;
  std::size_t nextArgument_ = 0;  // the argument %s and %@ take
};

// What a format text asks of its arguments.
struct HostFormatSummary {
  // The highest 1-based argument position any directive takes (0: none).
  std::size_t highestPosition = 0;
  // A directive takes an argument and shows nothing (%d, %ld, %n, %0$s).
  bool dropsArgument = false;
  // Both %s (or %@) and %N$s (or %N$@) forms in one text.
  bool mixesPositions = false;
  // A '%' that starts no directive.
  bool lonePercent = false;

  // Whether every directive shows an argument from a list of `count`: no
  // position beyond it and nothing dropped. A text taking fewer arguments
  // than it is given fits.
  bool fits(std::size_t count) const { return highestPosition <= count && !dropsArgument; }
};

HostFormatSummary hostScanFormat(std::string_view format);

// One piece of a format text kept as a position in the text rather than a
// view, so that it stays right when the text is moved: a text rendered many
// times is parsed once (hostFormatSteps) and then rendered from its steps.
struct HostFormatStep {
  HostFormatPiece::Kind kind = HostFormatPiece::Kind::text;
  std::size_t offset = 0;  // of the piece's characters in the text
  std::size_t length = 0;
  std::size_t index = 0;  // as HostFormatPiece::index
};

std::vector<HostFormatStep> hostFormatSteps(std::string_view format);

// Fills the placeholders of `format` with `arguments`. With `isolateIn`, an
// argument of the direction opposite to it is isolated. Stops soon after
// the text passes `maxBytes` (it may end up to one argument and a few bytes
// longer), so that a text of many placeholders cannot build a huge body:
// the caller cuts it with hostCutAtCharacterBoundary. Typed arguments
// render through `context` (host/strings/render_context.h).
[[nodiscard]] std::string hostExpandNotificationFormat(
    std::string_view format, const std::optional<HostList>& arguments,
    std::optional<HostTextDirection> isolateIn = std::nullopt,
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
    HostRenderContext* context = nullptr);

// The same for a format whose steps were worked out before:
// `steps` is hostFormatSteps(format).
[[nodiscard]] std::string hostExpandPreparedFormat(
    std::string_view format, std::span<const HostFormatStep> steps,
    const std::optional<HostList>& arguments,
    std::optional<HostTextDirection> isolateIn = std::nullopt,
    std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
    HostRenderContext* context = nullptr);

#endif  // HOST_STRINGS_PRINTF_TEXT_H_
