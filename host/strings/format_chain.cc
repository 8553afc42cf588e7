/*
 * Chooses which entry of a key's language chain renders, and renders it, for both `%` texts and
 * ICU MessageFormat texts. For `%` texts each entry becomes a Candidate: a plural's chosen form, a
 * prepared text, or the raw text scanned on the spot. The first Candidate whose summary fits the
 * argument count wins, and it expands with its precomputed steps when it has them. ICU chains
 * choose by HostIcuText::fits and render with a context filled in from the entry. When nothing
 * fits, entry 0 is used.
 */
#include "host/strings/format_chain.h"

#include "host/strings/bidi_isolation.h"
#include "host/strings/character_boundary.h"
#include "host/strings/printf_text.h"

namespace {

// A text of the chain as it would render for these arguments.
struct Candidate {
  std::string_view text;
  HostFormatSummary summary;
  HostTextDirection base;
  // Points into the plural form or the prepared text, which must outlive the Candidate.
  const std::vector<HostFormatStep>* steps = nullptr;  // when worked out before
};

Candidate candidateFor(const HostChainEntry& entry, const std::optional<HostList>& arguments,
                       HostPluralRules& rules, HostRenderContext* context) {
  if (entry.plural) {
    const HostPluralForm& form = entry.plural->choose(arguments, entry.language, rules, context);
    // A form without a strong character of its own takes its entry's script direction as its base.
    return {form.text, form.summary, form.firstStrong.value_or(entry.scriptDirection),
            form.steps ? &*form.steps : nullptr};
  }
  if (entry.prepared) {
    return {entry.text, entry.prepared->summary, entry.prepared->base,
            entry.prepared->steps ? &*entry.prepared->steps : nullptr};
  }
  // With nothing prepared, the text is scanned and its direction found on every render, and it
  // expands without steps.
  return {entry.text, hostScanFormat(entry.text),
          hostFirstStrongDirection(entry.text).value_or(entry.scriptDirection)};
}

}  // namespace

HostPreparedText hostPrepareText(std::string_view text, HostTextDirection scriptDirection) {
  return HostPreparedText{hostScanFormat(text), hostFormatSteps(text),
                          hostFirstStrongDirection(text).value_or(scriptDirection)};
}

namespace {

HostChainResult renderIcuFromChain(std::span<const HostChainEntry> chain,
                                   const std::optional<HostList>& arguments, bool isolate,
                                   HostPluralRules& rules, std::size_t maxBytes,
                                   const HostIcuRenderContext* icu, HostRenderContext* typed) {
  HostChainResult result;
  // An entry whose pattern ICU refused (icu null) never fits.
  const auto fits = [&](const HostChainEntry& entry) {
    return entry.icu != nullptr && entry.icu->fits(arguments, typed);
  };
  // chain[0] is read without a size check, so the chain must hold at least one entry.
  if (!fits(chain[0])) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      if (fits(chain[i])) {
        result.used = i;
        break;
      }
    }
  }
  const HostChainEntry& entry = chain[result.used];
  // Reached only for entry 0, when no entry fits: result.used stays 0 and the refused pattern
  // shows as written.
  if (entry.icu == nullptr) {
    result.body.assign(entry.text);
    return result;
  }
  // The caller's context is copied, so the language, isolation, rules, limit and typed context set
  // below never reach the caller's object.
  HostIcuRenderContext context = icu ? *icu : HostIcuRenderContext{};
  context.language = entry.language;
  context.isolate = isolate;
  context.rules = &rules;
  context.maxBytes = maxBytes;
  context.typed = typed;
  result.body = entry.icu->render(arguments, context);
  return result;
}

}  // namespace

HostChainResult hostRenderFromChain(std::span<const HostChainEntry> chain,
                                    const std::optional<HostList>& arguments, bool isolate,
                                    HostPluralRules& rules, std::size_t maxBytes,
                                    const HostIcuRenderContext* icu, HostRenderContext* context) {
  // Only the first entry's flag decides the path; every other entry renders by the same path,
  // whatever its own flag says.
  if (chain[0].icuSyntax) {
    return renderIcuFromChain(chain, arguments, isolate, rules, maxBytes, icu, context);
  }
  const std::size_t count = arguments ? arguments->size() : 0;
  HostChainResult result;
  Candidate chosen = candidateFor(chain[0], arguments, rules, context);
  // Fitting is judged by count alone: the number of arguments against the positions and
  // conversions the text takes.
  if (!chosen.summary.fits(count)) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const Candidate next = candidateFor(chain[i], arguments, rules, context);
      if (next.summary.fits(count)) {
        chosen = next;
        result.used = i;
        break;
      }
    }
  }
  // Without isolation no direction is passed down, so arguments are appended as they are.
  const std::optional<HostTextDirection> direction =
      isolate ? std::optional<HostTextDirection>(chosen.base) : std::nullopt;
  result.body = chosen.steps
                    ? hostExpandPreparedFormat(chosen.text, *chosen.steps, arguments, direction,
                                               maxBytes, context)
                    : hostExpandNotificationFormat(chosen.text, arguments, direction, maxBytes,
                                                   context);
  return result;
}
