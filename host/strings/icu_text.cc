/*
 * Compiles an ICU MessageFormat pattern, or a plural object's forms, into a flat HostIcuText, and
 * renders it without ICU's MessageFormat. IcuTextBuilder walks ICU's MessagePattern parse. It
 * copies literal text by byte offset into one literals string and emits pieces grouped into
 * messages; choices and formats sit in tables that the pieces index, and message 0 is the root.
 * IcuTextRenderer walks those messages for a list of arguments. It chooses plural, selectordinal
 * and select cases itself, and formats numbers, dates, spellouts, ordinals and durations through
 * formatters kept in HostIcuFormatters::Kept between renders. The check functions reuse the
 * builder to report errors and warnings by byte offset.
 */
#include "host/strings/icu_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include <unicode/datefmt.h>
#include <unicode/fmtable.h>
#include <unicode/messagepattern.h>
#include <unicode/numberformatter.h>
#include <unicode/rbnf.h>
#include <unicode/simpletz.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "host/base/fixed_offset_zone.h"
#include "host/base/formatting_locale.h"
#include "host/base/json_writer.h"
#include "host/base/number_formatter.h"
#include "host/strings/argument_text.h"
#include "host/strings/character_boundary.h"
#include "host/strings/date_argument.h"

// A prepared pattern is a list of messages, each a run of pieces; a choice
// (plural, selectordinal, select) points at the messages of its cases.
struct HostIcuText::Piece {
  // A literal is a run of literals_. An argument is a plain {n}. A pound is `#` inside a numeric
  // case. Choice and format pieces index choices_ and formats_.
  enum class Kind : std::uint8_t { literal, argument, pound, choice, format };
  Kind kind = Kind::literal;
  std::uint32_t a = 0;  // literal: offset in literals_; argument: index; others: their table's index
  std::uint32_t b = 0;  // literal: length
};

struct HostIcuText::Message {
  // A message is the run of `count` pieces_ starting at `first`; the cases of a choice name
  // messages by their index in messages_.
  std::uint32_t first = 0;  // in pieces_
  std::uint32_t count = 0;
};

struct HostIcuText::Choice {
  enum class Type : std::uint8_t { plural, selectordinal, select };
  Type type = Type::plural;
  bool lenient = false;  // a plural object: an argument without a number takes `other`
  std::uint32_t argument = 0;
  std::uint32_t at = 0;  // byte offset of the argument in the pattern
  // The plural offset: the category and `#` use the argument minus it, while exact cases match the
  // argument itself.
  double offset = 0;
  std::uint32_t other = 0;  // message
  // One slot per HostPluralCategory, in the enum's order, holding a message index; -1 means no
  // case, and the renderer then keeps `other`.
  std::array<std::int32_t, 6> categories{-1, -1, -1, -1, -1, -1};  // message by category
  // The renderer looks these up by binary search; the builder keeps only the first case written
  // for each value.
  std::vector<std::pair<double, std::uint32_t>> exact;             // sorted by value
  std::vector<std::pair<std::string, std::uint32_t>> keywords;     // select; sorted by name
  std::vector<std::string> unknownKeywords;                        // plural names no rule has
};

struct HostIcuText::Format {
  enum class Type : std::uint8_t { number, date, time, spellout, ordinal, duration };
  Type type = Type::number;
  std::uint32_t argument = 0;
  // number: a skeleton; date and time: "short" ... "full", "" or "::skeleton".
  std::string style;
};

namespace {

// Marks an argument given by name rather than number. At render it is past any list, so it has no
// value, and its use is never recorded.
constexpr std::uint32_t kNamedArgument = static_cast<std::uint32_t>(-1);

using Part = icu::MessagePattern::Part;

std::string utf8Of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Trims only space, tab, CR and LF, at both ends.
std::string trimmed(std::string text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && space(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && space(text[start])) ++start;
  return text.substr(start);
}

// The ICU codes a pattern most often produces get a readable phrase; any other failure reads as "a
// syntax error".
std::string describeIcuError(UErrorCode status) {
  switch (status) {
    case U_UNMATCHED_BRACES:
      return "unmatched braces";
    case U_DEFAULT_KEYWORD_MISSING:
      return "a plural, selectordinal or select has no \"other\" case";
    case U_DUPLICATE_KEYWORD:
      return "a case is given twice";
    case U_INDEX_OUTOFBOUNDS_ERROR:
      return "a number in it is too large";
    case U_ILLEGAL_ARGUMENT_ERROR:
      return "a malformed argument";
    default:
      return "a syntax error";
  }
}

// Integers are read first through hostPluralIntegerOf. Any other decimal must be consumed whole by
// from_chars, so "1.5" gives 1.5 and "1.5x" gives nothing.
std::optional<double> valueOf(std::string_view decimal) {
  if (std::optional<double> integer = hostPluralIntegerOf(decimal)) return integer;
  double value = 0;
  const auto [end, ec] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  if (ec != std::errc() || end != decimal.data() + decimal.size()) return std::nullopt;
  return value;
}

// The shortest text that reads back as the same double. For example, 3 minus offset 1 gives "2",
// fed to the plural rules as a decimal string. If 32 characters do not suffice, the result is "0".
std::string decimalText(double value) {
  std::array<char, 32> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() ? std::string(digits.data(), end) : std::string("0");
}

}  // namespace

// Walks ICU's parse of a pattern into a HostIcuText. ICU works in UTF-16;
// `toByte_` maps each UTF-16 index back to the byte it came from, so
// literal text is copied from the pattern as written and findings name
// byte offsets.
class IcuTextBuilder {
 public:
  // Decodes the pattern code point by code point into utf16_ and pushes the code point's first
  // byte once per UTF-16 unit, so both units of a supplementary character map to the same byte.
  // Invalid bytes become U+FFFD. A final entry equal to pattern.size() lets a limit at the very
  // end map too.
  IcuTextBuilder(HostIcuText& text, std::string_view pattern,
                 std::vector<HostIcuFinding>* warnings)
      : text_(text), pattern_(pattern), warnings_(warnings), parsed_(status_) {
    toByte_.reserve(pattern.size() + 1);
    std::size_t i = 0;
    while (i < pattern.size()) {
      const std::size_t start = i;
      UChar32 c = 0;
      U8_NEXT(pattern.data(), i, pattern.size(), c);
      if (c < 0) c = 0xFFFD;
      const std::size_t units = U16_LENGTH(c);
      utf16_.append(c);
      for (std::size_t u = 0; u < units; ++u) toByte_.push_back(static_cast<std::uint32_t>(start));
    }
    toByte_.push_back(static_cast<std::uint32_t>(pattern.size()));
  }

  // Builds the text as its message 0; false with `error` set when ICU
  // refuses the pattern or it passes the limits.
  bool build(HostIcuFinding& error) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    parsed_.parse(utf16_, &parseError, status);
    if (U_FAILURE(status)) {
      std::size_t at = static_cast<std::size_t>(
          std::clamp<std::int32_t>(parseError.offset, 0, utf16_.length()));
      // ICU names no place for an unclosed brace; the last '{' left open
      // outside quotes is where it starts.
      if (status == U_UNMATCHED_BRACES) at = unclosedBrace().value_or(at);
      error = {HostIcuFinding::Level::error, toByte_[at],
               "not a valid ICU MessageFormat pattern: " + describeIcuError(status)};
      return false;
    }
    // Slot 0 is reserved first because messages are appended as they finish, nested ones before
    // their parent. The root, finished last, is then copied into slot 0, where render starts.
    text_.messages_.emplace_back();
    const std::optional<std::uint32_t> root = message(0, 0, -1);
    if (!root) {
      error = error_;
      return false;
    }
    text_.messages_[0] = text_.messages_[*root];
    finish();
    return true;
  }

  // Builds a plural object's forms as the cases of one lenient plural.
  bool buildPluralEntry(const HostPluralEntry& entry, HostIcuFinding& error);

 private:
  // The UTF-16 index of the outermost '{' that no '}' closes, skipping
  // quoted text as the apostrophe rule has it.
  std::optional<std::size_t> unclosedBrace() const {
    std::vector<std::int32_t> open;
    bool quoted = false;
    // Follows the apostrophe rule. A doubled apostrophe is one literal apostrophe. A lone one
    // starts quoting only before { } # or |, and while quoting any lone one ends it. In "a {0 b
    // {1}" the '{' before 0 is reported, the outermost one left open.
    for (std::int32_t i = 0; i < utf16_.length(); ++i) {
      const char16_t c = utf16_.charAt(i);
      if (c == u'\'') {
        const char16_t next = i + 1 < utf16_.length() ? utf16_.charAt(i + 1) : 0;
        if (next == u'\'') {
          ++i;
        } else if (quoted || next == u'{' || next == u'}' || next == u'#' || next == u'|') {
          quoted = !quoted;
        }
      } else if (!quoted && c == u'{') {
        open.push_back(i);
      } else if (!quoted && c == u'}' && !open.empty()) {
        open.pop_back();
      }
    }
    if (open.empty()) return std::nullopt;
    return static_cast<std::size_t>(open.front());
  }

  // Only the first failure is kept. failed_ then stops the message and case loops, so the build
  // unwinds without adding more.
  void fail(std::size_t utf16At, std::string message) {
    if (failed_) return;
    failed_ = true;
    error_ = {HostIcuFinding::Level::error, toByte_[static_cast<std::size_t>(utf16At)],
              std::move(message)};
  }

  // Uses accumulate per argument, so one both shown as text and chosen on gets both flags; the
  // comparison of translations relies on asNumber.
  void use(std::uint32_t argument, bool asNumber) {
    if (argument == kNamedArgument) return;
    HostIcuText::ArgumentUse& use = uses_[argument];
    (asNumber ? use.asNumber : use.asText) = true;
  }

  // Adds the pattern's characters [from, to) (UTF-16 indexes) as literal
  // text. Only a quote can put a '{' there, so one followed by what reads
  // as a placeholder is a placeholder the quote made literal.
  void literal(std::vector<HostIcuText::Piece>& pieces, std::int32_t from, std::int32_t to) {
    // In the warning scan, a literal '{' followed by optional spaces, a run of letters, digits or
    // underscores, optional spaces, and then '}' or ',' reads as a quoted placeholder. The warning
    // spans from the '{' through that '}' or ','. For example, the pattern "'{name}'" warns on
    // "{name}".
    if (to <= from) return;
    if (warnings_ != nullptr) {
      for (std::int32_t k = from; k < to; ++k) {
        if (utf16_.charAt(k) != u'{') continue;
        std::int32_t j = k + 1;
        while (j < to && utf16_.charAt(j) == u' ') ++j;
        const std::int32_t name = j;
        while (j < to && (u_isalnum(utf16_.charAt(j)) || utf16_.charAt(j) == u'_')) ++j;
        while (j < to && utf16_.charAt(j) == u' ') ++j;
        if (j > name && j < to && (utf16_.charAt(j) == u'}' || utf16_.charAt(j) == u',')) {
          const std::size_t begin = toByte_[static_cast<std::size_t>(k)];
          const std::size_t end = toByte_[static_cast<std::size_t>(j) + 1];
          warnings_->push_back({HostIcuFinding::Level::warning, begin,
                                "a quote makes " +
                                    hostJsonQuoted(pattern_.substr(begin, end - begin)) +
                                    " literal text, not a placeholder; an apostrophe before "
                                    "'{' starts quoted text (write '' for an apostrophe)"});
        }
      }
    }
    appendLiteral(pieces, pattern_.substr(toByte_[static_cast<std::size_t>(from)],
                                          toByte_[static_cast<std::size_t>(to)] -
                                              toByte_[static_cast<std::size_t>(from)]));
  }

  // A run that continues the previous literal piece in literals_ extends it. For example, "it''s",
  // split by the skipped apostrophe, ends as one piece.
  void appendLiteral(std::vector<HostIcuText::Piece>& pieces, std::string_view bytes) {
    if (bytes.empty()) return;
    const auto offset = static_cast<std::uint32_t>(text_.literals_.size());
    text_.literals_.append(bytes);
    if (!pieces.empty() && pieces.back().kind == HostIcuText::Piece::Kind::literal &&
        pieces.back().a + pieces.back().b == offset) {
      pieces.back().b += static_cast<std::uint32_t>(bytes.size());
      return;
    }
    pieces.push_back({HostIcuText::Piece::Kind::literal, offset,
                      static_cast<std::uint32_t>(bytes.size())});
  }

  // The message whose MSG_START is part `start`, added to the text; its
  // index, or std::nullopt once building has failed.
  std::optional<std::uint32_t> message(std::int32_t start, std::size_t depth,
                                       std::int32_t poundChoice) {
    // The depth limit bounds recursion through nested choices before any part of the deeper
    // message is read.
    if (depth > kHostIcuMaxDepth) {
      fail(parsed_.getPart(start).getIndex(),
           "messages nest more than " + std::to_string(kHostIcuMaxDepth) + " deep");
      return std::nullopt;
    }
    std::vector<HostIcuText::Piece> pieces;
    // previous starts at the end of MSG_START, so a case's text begins after its opening '{'.
    std::int32_t previous = parsed_.getPart(start).getLimit();
    for (std::int32_t i = start + 1; !failed_; ++i) {
      const Part& part = parsed_.getPart(i);
      const UMessagePatternPartType type = part.getType();
      // The text between the previous part's end and this part's start is literal; at MSG_LIMIT
      // this is the message's last run.
      literal(pieces, previous, part.getIndex());
      previous = part.getLimit();
      if (type == UMSGPAT_PART_TYPE_MSG_LIMIT) break;
      // SKIP_SYNTAX (a quote) and INSERT_CHAR (an apostrophe ICU would add
      // to re-quote the pattern) show nothing.
      if (type == UMSGPAT_PART_TYPE_REPLACE_NUMBER) {
        // Records the enclosing numeric choice passed down (or -1 cast to unsigned). The renderer
        // shows `#` from the Pound value handed to the message, not from this index.
        pieces.push_back({HostIcuText::Piece::Kind::pound, static_cast<std::uint32_t>(poundChoice),
                          0});
      } else if (type == UMSGPAT_PART_TYPE_ARG_START) {
        // The whole argument, nested cases included, is handled by argument(). The walk resumes
        // after its ARG_LIMIT, so none of its syntax becomes literal text.
        const std::int32_t limit = parsed_.getLimitPartIndex(i);
        argument(i, limit, pieces, depth, poundChoice);
        previous = parsed_.getPart(limit).getLimit();
        i = limit;
      }
    }
    if (failed_) return std::nullopt;
    // The index is taken after the nested messages were appended, so in messages_ a case always
    // comes before the message that holds it.
    const auto index = static_cast<std::uint32_t>(text_.messages_.size());
    text_.messages_.push_back({static_cast<std::uint32_t>(text_.pieces_.size()),
                               static_cast<std::uint32_t>(pieces.size())});
    text_.pieces_.insert(text_.pieces_.end(), pieces.begin(), pieces.end());
    return index;
  }

  void argument(std::int32_t start, std::int32_t limit, std::vector<HostIcuText::Piece>& pieces,
                std::size_t depth, std::int32_t poundChoice) {
    const Part& open = parsed_.getPart(start);
    const Part& id = parsed_.getPart(start + 1);
    std::uint32_t index = kNamedArgument;
    if (id.getType() == UMSGPAT_PART_TYPE_ARG_NAME) {
      // Kept as "{name}" with its byte offset for the checks; fits refuses any text that has one.
      text_.named_.push_back("{" + utf8Of(parsed_.getSubstring(id)) + "}");
      namedAt_.push_back(toByte_[static_cast<std::size_t>(open.getIndex())]);
    } else {
      index = static_cast<std::uint32_t>(id.getValue());
      // highest_ is one past the largest numbered argument, the count the text needs: {0} and {2}
      // give 3.
      text_.highest_ = std::max<std::size_t>(text_.highest_, std::size_t{index} + 1);
    }
    switch (open.getArgType()) {
      case UMSGPAT_ARG_TYPE_NONE:
        use(index, false);
        pieces.push_back({HostIcuText::Piece::Kind::argument, index, 0});
        return;
      case UMSGPAT_ARG_TYPE_SIMPLE:
        format(start, limit, index, pieces);
        return;
      case UMSGPAT_ARG_TYPE_PLURAL:
      case UMSGPAT_ARG_TYPE_SELECTORDINAL:
      case UMSGPAT_ARG_TYPE_SELECT:
        choice(start, limit, index, pieces, depth, poundChoice);
        return;
      default:
        // ICU's choice argument type, or any other type not handled above, fails the build.
        fail(open.getIndex(), "choice arguments are not supported; use plural");
        return;
    }
  }

  void format(std::int32_t start, std::int32_t limit, std::uint32_t index,
              std::vector<HostIcuText::Piece>& pieces) {
    const Part& open = parsed_.getPart(start);
    // Parts of a simple argument: ARG_START, then the name or number, then ARG_TYPE at start + 2,
    // then an optional ARG_STYLE.
    const std::string type = utf8Of(parsed_.getSubstring(parsed_.getPart(start + 2)));
    std::string style;
    if (start + 3 < limit && parsed_.getPart(start + 3).getType() == UMSGPAT_PART_TYPE_ARG_STYLE) {
      style = trimmed(utf8Of(parsed_.getSubstring(parsed_.getPart(start + 3))));
    }
    HostIcuText::Format format;
    format.argument = index;
    if (type == "number") {
      format.type = HostIcuText::Format::Type::number;
      // A "::" style is the skeleton itself, "integer" and "percent" map to skeletons, and no
      // style leaves the empty skeleton, ICU's default. Any other style fails.
      if (style.starts_with("::")) {
        format.style = style.substr(2);
      } else if (style == "integer") {
        format.style = "precision-integer";
      } else if (style == "percent") {
        format.style = "percent";
      } else if (!style.empty()) {
        fail(open.getIndex(), "the number style " + hostJsonQuoted(style) +
                                  " is not supported; write a skeleton such as ::.00");
        return;
      }
      // The skeleton is tried once here, so an unreadable one fails the build instead of every
      // render; the formatter made here is discarded.
      UErrorCode status = U_ZERO_ERROR;
      UParseError skeletonError{};
      icu::number::NumberFormatter::forSkeleton(icu::UnicodeString::fromUTF8(format.style),
                                                skeletonError, status);
      if (U_FAILURE(status)) {
        fail(open.getIndex(), "the number skeleton " + hostJsonQuoted(format.style) +
                                  " is not one ICU reads");
        return;
      }
    } else if (type == "date" || type == "time") {
      format.type = type == "date" ? HostIcuText::Format::Type::date
                                   : HostIcuText::Format::Type::time;
      // A bare "::" fails, since the skeleton after it must not be empty.
      if (!(style.empty() || style == "short" || style == "medium" || style == "long" ||
            style == "full" || (style.starts_with("::") && style.size() > 2))) {
        fail(open.getIndex(), "the " + type + " style " + hostJsonQuoted(style) +
                                  " is not supported; use short, medium, long, full or "
                                  "::skeleton");
        return;
      }
      format.style = style;
    } else if (type == "spellout" || type == "ordinal" || type == "duration") {
      // These types take no style; anything written after them is dropped.
      format.type = type == "spellout"  ? HostIcuText::Format::Type::spellout
                    : type == "ordinal" ? HostIcuText::Format::Type::ordinal
                                        : HostIcuText::Format::Type::duration;
    } else {
      fail(open.getIndex(), "the argument type " + hostJsonQuoted(type) + " is not supported");
      return;
    }
    use(index, false);
    pieces.push_back({HostIcuText::Piece::Kind::format,
                      static_cast<std::uint32_t>(text_.formats_.size()), 0});
    text_.formats_.push_back(std::move(format));
  }

  void choice(std::int32_t start, std::int32_t limit, std::uint32_t index,
              std::vector<HostIcuText::Piece>& pieces, std::size_t depth,
              std::int32_t poundChoice) {
    const Part& open = parsed_.getPart(start);
    HostIcuText::Choice choice;
    choice.argument = index;
    choice.at = toByte_[static_cast<std::size_t>(open.getIndex())];
    switch (open.getArgType()) {
      case UMSGPAT_ARG_TYPE_PLURAL:
        choice.type = HostIcuText::Choice::Type::plural;
        break;
      case UMSGPAT_ARG_TYPE_SELECTORDINAL:
        choice.type = HostIcuText::Choice::Type::selectordinal;
        break;
      default:
        choice.type = HostIcuText::Choice::Type::select;
        break;
    }
    const bool numeric = choice.type != HostIcuText::Choice::Type::select;
    use(index, numeric);
    // Only numbered plural and selectordinal arguments land in strictNumbers_, which fits requires
    // to hold numbers; a select's argument counts as text.
    if (numeric && index != kNamedArgument) strictNumbers_.push_back(index);
    // Reserved now, so that the cases' `#` can name it; filled in below.
    const auto self = static_cast<std::uint32_t>(text_.choices_.size());
    text_.choices_.emplace_back();
    std::int32_t j = start + 2;
    if (numeric) {
      // With no "offset:" getPluralOffset gives 0. When one is present, its numeric part is
      // stepped past so j reaches the first selector.
      choice.offset = parsed_.getPluralOffset(j);
      if (Part::hasNumericValue(parsed_.getPartType(j))) ++j;
    }
    bool hasOther = false;
    std::size_t cases = 0;
    while (j < limit && !failed_) {
      const Part& selector = parsed_.getPart(j);
      const std::string name = utf8Of(parsed_.getSubstring(selector));
      ++j;
      std::optional<double> exact;
      // An "=n" selector is followed by a numeric part, and its value makes the case exact.
      if (Part::hasNumericValue(parsed_.getPartType(j))) {
        exact = parsed_.getNumericValue(parsed_.getPart(j));
        ++j;
      }
      if (++cases > kHostIcuMaxCases) {
        fail(selector.getIndex(), "more than " + std::to_string(kHostIcuMaxCases) +
                                      " cases in one plural, selectordinal or select");
        return;
      }
      const std::int32_t messageLimit = parsed_.getLimitPartIndex(j);
      const std::optional<std::uint32_t> message =
          this->message(j, depth + 1, numeric ? static_cast<std::int32_t>(self) : poundChoice);
      if (!message) return;
      // The walk continues after the case's MSG_LIMIT.
      j = messageLimit + 1;
      // The first case of a name counts, as ICU takes it.
      if (exact) {
        if (std::none_of(choice.exact.begin(), choice.exact.end(),
                         [&](const auto& e) { return e.first == *exact; })) {
          choice.exact.emplace_back(*exact, *message);
        }
      } else if (name == "other") {
        if (!hasOther) choice.other = *message;
        hasOther = true;
      } else if (!numeric) {
        if (std::none_of(choice.keywords.begin(), choice.keywords.end(),
                         [&](const auto& k) { return k.first == name; })) {
          choice.keywords.emplace_back(name, *message);
        }
      } else if (std::optional<HostPluralCategory> category = hostPluralCategoryNamed(name)) {
        std::int32_t& slot = choice.categories[static_cast<std::size_t>(*category)];
        if (slot < 0) slot = static_cast<std::int32_t>(*message);
      } else {
        // A numeric case whose name is no plural category is never chosen; it is kept only so the
        // check can warn about it.
        choice.unknownKeywords.push_back(name);
      }
    }
    // A choice without `other` fails: it is the fallback whenever no exact, keyword or category
    // case matches.
    if (!hasOther) {
      fail(open.getIndex(), describeIcuError(U_DEFAULT_KEYWORD_MISSING));
      return;
    }
    // Sorting is what makes the renderer's lower_bound lookups valid. Duplicates were dropped
    // above, so equal keys cannot occur.
    std::sort(choice.exact.begin(), choice.exact.end());
    std::sort(choice.keywords.begin(), choice.keywords.end());
    text_.choices_[self] = std::move(choice);
    pieces.push_back({HostIcuText::Piece::Kind::choice, self, 0});
  }

  void finish() {
    // uses_ is a map, so the text's uses end up sorted by argument index.
    text_.uses_.assign(uses_.begin(), uses_.end());
    // An argument chosen on in several places is listed once.
    std::sort(strictNumbers_.begin(), strictNumbers_.end());
    strictNumbers_.erase(std::unique(strictNumbers_.begin(), strictNumbers_.end()),
                         strictNumbers_.end());
    text_.numberArguments_ = std::move(strictNumbers_);
    text_.literals_.shrink_to_fit();
    text_.pieces_.shrink_to_fit();
    text_.messages_.shrink_to_fit();
  }

 public:
  std::vector<std::size_t> namedAt_;  // byte offsets of the named arguments

 private:
  friend class HostIcuText;
  HostIcuText& text_;
  std::string_view pattern_;
  std::vector<HostIcuFinding>* warnings_;
  icu::UnicodeString utf16_;
  std::vector<std::uint32_t> toByte_;
  UErrorCode status_ = U_ZERO_ERROR;  // of making parsed_, which cannot fail
  icu::MessagePattern parsed_;
  std::map<std::uint32_t, HostIcuText::ArgumentUse> uses_;
  std::vector<std::uint32_t> strictNumbers_;
  bool failed_ = false;
  HostIcuFinding error_;
};

// The root message 0 holds a single choice piece naming choice 0, a lenient plural on the count's
// argument. Each form is parsed as a pattern of its own by a nested builder over the same text_.
// Its literals, pieces, messages, choices and formats are appended to the shared tables, and its
// argument uses are merged in here.
bool IcuTextBuilder::buildPluralEntry(const HostPluralEntry& entry, HostIcuFinding& error) {
  // Message 0 is the root: one plural on the count's argument.
  text_.messages_.emplace_back();
  HostIcuText::Choice choice;
  choice.type = HostIcuText::Choice::Type::plural;
  choice.lenient = true;
  // countPosition is 1-based and the argument index 0-based: position 2 gives argument 1 and a
  // highest_ of at least 2.
  choice.argument = static_cast<std::uint32_t>(entry.countPosition() - 1);
  text_.highest_ = std::max(text_.highest_, entry.countPosition());
  // The count is marked as a number but not put in strictNumbers_. fits then does not demand a
  // number, and a count without one takes `other`.
  uses_[choice.argument].asNumber = true;
  // Choice 0 is reserved before any form is built, so the forms' own choices take indexes from 1.
  text_.choices_.emplace_back();
  // Each form is parsed as a pattern of its own and its messages added.
  auto add = [&](const std::string& form) -> std::optional<std::uint32_t> {
    IcuTextBuilder formBuilder(text_, form, warnings_);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    formBuilder.parsed_.parse(formBuilder.utf16_, &parseError, status);
    if (U_FAILURE(status)) {
      // A form's parse error is reported at offset 0, since the form is not part of one pattern.
      error = {HostIcuFinding::Level::error, 0,
               "a form is not a valid ICU MessageFormat pattern: " + describeIcuError(status)};
      return std::nullopt;
    }
    // Depth 1, as the forms sit inside the root plural. A `#` in a form shows the count, because
    // the root choice hands its own Pound to the chosen form.
    const std::optional<std::uint32_t> message = formBuilder.message(0, 1, -1);
    if (!message) {
      error = formBuilder.error_;
      return std::nullopt;
    }
    // Uses from every form are merged, so an argument shown in one form and chosen on in another
    // gets both flags.
    for (const auto& [argument, use] : formBuilder.uses_) {
      uses_[argument].asText |= use.asText;
      uses_[argument].asNumber |= use.asNumber;
    }
    strictNumbers_.insert(strictNumbers_.end(), formBuilder.strictNumbers_.begin(),
                          formBuilder.strictNumbers_.end());
    return message;
  };
  for (const auto& [value, form] : entry.exactForms()) {
    const std::optional<std::uint32_t> message = add(form.text);
    if (!message) return false;
    choice.exact.emplace_back(value, *message);
  }
  for (std::size_t c = 0; c < choice.categories.size(); ++c) {
    if (const std::string* form = entry.form(static_cast<HostPluralCategory>(c))) {
      const std::optional<std::uint32_t> message = add(*form);
      if (!message) return false;
      if (static_cast<HostPluralCategory>(c) == HostPluralCategory::other) {
        // The `other` form fills choice.other, not a category slot.
        choice.other = *message;
      } else {
        choice.categories[c] = static_cast<std::int32_t>(*message);
      }
    }
  }
  // stable_sort keeps the earlier of two forms with equal values first, and lower_bound finds the
  // first, so the earlier form wins.
  std::stable_sort(choice.exact.begin(), choice.exact.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  text_.choices_[0] = std::move(choice);
  const auto root = static_cast<std::uint32_t>(text_.pieces_.size());
  text_.pieces_.push_back({HostIcuText::Piece::Kind::choice, 0, 0});
  // The root's only piece sits at the end of pieces_, after every form's pieces.
  text_.messages_[0] = {root, 1};
  finish();
  return true;
}

// ---------------------------------------------------------------------------
// Formatters kept between renders.

struct HostIcuFormatters::Kept {
  // Each cache holds at most 16 formatters, keyed by locale name and what they format.
  static constexpr std::size_t kKept = 16;
  HostNumberFormatter plain;
  struct Number {
    std::string locale;
    std::string skeleton;
    icu::number::LocalizedNumberFormatter formatter;
  };
  std::vector<Number> numbers;
  struct RuleBased {
    std::string locale;
    HostIcuText::Format::Type type;
    std::unique_ptr<icu::RuleBasedNumberFormat> formatter;  // null when ICU has none
  };
  std::vector<RuleBased> ruleBased;
  struct Date {
    std::string locale;
    HostIcuText::Format::Type type;
    std::string style;
    std::unique_ptr<icu::DateFormat> formatter;  // null when ICU gives none
  };
  std::vector<Date> dates;

  template <typename T>
  static void makeRoom(std::vector<T>& kept) {
    // The front is dropped: first in, first out. A cache hit does not move an entry.
    if (kept.size() >= kKept) kept.erase(kept.begin());
  }

  const icu::number::LocalizedNumberFormatter& number(const icu::Locale& locale,
                                                      const std::string& skeleton) {
    for (const Number& n : numbers) {
      if (n.skeleton == skeleton && n.locale == locale.getName()) return n.formatter;
    }
    makeRoom(numbers);
    UErrorCode status = U_ZERO_ERROR;
    UParseError error{};
    // The skeleton passed forSkeleton when the pattern was built, and the formatter is then bound
    // to the locale.
    numbers.push_back({locale.getName(), skeleton,
                       icu::number::NumberFormatter::forSkeleton(
                           icu::UnicodeString::fromUTF8(skeleton), error, status)
                           .locale(locale)});
    return numbers.back().formatter;
  }

  icu::RuleBasedNumberFormat* rules(const icu::Locale& locale, HostIcuText::Format::Type type) {
    for (const RuleBased& r : ruleBased) {
      if (r.type == type && r.locale == locale.getName()) return r.formatter.get();
    }
    makeRoom(ruleBased);
    const icu::URBNFRuleSetTag tag = type == HostIcuText::Format::Type::spellout  ? icu::URBNF_SPELLOUT
                                : type == HostIcuText::Format::Type::ordinal ? icu::URBNF_ORDINAL
                                                                             : icu::URBNF_DURATION;
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::RuleBasedNumberFormat>(tag, locale, status);
    // ICU falls back to another language's rules when it has none for this
    // one; those would spell the number out in the wrong language.
    if (U_FAILURE(status) ||
        std::string_view(formatter->getLocale(ULOC_ACTUAL_LOCALE, status).getLanguage()) !=
            locale.getLanguage()) {
      formatter.reset();
    }
    // A null formatter is cached too, so a language without rules is not asked of ICU again until
    // it drops out.
    ruleBased.push_back({locale.getName(), type, std::move(formatter)});
    return ruleBased.back().formatter.get();
  }

  icu::DateFormat* date(const icu::Locale& locale, HostIcuText::Format::Type type,
                        const std::string& style) {
    for (const Date& d : dates) {
      if (d.type == type && d.style == style && d.locale == locale.getName()) {
        return d.formatter.get();
      }
    }
    makeRoom(dates);
    std::unique_ptr<icu::DateFormat> formatter;
    // A "::" style builds from the skeleton. A named style maps to an ICU style, and an empty one
    // to kDefault.
    if (style.starts_with("::")) {
      UErrorCode status = U_ZERO_ERROR;
      formatter.reset(icu::DateFormat::createInstanceForSkeleton(
          icu::UnicodeString::fromUTF8(style.substr(2)), locale, status));
      if (U_FAILURE(status)) formatter.reset();
    } else {
      const icu::DateFormat::EStyle kind = style == "full"     ? icu::DateFormat::kFull
                                           : style == "long"   ? icu::DateFormat::kLong
                                           : style == "medium" ? icu::DateFormat::kMedium
                                           : style == "short"  ? icu::DateFormat::kShort
                                                               : icu::DateFormat::kDefault;
      formatter.reset(type == HostIcuText::Format::Type::date
                          ? icu::DateFormat::createDateInstance(kind, locale)
                          : icu::DateFormat::createTimeInstance(kind, locale));
    }
    // A null formatter is cached as well, and the caller then shows the argument as plain text.
    dates.push_back({locale.getName(), type, style, std::move(formatter)});
    return dates.back().formatter.get();
  }
};

HostIcuFormatters::HostIcuFormatters() : kept_(std::make_unique<Kept>()) {}
HostIcuFormatters::~HostIcuFormatters() = default;

// ---------------------------------------------------------------------------
// Rendering.

std::optional<std::int64_t> hostIcuInstantOf(const HostValue& value) {
  // Only a dictionary that hostDateArgumentInstant accepts gives an instant; a plain number or
  // text never does.
  const HostDictionary* object = value.asDictionary();
  return object ? hostDateArgumentInstant(*object) : std::nullopt;
}

std::optional<std::string> hostIcuNumberOf(const HostValue& value, HostRenderContext* typed) {
  // A JSON number gives its own JSON text, unless that text is "null". Anything else is read
  // through hostPluralNumberOf with the typed context.
  if (const HostNumber* number = value.asNumber()) {
    std::string text = number->jsonText();
    if (text == "null") return std::nullopt;
    return text;
  }
  if (const std::optional<std::string_view> decimal = hostPluralNumberOf(value, typed)) {
    return std::string(*decimal);
  }
  return std::nullopt;
}

class IcuTextRenderer {
 public:
  IcuTextRenderer(const HostIcuText& text, const std::optional<HostList>& arguments,
                  const HostIcuRenderContext& context, HostIcuFormatters::Kept& formatters)
      : text_(text),
        arguments_(arguments),
        context_(context),
        formatters_(formatters),
        isolateIn_(context.isolate ? std::optional<HostTextDirection>(text.base_)
                                   : std::nullopt),
        cap_(context.maxBytes + std::min(kHostCutLookaheadBytes,
                                         std::numeric_limits<std::size_t>::max() -
                                             context.maxBytes)) {}

  std::string render() {
    // Room for the literal text of every case and some for each argument,
    // so that the body is built in one block rather than grown step by
    // step; a body longer than that grows past it as before.
    const std::size_t count = arguments_ ? arguments_->size() : 0;
    // For example, 200 bytes of literals and 3 arguments reserve 272 bytes, or cap_ if that is
    // smaller.
    out_.reserve(std::min(cap_, text_.literals_.size() + count * kArgumentRoomBytes));
    // The root gets no Pound, so a `#` outside every numeric case shows nothing.
    message(0, nullptr);
    return std::move(out_);
  }

 private:
  // The room reserved for each argument: a name or a number, and the
  // isolation marks around it.
  static constexpr std::size_t kArgumentRoomBytes = 24;

  // What `#` shows inside a plural's case.
  struct Pound {
    const HostValue* value = nullptr;
    std::optional<double> number;  // displayed value, when known
    double offset = 0;
  };

  const HostValue* argument(std::uint32_t index) const {
    if (!arguments_ || index >= arguments_->size()) return nullptr;
    return &(*arguments_)[index];
  }

  const icu::Locale& userLocale() {
    // The locale is resolved on first use, so a text without formatted arguments never builds one.
    // Without a user it is English.
    if (!locale_) {
      locale_ = hostFormattingLocale(context_.user ? context_.user->icuLocale()
                                                   : icu::Locale::getEnglish());
    }
    return *locale_;
  }

  // Formatted values are isolated here; plain arguments are isolated inside
  // hostAppendArgumentText.
  void appendIsolated(std::string_view text) {
    if (isolateIn_) {
      hostAppendIsolated(text, *isolateIn_, out_);
    } else {
      out_.append(text);
    }
  }

  void appendUnicode(const icu::UnicodeString& text) { appendIsolated(utf8Of(text)); }

  void message(std::uint32_t index, const Pound* pound) {
    const HostIcuText::Message& m = text_.messages_[index];
    // The cap is checked before each piece, so one piece may carry the body past cap_. The nested
    // message() calls check it too, which stops a deep case early.
    for (std::uint32_t p = m.first; p < m.first + m.count && out_.size() <= cap_; ++p) {
      const HostIcuText::Piece& piece = text_.pieces_[p];
      switch (piece.kind) {
        case HostIcuText::Piece::Kind::literal:
          // Literals are the text itself, never isolated.
          out_.append(text_.literals_, piece.a, piece.b);
          break;
        case HostIcuText::Piece::Kind::argument:
          if (const HostValue* value = argument(piece.a)) {
            hostAppendArgumentText(*value, isolateIn_, out_, context_.typed);
          }
          break;
        case HostIcuText::Piece::Kind::pound:
          if (pound != nullptr) appendPound(*pound);
          break;
        case HostIcuText::Piece::Kind::choice:
          choice(text_.choices_[piece.a]);
          break;
        case HostIcuText::Piece::Kind::format:
          format(text_.formats_[piece.a]);
          break;
      }
    }
  }

  void appendPound(const Pound& pound) {
    if (pound.value == nullptr) return;
    // With no offset, or no numeric value, `#` shows the argument as a placeholder would;
    // otherwise it shows the difference.
    if (pound.offset == 0 || !pound.number) {
      hostAppendArgumentText(*pound.value, isolateIn_, out_, context_.typed);
      return;
    }
    // The number minus the offset, in the plain style the number step uses.
    const double shown = *pound.number - pound.offset;
    HostNumberFormatter& plain = formatters_.plain;
    // The shared plain formatter is set to this render's user each time, since it outlives any one
    // render.
    if (context_.user) plain.setFormatLocale(*context_.user);
    // Whole values below 9e15 in magnitude, which is below 2^53 so the cast is exact, format as
    // integers: 5 with offset 1 shows "4". Fractional and larger values format as floating.
    const std::optional<HostFormattedNumber> text =
        std::trunc(shown) == shown && std::fabs(shown) < 9e15
            ? plain.text(HostNumber::integer(static_cast<std::int64_t>(shown)))
            : plain.text(HostNumber::floating(shown));
    if (text) appendIsolated(text->text);
  }

  void choice(const HostIcuText::Choice& choice) {
    const HostValue* value = argument(choice.argument);
    std::uint32_t chosen = choice.other;
    std::string chosenName = "other";
    Pound pound{value, std::nullopt, choice.offset};
    if (choice.type == HostIcuText::Choice::Type::select) {
      std::string keyword;
      // The keyword is the argument's text, not isolated, with typed arguments rendered through
      // the context. For example, "female" picks a "female" case, and no match keeps `other`.
      if (value != nullptr) hostAppendArgumentText(*value, std::nullopt, keyword, context_.typed);
      const auto it = std::lower_bound(
          choice.keywords.begin(), choice.keywords.end(), keyword,
          [](const auto& entry, const std::string& name) { return entry.first < name; });
      if (it != choice.keywords.end() && it->first == keyword) {
        chosen = it->second;
        chosenName = keyword;
      }
    } else if (const std::optional<std::string_view> number =
                   value ? hostPluralNumberOf(*value, context_.typed) : std::nullopt) {
      pound.number = valueOf(*number);
      bool found = false;
      // Exact cases match the argument before the offset, so "=1" matches an argument of 1 even
      // with offset:1.
      if (pound.number && !choice.exact.empty()) {
        const auto it = std::lower_bound(
            choice.exact.begin(), choice.exact.end(), *pound.number,
            [](const auto& entry, double v) { return entry.first < v; });
        if (it != choice.exact.end() && it->first == *pound.number) {
          chosen = it->second;
          // The recorded name uses the argument's own decimal text, for example "=1.0" when the
          // argument reads 1.0.
          chosenName = "=" + std::string(*number);
          found = true;
        }
      }
      if (!found) {
        const HostPluralType type = choice.type == HostIcuText::Choice::Type::selectordinal
                                        ? HostPluralType::ordinal
                                        : HostPluralType::cardinal;
        HostPluralCategory category = HostPluralCategory::other;
        if (context_.rules != nullptr) {
          // Without an offset the argument's decimal text goes to the rules as written, keeping
          // visible fraction digits such as "1.0". With one, the difference goes as decimalText: 3
          // with offset 1 gives "2". Without rules every number is `other`.
          if (choice.offset == 0) {
            category = context_.rules->category(context_.language, *number, type);
          } else if (pound.number) {
            category = context_.rules->category(
                context_.language, decimalText(*pound.number - choice.offset), type);
          }
        }
        // A category the choice has no case for keeps `other`.
        const std::int32_t slot = choice.categories[static_cast<std::size_t>(category)];
        if (slot >= 0) {
          chosen = static_cast<std::uint32_t>(slot);
          chosenName = hostPluralCategoryName(category);
        }
      }
    }
    // Each choice rendered, nested ones included, records its argument, its construct and the case
    // taken, in render order. A named argument shows as "{?}".
    if (context_.taken != nullptr) {
      context_.taken->push_back(
          {choice.argument == kNamedArgument ? "{?}"
                                             : "{" + std::to_string(choice.argument) + "}",
           choice.type == HostIcuText::Choice::Type::plural          ? "plural"
           : choice.type == HostIcuText::Choice::Type::selectordinal ? "selectordinal"
                                                                     : "select",
           chosenName});
    }
    // A select's case gets no Pound of its own.
    message(chosen, choice.type == HostIcuText::Choice::Type::select ? nullptr : &pound);
  }

  void format(const HostIcuText::Format& format) {
    const HostValue* value = argument(format.argument);
    // A missing argument shows nothing. One that cannot be formatted falls back to its plain text.
    if (value == nullptr) return;
    if (formatted(format, *value)) return;
    hostAppendArgumentText(*value, isolateIn_, out_, context_.typed);
  }

  // Appends `value` formatted as `format` says; false when it has nothing to format.
  bool formatted(const HostIcuText::Format& format, const HostValue& value) {
    using Type = HostIcuText::Format::Type;
    if (format.type == Type::date || format.type == Type::time) {
      // Only a typed time carries an instant, and the user's zone comes with
      // the typed arguments' context.
      const std::optional<std::int64_t> instant =
          context_.typed ? hostIcuInstantOf(value) : std::nullopt;
      if (!instant) return false;
      icu::DateFormat* formatter = formatters_.date(userLocale(), format.type, format.style);
      if (formatter == nullptr) return false;
      // The offset comes from the system's zone files, as for a typed time's
      // own text; ICU only shows the wall time at it, never with its own
      // (older) rules for the zone.
      const std::int32_t offset = context_.typed->zone().offsetAtMillis(*instant);
      // Each call replaces the kept formatter's zone with a fixed one at this instant's offset, so
      // ICU shows the wall time at exactly that offset, whatever zone an earlier render set.
      formatter->adoptTimeZone(hostFixedOffsetZone(offset).release());
      icu::UnicodeString text;
      formatter->format(static_cast<UDate>(*instant), text);
      if (text.isBogus()) return false;
      appendUnicode(text);
      return true;
    }
    // The number reaches ICU as a decimal string, so a large integer is not rounded through a
    // double.
    const std::optional<std::string> decimal = hostIcuNumberOf(value, context_.typed);
    if (!decimal) return false;
    UErrorCode status = U_ZERO_ERROR;
    if (format.type == Type::number) {
      const icu::number::FormattedNumber number =
          formatters_.number(userLocale(), format.style)
              .formatDecimal(icu::StringPiece(decimal->data(),
                                              static_cast<std::int32_t>(decimal->size())),
                             status);
      const icu::UnicodeString text = number.toString(status);
      // A formatting failure falls back to the argument's plain text in format().
      if (U_FAILURE(status)) return false;
      appendUnicode(text);
      return true;
    }
    // Null for a locale whose language has no rules of its own, and the argument then shows as
    // plain text.
    icu::RuleBasedNumberFormat* rules = formatters_.rules(userLocale(), format.type);
    if (rules == nullptr) return false;
    icu::Formattable number(
        icu::StringPiece(decimal->data(), static_cast<std::int32_t>(decimal->size())), status);
    icu::UnicodeString text;
    icu::FieldPosition position;
    rules->format(number, text, position, status);
    if (U_FAILURE(status)) return false;
    appendUnicode(text);
    return true;
  }

  const HostIcuText& text_;
  const std::optional<HostList>& arguments_;
  const HostIcuRenderContext& context_;
  HostIcuFormatters::Kept& formatters_;
  std::optional<HostTextDirection> isolateIn_;
  std::optional<icu::Locale> locale_;
  std::size_t cap_;
  std::string out_;
};

// ---------------------------------------------------------------------------
// HostIcuText.

HostIcuText::HostIcuText() = default;
HostIcuText::~HostIcuText() = default;

std::shared_ptr<const HostIcuText> HostIcuText::parse(std::string_view pattern,
                                                      HostTextDirection scriptDirection,
                                                      HostIcuFinding* error) {
  auto text = std::make_shared<HostIcuText>();
  HostIcuFinding found;
  IcuTextBuilder builder(*text, pattern, nullptr);
  if (!builder.build(found)) {
    // On failure the caller gets null, and the error when it asked for one.
    if (error) *error = std::move(found);
    return nullptr;
  }
  // The base direction comes from the literal text alone, all cases concatenated in pattern order;
  // arguments play no part. Without a strong character, the script's direction is used.
  text->base_ = hostFirstStrongDirection(text->literals_).value_or(scriptDirection);
  return text;
}

std::shared_ptr<const HostIcuText> HostIcuText::fromPluralEntry(const HostPluralEntry& entry,
                                                                HostTextDirection scriptDirection,
                                                                HostIcuFinding* error) {
  auto text = std::make_shared<HostIcuText>();
  HostIcuFinding found;
  IcuTextBuilder builder(*text, std::string_view(), nullptr);
  if (!builder.buildPluralEntry(entry, found)) {
    if (error) *error = std::move(found);
    return nullptr;
  }
  text->base_ = hostFirstStrongDirection(text->literals_).value_or(scriptDirection);
  return text;
}

bool HostIcuText::fits(const std::optional<HostList>& arguments,
                       HostRenderContext* typed) const {
  // A named argument cannot be fed from a list, so such a text never fits.
  if (!named_.empty()) return false;
  const std::size_t count = arguments ? arguments->size() : 0;
  // For example, a highest_ of 3 with two arguments does not fit.
  if (highest_ > count) return false;
  for (std::uint32_t index : numberArguments_) {
    // Every index in numberArguments_ is below highest_, which is at most count here. A non-empty
    // list therefore means the arguments exist and the index is in range.
    if (!hostPluralNumberOf((*arguments)[index], typed)) return false;
  }
  return true;
}

std::string HostIcuText::render(const std::optional<HostList>& arguments,
                                const HostIcuRenderContext& context) const {
  // The caller's formatters persist across renders; otherwise a set is built for this render and
  // dropped after it.
  if (context.formatters != nullptr) {
    return IcuTextRenderer(*this, arguments, context, *context.formatters->kept_).render();
  }
  // Without a caller's formatters the render builds its own, for this
  // render alone.
  HostIcuFormatters own;
  return IcuTextRenderer(*this, arguments, context, *own.kept_).render();
}

std::size_t HostIcuText::memoryBytes() const {
  // An estimate from capacities: each table's element storage, plus the heap text of the strings
  // the choices, formats and named arguments hold.
  std::size_t bytes = sizeof(HostIcuText) + literals_.capacity() +
                      pieces_.capacity() * sizeof(Piece) + messages_.capacity() * sizeof(Message) +
                      choices_.capacity() * sizeof(Choice) + formats_.capacity() * sizeof(Format) +
                      uses_.capacity() * sizeof(uses_[0]) +
                      numberArguments_.capacity() * sizeof(std::uint32_t);
  for (const Choice& choice : choices_) {
    bytes += choice.exact.capacity() * sizeof(choice.exact[0]) +
             choice.keywords.capacity() * sizeof(choice.keywords[0]);
    for (const auto& [name, message] : choice.keywords) bytes += name.capacity();
    for (const std::string& name : choice.unknownKeywords) bytes += sizeof(name) + name.capacity();
  }
  for (const Format& format : formats_) bytes += format.style.capacity();
  for (const std::string& name : named_) bytes += sizeof(name) + name.capacity();
  return bytes;
}

// ---------------------------------------------------------------------------
// Checks.

std::vector<HostIcuFinding> hostCheckIcuText(std::string_view pattern, std::string_view language) {
  std::vector<HostIcuFinding> findings;
  HostIcuText text;
  HostIcuFinding error;
  // The pattern is built into a throwaway text, with the quote warnings collected into findings as
  // the literals are walked.
  IcuTextBuilder builder(text, pattern, &findings);
  if (!builder.build(error)) {
    findings.push_back(std::move(error));
  } else {
    for (std::size_t i = 0; i < text.named_.size(); ++i) {
      // Each named argument is reported at the byte offset of its '{'.
      findings.push_back({HostIcuFinding::Level::error, builder.namedAt_[i],
                          "the named argument " + text.named_[i] +
                              " cannot be fed from the payload's list of arguments; number "
                              "it: {0} is the first argument"});
    }
    for (const HostIcuText::Choice& choice : text.choices_) {
      if (choice.type == HostIcuText::Choice::Type::select) continue;
      const HostPluralType type = choice.type == HostIcuText::Choice::Type::plural
                                      ? HostPluralType::cardinal
                                      : HostPluralType::ordinal;
      const std::string construct =
          type == HostPluralType::cardinal ? "plural" : "selectordinal";
      const std::vector<HostPluralCategory> used = hostPluralCategoriesOf(language, type);
      // Every slot but the last is compared with the categories the language uses. A category used
      // without a case warns, and so does a case the language never uses.
      for (std::size_t c = 0; c + 1 < choice.categories.size(); ++c) {
        const auto category = static_cast<HostPluralCategory>(c);
        const bool uses = std::find(used.begin(), used.end(), category) != used.end();
        const bool has = choice.categories[c] >= 0;
        const std::string name = hostJsonQuoted(hostPluralCategoryName(category));
        if (uses && !has) {
          findings.push_back({HostIcuFinding::Level::warning, choice.at,
                              "the " + construct + " has no " + name + " case, which " +
                                  std::string(language) +
                                  " uses; such numbers get the \"other\" case"});
        } else if (has && !uses) {
          findings.push_back({HostIcuFinding::Level::warning, choice.at,
                              "the " + construct + " has a " + name + " case, which " +
                                  std::string(language) + " never uses"});
        }
      }
      for (const std::string& name : choice.unknownKeywords) {
        findings.push_back({HostIcuFinding::Level::warning, choice.at,
                            "the " + construct + " has a case " + hostJsonQuoted(name) +
                                ", which is no plural category"});
      }
    }
  }
  // Sorted by offset so the findings read in pattern order; findings at the same offset keep the
  // order they were found in.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const HostIcuFinding& a, const HostIcuFinding& b) {
                     return a.offset < b.offset;
                   });
  return findings;
}

// Compares the argument sets of a translation and of the development text. An argument only the
// translation takes is an error, and so is a case chosen on an argument the development text only
// shows. Arguments only the development text takes give one warning. Every finding has offset 0.
std::vector<HostIcuFinding> hostCompareIcuArguments(const HostIcuText& translation,
                                                    const HostIcuText& development) {
  std::vector<HostIcuFinding> findings;
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::map<std::uint32_t, HostIcuText::ArgumentUse> theirs(development.uses_.begin(),
                                                          development.uses_.end());
  std::map<std::uint32_t, HostIcuText::ArgumentUse> ours(translation.uses_.begin(),
                                                        translation.uses_.end());
  for (const auto& [index, use] : theirs) {
    if (!ours.contains(index)) missing.push_back("{" + std::to_string(index) + "}");
  }
  for (const auto& [index, use] : ours) {
    const auto it = theirs.find(index);
    const std::string name = "{" + std::to_string(index) + "}";
    if (it == theirs.end()) {
      extra.push_back(name);
    } else if (use.asNumber && !it->second.asNumber) {
      findings.push_back({HostIcuFinding::Level::error, 0,
                          "chooses a plural case on " + name +
                              ", which the development language shows as text"});
    }
  }
  auto list = [](const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Joins names as "{0}, {1} and {2}".
      if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
      out += names[i];
    }
    return out;
  };
  if (!extra.empty()) {
    // The extra-argument error goes first among the findings, and the missing-argument warning
    // goes last.
    findings.insert(findings.begin(),
                    {HostIcuFinding::Level::error, 0,
                     "takes " + list(extra) + ", which the development language's text does "
                                             "not take"});
  }
  if (!missing.empty()) {
    findings.push_back({HostIcuFinding::Level::warning, 0,
                        "takes fewer arguments than the development language's text (not " +
                            list(missing) + ")"});
  }
  return findings;
}
