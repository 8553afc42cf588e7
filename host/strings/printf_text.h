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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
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

// A format text rendered many times is parsed once into steps and then
// rendered from them. A step is either a run of the text's characters to
// copy (adjacent literal pieces merged into one: text, the '%' of "%%", a
// lone '%') or an argument to show; a dropped directive has no step. Steps
// hold positions in the text rather than views, so that they stay right
// when the text is moved, and take 8 bytes each, so that a text costs at
// most a few times its size whatever its pieces.
class HostFormatStep {
 public:
  static HostFormatStep literal(std::uint32_t offset, std::uint32_t length) {
    return HostFormatStep(offset, length);
  }
  // An index too large for 32 bits saturates (no list is that long).
  static HostFormatStep argument(std::size_t index) {
    return HostFormatStep(
        static_cast<std::uint32_t>(std::min<std::size_t>(index, kSaturated)), kArgument);
  }

  bool isArgument() const { return length_ == kArgument; }
  // The 0-based argument index (argument steps), kHostNoArgument beyond any
  // list.
  std::size_t argumentIndex() const {
    return offset_ == kSaturated ? static_cast<std::size_t>(-1) : offset_;
  }
  // The characters to copy (literal steps) from the text the steps were
  // made of.
  std::string_view literalIn(std::string_view format) const {
    return format.substr(offset_, length_);
  }
  std::uint32_t offset() const { return offset_; }
  std::uint32_t length() const { return length_; }

 private:
  static constexpr std::uint32_t kArgument = UINT32_MAX;
  static constexpr std::uint32_t kSaturated = UINT32_MAX;
  HostFormatStep(std::uint32_t offset, std::uint32_t length) : offset_(offset), length_(length) {}
  std::uint32_t offset_;  // of the characters, or the argument index
  std::uint32_t length_;  // of the characters, or kArgument
};

// The steps of `format`, or std::nullopt for a text of 4 GiB or more, which
// is expanded from its text instead.
std::optional<std::vector<HostFormatStep>> hostFormatSteps(std::string_view format);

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

// What checking a `%` text finds: a fault the renderer gets past without a
// word, or a text longer than a reader sees. `offset` is the byte of the
// text the finding is about; std::nullopt for the text as a whole.
// `message` is one sentence without its subject ("mixes %s and %N$s
// placeholders; use one kind": the caller puts "the text " or the form's
// name before it) and without a final period.
struct HostPrintfFinding {
  enum class Level : std::uint8_t { error, warning };
  Level level = Level::error;
  std::optional<std::size_t> offset;
  std::string message;
};

// The 1-based argument positions `text` takes, shown or dropped.
[[nodiscard]] std::set<std::size_t> hostPrintfPositions(std::string_view text);

// "argument 2", "arguments 1 and 3", "arguments 1, 2 and 3".
[[nodiscard]] std::string hostArgumentPositionList(const std::vector<std::size_t>& positions);

// The findings of `text`, in this order: %s mixed with %N$s, directives the
// renderer drops with their arguments, the first '%' that starts no
// placeholder, positions that `reference` (the positions another text of
// the key takes; skipped when null) does not take, and more characters
// (grapheme clusters) outside placeholders than `lengthBudget`.
// `referenceName` names that other text in a message ("the text of
// strings/en.json").
[[nodiscard]] std::vector<HostPrintfFinding> hostCheckPrintfText(
    std::string_view text, std::size_t lengthBudget,
    const std::set<std::size_t>* reference = nullptr, std::string_view referenceName = {});

#endif  // HOST_STRINGS_PRINTF_TEXT_H_
