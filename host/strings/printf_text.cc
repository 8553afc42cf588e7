/*
 * Parses `%`-style format text and builds everything else here on that one parser: expansion into
 * a body, a precompiled list of steps, a summary of what a text asks of its arguments, and checks
 * of a text. HostFormatParser::next keeps a read position and a sequential argument counter across
 * calls, and each caller loops on it until it returns false, switching on the piece kind. Steps
 * hold byte offsets into the format, so hostExpandPreparedFormat must be given the very text they
 * were made from. Both expanders stop once the output passes the byte limit plus a look-ahead.
 */
#include "host/strings/printf_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <cstdint>

#include "host/strings/argument_text.h"
#include "host/base/json_writer.h"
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

// Each call consumes at least one byte, so a loop on next ends. For example, "a%%b%1$s%d" gives
// text "a", percent "%", text "b", argument index 0 (positional), then dropped index 0, because a
// positional directive does not advance nextArgument_.
bool HostFormatParser::next(HostFormatPiece& piece) {
  const std::string_view format = format_;
  const std::size_t start = position_;
  if (start >= format.size()) return false;
  // `piece` is reused across calls, so text kinds must not keep an earlier directive's index or
  // positional flag.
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
    // Once the value passes kSaturatedPosition, further digits are ignored, so position * 10 + 9
    // never wraps and huge positions stay far above any argument count.
    if (position <= kSaturatedPosition) {
      position = position * 10 + static_cast<std::size_t>(format[q] - '0');
    }
    ++q;
  }
  // Digits without a following '$' are not a position, and p stays on the first digit. So "%5s"
  // fails the conversion test below and becomes a lone '%'. q > p rejects "%$s" the same way.
  if (q > p && q < format.size() && format[q] == '$') {
    positional = true;
    p = q + 1;
  }
  if (p >= format.size() || !isConversion(format[p])) {
    piece.kind = HostFormatPiece::Kind::lonePercent;
    piece.text = format.substr(start, 1);
    // Only the '%' is consumed here; the next call returns what follows it as ordinary text.
    position_ = start + 1;  // the rest is ordinary text
    return true;
  }
  // A directive. Length modifiers ("%ld", "%lld") belong to it when a
  // conversion follows them.
  std::size_t conversion = p;
  while (conversion < format.size() && isLengthModifier(format[conversion])) ++conversion;
  // Modifier letters are conversion letters too. If no conversion follows them, the first one ends
  // the directive. "%hh" at the end becomes dropped "%h" followed by text "h".
  if (conversion == format.size() || !isConversion(format[conversion])) conversion = p;
  // Every directive takes its argument, so the ones after a dropped %d
  // still line up, but only a bare %s or %@ shows it.
  piece.positional = positional;
  // "%0$s" gets kHostNoArgument. Positional directives leave nextArgument_ alone, while sequential
  // ones advance it even when dropped.
  piece.index = positional ? (position > 0 ? position - 1 : kHostNoArgument) : nextArgument_++;
  const char letter = format[conversion];
  // conversion == p excludes any length modifier, so "%ls" and "%l@" are dropped, and so is
  // "%0$s".
  const bool shows = conversion == p && (letter == 's' || letter == '@') &&
                     piece.index != kHostNoArgument;
  piece.kind = shows ? HostFormatPiece::Kind::argument : HostFormatPiece::Kind::dropped;
  // The view runs from the '%' through the conversion letter, position and modifiers included.
  piece.text = format.substr(start, conversion + 1 - start);
  position_ = conversion + 1;
  return true;
}

std::optional<std::vector<HostFormatStep>> hostFormatSteps(std::string_view format) {
  // Offsets and lengths are stored in 32 bits, and a length of UINT32_MAX marks an argument step.
  // Below this size, no offset or merged literal length can reach that value.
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
        // Every piece views into `format`, so the pointer difference is its byte offset.
        const auto offset = static_cast<std::uint32_t>(piece.text.data() - format.data());
        const auto length = static_cast<std::uint32_t>(piece.text.size());
        // Only literals that touch are merged. In "a%db" the dropped "%d" sits between the two
        // literals, so they stay as steps (0,1) and (3,1).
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

// Dropped directives fall through into the argument case. They count toward mixing and
// highestPosition as well as setting dropsArgument.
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
        // index is below kHostNoArgument here, so index + 1 cannot overflow. A saturated position
        // gives a highestPosition that no real count fits.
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
  // With the default maxBytes of SIZE_MAX, the min keeps the sum from wrapping and the cap stays
  // SIZE_MAX. For maxBytes 100, the cap is 100 + kHostCutLookaheadBytes.
  return maxBytes + std::min(kHostCutLookaheadBytes, SIZE_MAX - maxBytes);
}

// Room for an argument's isolation marks (two of three bytes each, and
// a mark between paragraphs), and for a value that is not a text yet.
constexpr std::size_t kArgumentMarkBytes = 8;
constexpr std::size_t kUntextedArgumentBytes = 24;

// About the size of a prepared format's expansion, so that the body is
// built in one block instead of growing step by step: the literal text,
// each text argument's length and some room for each mark.
std::size_t preparedSizeEstimate(std::string_view format, std::span<const HostFormatStep> steps,
                                 const std::optional<HostList>& arguments) {
  // This starts from the whole format, so the directives' own bytes are counted too; the estimate
  // only sizes the reserve.
  std::size_t size = format.size();
  for (const HostFormatStep& step : steps) {
    if (!step.isArgument()) continue;
    const std::size_t index = step.argumentIndex();
    const std::string* text =
        arguments && index < arguments->size() ? (*arguments)[index].asText() : nullptr;
    size += (text != nullptr ? text->size() : kUntextedArgumentBytes) + kArgumentMarkBytes;
  }
  return size;
}

}  // namespace

std::string hostExpandNotificationFormat(std::string_view format,
                                         const std::optional<HostList>& arguments,
                                         std::optional<HostTextDirection> isolateIn,
                                         std::size_t maxBytes, HostRenderContext* context) {
  const std::size_t cap = expansionCap(maxBytes);
  std::string out;
  // Argument sizes are unknown without steps, so only the format's size is reserved.
  out.reserve(std::min(format.size(), cap));
  HostFormatParser parser(format);
  HostFormatPiece piece;
  // The check comes before each piece, so the output may end one whole piece (one argument) past
  // the cap.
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
  out.reserve(std::min(preparedSizeEstimate(format, steps, arguments), cap));
  for (const HostFormatStep& step : steps) {
    // Same stop rule as the unprepared expander, so both give the same output for the same limit.
    if (out.size() > cap) break;
    if (step.isArgument()) {
      hostAppendArgumentAt(arguments, step.argumentIndex(), isolateIn, out, context);
    } else {
      // The steps were made of this text, so their characters lie within it.
      out.append(format.data() + step.offset(), step.length());
    }
  }
  return out;
}

// Sequential directives are included, counted from 1, and "%0$s" is left out.
std::set<std::size_t> hostPrintfPositions(std::string_view text) {
  std::set<std::size_t> positions;
  HostFormatParser parser(text);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    const bool takes = piece.kind == HostFormatPiece::Kind::argument ||
                       piece.kind == HostFormatPiece::Kind::dropped;
    if (takes && piece.index != kHostNoArgument) positions.insert(piece.index + 1);
  }
  return positions;
}

std::string hostArgumentPositionList(const std::vector<std::size_t>& positions) {
  // {1, 2, 3} gives "arguments 1, 2 and 3", and {4} gives "argument 4".
  std::string out = positions.size() == 1 ? "argument " : "arguments ";
  for (std::size_t i = 0; i < positions.size(); ++i) {
    if (i > 0) out.append(i + 1 == positions.size() ? " and " : ", ");
    out.append(std::to_string(positions[i]));
  }
  return out;
}

namespace {

// A '%' that starts no placeholder is quoted with at most this many bytes
// of what follows it.
constexpr std::size_t kQuotedDirectiveBytes = 6;

}  // namespace

// One parse collects everything the findings need. The findings are then appended in a fixed
// order: mixing, dropped directives, lone '%', extra positions, length.
std::vector<HostPrintfFinding> hostCheckPrintfText(std::string_view text, std::size_t lengthBudget,
                                                   const std::set<std::size_t>* reference,
                                                   std::string_view referenceName) {
  using Level = HostPrintfFinding::Level;
  auto offsetOf = [&](std::string_view piece) {
    return std::optional(static_cast<std::size_t>(piece.data() - text.data()));
  };
  std::vector<std::string_view> dropped;
  std::optional<std::string_view> lonePercent;
  std::optional<std::string_view> lonePercentPiece;
  std::optional<std::string_view> firstPositional;
  std::string literal;
  std::map<std::size_t, std::string_view> pieceOfPosition;
  HostFormatParser parser(text);
  HostFormatPiece piece;
  while (parser.next(piece)) {
    if (piece.kind == HostFormatPiece::Kind::text ||
        piece.kind == HostFormatPiece::Kind::percent ||
        piece.kind == HostFormatPiece::Kind::lonePercent) {
      // All literal pieces are joined for the length check. "%%" adds a single '%' because its
      // piece text is one byte.
      literal.append(piece.text);
    }
    if ((piece.kind == HostFormatPiece::Kind::argument ||
         piece.kind == HostFormatPiece::Kind::dropped) &&
        piece.index != kHostNoArgument) {
      // emplace keeps the first directive for each position, so an extra-position finding points
      // at its first use.
      pieceOfPosition.emplace(piece.index + 1, piece.text);
      if (piece.positional && !firstPositional) firstPositional = piece.text;
    }
    if (piece.kind == HostFormatPiece::Kind::dropped) dropped.push_back(piece.text);
    if (piece.kind == HostFormatPiece::Kind::lonePercent && !lonePercent) {
      const std::size_t start = static_cast<std::size_t>(piece.text.data() - text.data());
      // Quoted up to the letter that ends what was meant as a directive.
      std::size_t end = start + 1;
      // The quote stops before whitespace or a non-ASCII byte, includes the first letter and stops
      // there, and never exceeds six bytes. In "%5.2f x" it reads '5', '.', '2', 'f' and quotes
      // "%5.2f".
      while (end < text.size() && end - start < kQuotedDirectiveBytes) {
        const auto c = static_cast<unsigned char>(text[end]);
        if (std::isspace(c) || c >= 0x80) break;
        ++end;
        if (std::isalpha(c)) break;
      }
      lonePercent = text.substr(start, end - start);
      lonePercentPiece = piece.text;
    }
  }
  std::vector<HostPrintfFinding> findings;
  // If the only positional directive is "%0$s", firstPositional stays unset, because index-less
  // pieces are skipped above, and the finding gets no offset.
  if (hostScanFormat(text).mixesPositions) {
    findings.push_back({Level::error, firstPositional ? offsetOf(*firstPositional) : std::nullopt,
                        "mixes %s and %N$s placeholders; use one kind"});
  }
  if (!dropped.empty()) {
    std::string list;
    for (std::string_view directive : dropped) {
      if (!list.empty()) list.append(", ");
      list.append(directive);
    }
    findings.push_back({Level::error, offsetOf(dropped.front()),
                        "uses " + list + ", which the renderer drops together with " +
                            (dropped.size() == 1 ? "its argument" : "their arguments") +
                            "; use %s or %N$s"});
  }
  if (lonePercent) {
    findings.push_back({Level::error, offsetOf(*lonePercentPiece),
                        "has a '%' that starts no placeholder (" + hostJsonQuoted(*lonePercent) +
                            "); write %% for a percent sign"});
  }
  if (reference) {
    std::vector<std::size_t> extra;
    const std::set<std::size_t> positions = hostPrintfPositions(text);
    // Both sets are sorted, so `extra` lists the text's positions missing from the reference in
    // ascending order.
    std::set_difference(positions.begin(), positions.end(), reference->begin(), reference->end(),
                        std::back_inserter(extra));
    if (!extra.empty()) {
      // Every position in `extra` came from the same parse that filled pieceOfPosition, so this
      // lookup finds an existing entry.
      findings.push_back({Level::error, offsetOf(pieceOfPosition[extra.front()]),
                          "takes " + hostArgumentPositionList(extra) + ", which " +
                              std::string(referenceName) + " does not take"});
    }
  }
  // The warning concerns the whole text, so it carries no offset.
  const std::size_t characters = hostCountCharacters(literal);
  if (characters > lengthBudget) {
    findings.push_back({Level::warning, std::nullopt,
                        "has " + std::to_string(characters) +
                            " characters besides its placeholders, more than the length budget "
                            "of " +
                            std::to_string(lengthBudget) + "; a notification may cut it"});
  }
  return findings;
}
