// The ICU MessageFormat kind of text: what a bundle whose Info.json says
// "TextSyntax": "icu" writes in its tables. One file answers for it: how a
// pattern is parsed and prepared, how it renders for a request's arguments,
// and what a check finds in it.
//
// Syntax (ICU MessageFormat 1, parsed by ICU's own MessagePattern):
//   {0}                             argument 0, the payload's first
//   {0, plural, offset:1 =0 {…} one {# item} other {# items}}
//   {0, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}
//   {0, select, female {…} male {…} other {…}}
//   {0, number, ::skeleton}  {0, number, integer}  {0, number, percent}
//   {0, date, ::skeleton}  {0, time, short}  (date, time: short, medium,
//   long, full or ::skeleton)
//   {0, spellout}  {0, ordinal}  {0, duration}
// Cases nest: a case's message may hold any of the above.
// The apostrophe rule: a ' directly before {, }, #, | or another ' starts
// quoted text, so "'{0}'" shows {0} literally and "''" shows one '. Any
// other ' (as in French "d'ouvrir") is an ordinary character.
//
// Rendering. Plain arguments and `#` (with no offset) show exactly what a
// `%` text would show for them (host/strings/argument_text.h): a number the
// number step made into a text shows that text. plural and selectordinal
// choose on the number the argument displays (hostPluralNumberOf): an exact
// case "=N" equal to it wins, then the category of the number minus the
// offset under the table language's rules, then `other`; with an offset,
// `#` shows the number minus the offset in the plain style of the user's
// locale. select chooses the case named by the argument's text, else
// `other`. {0, number, ::skeleton} formats the argument's number anew in the
// user's locale; date and time format a typed time argument's instant
// (hostIcuInstantOf) in the style or skeleton the pattern gives, in the
// user's locale and at the offset the user's zone has then; spellout, ordinal and duration
// use ICU's rule-based formats when ICU has them for the user's language.
// Where a formatted argument has no value to format, it shows its plain
// text. With a direction to isolate in, every argument's text of the
// opposite direction is isolated (host/strings/bidi_isolation.h) against the
// pattern's first strong direction outside arguments, else its script's.
// Cases are found by binary search or by category, not by a scan.
//
// Limits: messages nest at most kHostIcuMaxDepth deep and a plural, select
// or selectordinal has at most kHostIcuMaxCases cases; a pattern past
// either is refused. A prepared pattern keeps its literal text, about a
// dozen bytes per placeholder and per `#`, and a few dozen per case.
//
// Immutable once prepared; safe to read from several threads. Rendering
// uses a HostIcuFormatters, which is not thread-safe.
#ifndef HOST_STRINGS_ICU_TEXT_H_
#define HOST_STRINGS_ICU_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/host_value.h"
#include "host/base/locale.h"
#include "host/strings/bidi_isolation.h"
#include "host/strings/plural_entry.h"
#include "host/strings/plural_rules.h"
#include "host/strings/render_context.h"

inline constexpr std::size_t kHostIcuMaxDepth = 8;
inline constexpr std::size_t kHostIcuMaxCases = 64;

// One thing a check finds in a pattern: where (a byte offset into the
// pattern as written) and what.
struct HostIcuFinding {
  enum class Level : std::uint8_t { error, warning };
  Level level = Level::error;
  std::size_t offset = 0;
  std::string message;  // one sentence, without a final period
};

// The case a plural, selectordinal or select took while rendering, for a
// preview: the argument as written ("{1}"), the construct and the case's
// name as written ("=0", "few", "female", "other").
struct HostIcuTakenCase {
  std::string argument;
  std::string construct;  // "plural", "selectordinal", "select"
  std::string chosen;
};

// The formatters rendering needs beyond the plural rules, kept between
// renders: a few per locale and style. Not thread-safe.
class HostIcuFormatters {
 public:
  HostIcuFormatters();
  ~HostIcuFormatters();
  HostIcuFormatters(const HostIcuFormatters&) = delete;
  HostIcuFormatters& operator=(const HostIcuFormatters&) = delete;

  struct Kept;

 private:
  friend class HostIcuText;
  std::unique_ptr<Kept> kept_;
};

// What one render needs besides the arguments. Borrowed: everything must
// outlive the call.
struct HostIcuRenderContext {
  std::string_view language;  // the table's language: plural categories
  const HostLocale* user = nullptr;  // the user's locale: formatted numbers; "en" when null
  bool isolate = true;
  HostPluralRules* rules = nullptr;
  HostIcuFormatters* formatters = nullptr;
  std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
  std::vector<HostIcuTakenCase>* taken = nullptr;  // when given, the cases taken are added
  // Typed arguments render, and choose cases, through this context
  // (host/strings/render_context.h); without one they show as the empty text.
  HostRenderContext* typed = nullptr;
};

class HostIcuText {
 public:
  // Parses and prepares `pattern` for a table whose script runs in
  // `scriptDirection`. A pattern ICU refuses, or one past the limits, gives
  // nullptr and, when `error` is given, what is wrong and where.
  static std::shared_ptr<const HostIcuText> parse(std::string_view pattern,
                                                  HostTextDirection scriptDirection,
                                                  HostIcuFinding* error = nullptr);
  // A plural object of an ICU table: its forms are patterns, chosen as the
  // object chooses (an argument without a number takes `other`).
  static std::shared_ptr<const HostIcuText> fromPluralEntry(const HostPluralEntry& entry,
                                                            HostTextDirection scriptDirection,
                                                            HostIcuFinding* error = nullptr);

  // Whether the pattern can render from `arguments`: no named argument, no
  // argument index beyond the list, and a number (or numeral text) for
  // every plural and selectordinal.
  // Typed numbers count as numbers through `typed`.
  bool fits(const std::optional<HostList>& arguments, HostRenderContext* typed = nullptr) const;

  // The body for `arguments`; stops soon after passing context.maxBytes,
  // like the `%` expander, for the caller to cut.
  std::string render(const std::optional<HostList>& arguments,
                     const HostIcuRenderContext& context) const;

  // How an argument is used, for comparing translations.
  struct ArgumentUse {
    bool asText = false;    // shown, selected on or formatted
    bool asNumber = false;  // chosen on by plural or selectordinal
  };
  // By argument index, each index used once, in increasing order.
  const std::vector<std::pair<std::uint32_t, ArgumentUse>>& uses() const { return uses_; }
  // Named arguments as written ("{name}"), which a positional payload cannot feed.
  const std::vector<std::string>& namedArguments() const { return named_; }

  // About what this prepared pattern occupies, for memory bounds.
  std::size_t memoryBytes() const;

  struct Piece;
  struct Message;
  struct Choice;
  struct Format;

  HostIcuText();
  ~HostIcuText();

 private:
  friend class IcuTextBuilder;
  friend class IcuTextRenderer;
  friend std::vector<HostIcuFinding> hostCheckIcuText(std::string_view, std::string_view);
  friend std::vector<HostIcuFinding> hostCompareIcuArguments(const HostIcuText&,
                                                             const HostIcuText&);

  std::string literals_;
  std::vector<Piece> pieces_;
  std::vector<Message> messages_;  // messages_[0] is the pattern itself
  std::vector<Choice> choices_;
  std::vector<Format> formats_;
  std::vector<std::pair<std::uint32_t, ArgumentUse>> uses_;
  std::size_t highest_ = 0;  // the highest argument index used plus one
  std::vector<std::uint32_t> numberArguments_;  // chosen on strictly (not a plural object)
  std::vector<std::string> named_;
  HostTextDirection base_ = HostTextDirection::leftToRight;
};

// Everything a check finds in `pattern` of a table of `language`: a
// syntax error with its place, a pattern past the limits, a select without
// `other`, a named argument, a style the renderer does not know, a quote
// that makes a placeholder literal text (warning), plural categories the
// language uses and the pattern lacks or the pattern has and the language
// never uses (warnings). In document order of the pattern.
std::vector<HostIcuFinding> hostCheckIcuText(std::string_view pattern, std::string_view language);

// What a translation does with its arguments that the development
// language's pattern does not: an argument it does not take (warning), one
// it takes that the development pattern does not (error), a plural or
// selectordinal on an argument the development pattern only shows as text
// (error). Offsets are 0: these are about the whole text.
std::vector<HostIcuFinding> hostCompareIcuArguments(const HostIcuText& translation,
                                                    const HostIcuText& development);

// The instant, in milliseconds since 1970, that {0, date, ...} and
// {0, time, ...} format: a typed date, time or datetime argument's
// (host/strings/date_argument.h). Any other value, a bad typed time
// included, has none and shows its own text there.
std::optional<std::int64_t> hostIcuInstantOf(const HostValue& value);

// The decimal a {0, number, ...} or {0, spellout} formats: a bare number's
// JSON text, else the number an argument displays (hostPluralNumberOf).
// Typed numbers will give their own value here.
std::optional<std::string> hostIcuNumberOf(const HostValue& value,
                                           HostRenderContext* typed = nullptr);

#endif  // HOST_STRINGS_ICU_TEXT_H_
