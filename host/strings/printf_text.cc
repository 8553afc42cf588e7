#include "host/strings/printf_text.h"

#include <algorithm>
#include <cstdint>

#include "host/strings/argument_text.h"
#include "host/strings/character_boundary.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isConversion(char c) { return isAsciiLetter(c) || c == '@'; }
bool isLengthModifier(char c) {
  return c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'z' || c == 'j' || c == 't';
}

// Positions stop growing past this, so that "%99999999999999999999$s" stays
// out of range instead of wrapping around.
constexpr std::size_t kSaturatedPosition = (static_cast<std::size_t>(-1) - 9) / 10;

}  // namespace

bool HostFormatParser::next(HostFormatPiece& piece) {
  const std::string_view format = format_;
  const std::size_t start = position_;
  if (start >= format.size()) return false;
  piece.positional = false;
  piece.index = 0;
  if (format[start] != '%') {
    std::size_t percent = format.find('%', start);
    if (percent == std::string_view::npos) percent = format.size();
    piece.kind = HostFormatPiece::Kind::text;
    piece.text = format.substr(start, percent - start);
    position_ = percent;
    return true;
  }
  std::size_t p = start + 1;
  if (p < format.size() && format[p] == '%') {
    piece.kind = HostFormatPiece::Kind::percent;
    piece.text = format.substr(p, 1);
    position_ = p + 1;
    return true;
  }
  // An optional position "N$".
  bool positional = false;
  std::size_t position = 0;
  std::size_t q = p;
  while (q < format.size() && isDigit(format[q])) {
    if (position <= kSaturatedPosition) {
      position = position * 10 + static_cast<std::size_t>(format[q] - '0');
    }
    ++q;
  }
  if (q > p && q < format.size() && format[q] == '$') {
    positional = true;
    p = q + 1;
  }
  if (p >= format.size() || !isConversion(format[p])) {
    piece.kind = HostFormatPiece::Kind::lonePercent;
    piece.text = format.substr(start, 1);
    position_ = start + 1;  // the rest is ordinary text
    return true;
  }
  // A directive. Length modifiers ("%ld", "%lld") belong to it when a
  // conversion follows them.
  std::size_t conversion = p;
  while (conversion < format.size() && isLengthModifier(format[conversion])) ++conversion;
  if (conversion == format.size() || !isConversion(format[conversion])) conversion = p;
  // Every directive takes its argument, so the ones after a dropped %d
  // still line up, but only a bare %s or %@ shows it.
  piece.positional = positional;
  piece.index = positional ? (position > 0 ? position - 1 : kHostNoArgument) : nextArgument_++;
  const char letter = format[conversion];
  const bool shows = conversion == p && (letter == 's' || letter == '@') &&
                     piece.index != kHostNoArgument;
  piece.kind = shows ? HostFormatPiece::Kind::argument : HostFormatPiece::Kind::dropped;
  piece.text = format.substr(start, conversion + 1 - start);
  position_ = conversion + 1;
  return true;
}

std::optional<std::vector<HostFormatStep>> hostFormatSteps(std::string_view format) {
  if (format.size() >= UINT32_MAX) return std::nullopt;
  std::vector<HostFormatStep> steps;
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    switch (piece.kind) {
      case HostFormatPiece::Kind::argument:
        steps.push_back(HostFormatStep::argument(piece.index));
        break;
      case HostFormatPiece::Kind::dropped:
        break;
      case HostFormatPiece::Kind::text:
      case HostFormatPiece::Kind::percent:
      case HostFormatPiece::Kind::lonePercent: {
        const auto offset = static_cast<std::uint32_t>(piece.text.data() - format.data());
        const auto length = static_cast<std::uint32_t>(piece.text.size());
        if (!steps.empty() && !steps.back().isArgument() &&
            steps.back().offset() + steps.back().length() == offset) {
          steps.back() = HostFormatStep::literal(steps.back().offset(),
                                                 steps.back().length() + length);
        } else {
          steps.push_back(HostFormatStep::literal(offset, length));
        }
        break;
      }
    }
  }
  steps.shrink_to_fit();
  return steps;
}

HostFormatSummary hostScanFormat(std::string_view format) {
  HostFormatSummary summary;
  bool sequential = false;
  bool positional = false;
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    switch (piece.kind) {
      case HostFormatPiece::Kind::text:
      case HostFormatPiece::Kind::percent:
        break;
      case HostFormatPiece::Kind::lonePercent:
        summary.lonePercent = true;
        break;
      case HostFormatPiece::Kind::dropped:
        summary.dropsArgument = true;
        [[fallthrough]];
      case HostFormatPiece::Kind::argument:
        (piece.positional ? positional : sequential) = true;
        if (piece.index != kHostNoArgument && piece.index + 1 > summary.highestPosition) {
          summary.highestPosition = piece.index + 1;
        }
        break;
    }
  }
  summary.mixesPositions = sequential && positional;
  return summary;
}

namespace {

// Appends one piece of a format: its text as written, or the argument it
// takes; a dropped directive adds nothing.
void appendPiece(HostFormatPiece::Kind kind, std::string_view text, std::size_t index,
                 const std::optional<HostList>& arguments,
                 std::optional<HostTextDirection> isolateIn, std::string& out,
                 HostRenderContext* context) {
  switch (kind) {
    case HostFormatPiece::Kind::text:
    case HostFormatPiece::Kind::percent:
    case HostFormatPiece::Kind::lonePercent:
      out.append(text);
      break;
    case HostFormatPiece::Kind::argument:
      hostAppendArgumentAt(arguments, index, isolateIn, out, context);
      break;
    case HostFormatPiece::Kind::dropped:
      break;
  }
}

// How far an expansion may run before it stops: the limit and the look-ahead.
std::size_t expansionCap(std::size_t maxBytes) {
  return maxBytes + std::min(kHostCutLookaheadBytes, SIZE_MAX - maxBytes);
}

}  // namespace

std::string hostExpandNotificationFormat(std::string_view format,
                                         const std::optional<HostList>& arguments,
                                         std::optional<HostTextDirection> isolateIn,
                                         std::size_t maxBytes, HostRenderContext* context) {
  const std::size_t cap = expansionCap(maxBytes);
  std::string out;
  out.reserve(std::min(format.size(), cap));
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (out.size() <= cap && parser.next(piece)) {
    appendPiece(piece.kind, piece.text, piece.index, arguments, isolateIn, out, context);
  }
  return out;
}

std::string hostExpandPreparedFormat(std::string_view format,
                                     std::span<const HostFormatStep> steps,
                                     const std::optional<HostList>& arguments,
                                     std::optional<HostTextDirection> isolateIn,
                                     std::size_t maxBytes, HostRenderContext* context) {
  const std::size_t cap = expansionCap(maxBytes);
  std::string out;
  out.reserve(std::min(format.size(), cap));
  for (const HostFormatStep& step : steps) {
    if (out.size() > cap) break;
    if (step.isArgument()) {
      hostAppendArgumentAt(arguments, step.argumentIndex(), isolateIn, out, context);
    } else {
      out.append(step.literalIn(format));
    }
  }
  return out;
}
