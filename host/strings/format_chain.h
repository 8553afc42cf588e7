// Choosing and rendering a key's text along the language chain.
//
// A key can have a text in several tables of the chain (the user's
// language, then the development language). The first text is used unless
// its placeholders do not fit the arguments given (a position beyond the
// list, or a conversion the renderer drops such as %d): then the next text
// along the chain whose placeholders fit is used, so that a translator's
// slip does not ship a body with a hole in it. When no text fits, the first
// renders as it is. A plural entry contributes the form it chooses for the
// arguments, under its own table's language.
//
// In a chain of ICU MessageFormat texts (host/strings/icu_text.h) a text
// fits when HostIcuText::fits says so; a pattern ICU refused never fits,
// and when it is the only text it shows as written.
//
// Pure apart from the plural rules' cache; use from one thread at a time.
#ifndef HOST_STRINGS_FORMAT_CHAIN_H_
#define HOST_STRINGS_FORMAT_CHAIN_H_

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/strings/bidi_isolation.h"
#include "host/strings/icu_text.h"
#include "host/strings/printf_text.h"
#include "host/base/host_value.h"
#include "host/strings/plural_entry.h"
#include "host/strings/plural_rules.h"
#include "host/strings/render_context.h"

// What rendering needs to know of a plain text, worked out once when its
// table loads rather than for every body.
struct HostPreparedText {
  HostFormatSummary summary;
  std::optional<std::vector<HostFormatStep>> steps;  // hostFormatSteps(text)
  HostTextDirection base = HostTextDirection::leftToRight;  // first strong, else the script's
};
HostPreparedText hostPrepareText(std::string_view text, HostTextDirection scriptDirection);

// A key's entry in one table of the chain. Borrowed views: they must
// outlive the call they are passed to.
struct HostChainEntry {
  std::string_view language;  // the table's language, a BCP-47 tag
  std::string_view text;      // the text, or the plural entry's `other`
  const HostPluralEntry* plural = nullptr;
  // The direction of the table language's script (hostLanguageDirection),
  // for texts without a strong character of their own.
  HostTextDirection scriptDirection = HostTextDirection::leftToRight;
  // hostPrepareText of `text` when it is known (a plain text), else nullptr.
  const HostPreparedText* prepared = nullptr;
  // An ICU MessageFormat text: its prepared pattern, or nullptr when ICU
  // refused it. The `%` fields above are then unused.
  bool icuSyntax = false;
  const HostIcuText* icu = nullptr;
};

struct HostChainResult {
  std::string body;
  std::size_t used = 0;  // the index of the entry whose text was rendered
};

// Renders the body for `arguments` from `chain` (at least one entry) as
// described above; with `isolate`, arguments of the direction opposite to
// the text's are isolated (host/strings/bidi_isolation.h). ICU texts render
// with `icu` (its language, isolation, rules and limit are set here from the
// entry and the other arguments); without it, with a context of none. Typed
// arguments render, and choose plural forms, through `context`
// (host/strings/render_context.h), in both kinds of text.
HostChainResult hostRenderFromChain(std::span<const HostChainEntry> chain,
                                    const std::optional<HostList>& arguments, bool isolate,
                                    HostPluralRules& rules,
                                    std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                                    const HostIcuRenderContext* icu = nullptr,
                                    HostRenderContext* context = nullptr);

#endif  // HOST_STRINGS_FORMAT_CHAIN_H_
