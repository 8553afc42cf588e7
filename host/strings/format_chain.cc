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
  const std::vector<HostFormatStep>* steps = nullptr;  // when worked out before
};

Candidate candidateFor(const HostChainEntry& entry, const std::optional<HostList>& arguments,
                       HostPluralRules& rules) {
  if (entry.plural) {
    const HostPluralForm& form = entry.plural->choose(arguments, entry.language, rules);
    return {form.text, form.summary, form.firstStrong.value_or(entry.scriptDirection),
            form.steps ? &*form.steps : nullptr};
  }
  if (entry.prepared) {
    return {entry.text, entry.prepared->summary, entry.prepared->base,
            entry.prepared->steps ? &*entry.prepared->steps : nullptr};
  }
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
                                   const HostIcuRenderContext* icu) {
  HostChainResult result;
  const auto fits = [&](const HostChainEntry& entry) {
    return entry.icu != nullptr && entry.icu->fits(arguments);
  };
  if (!fits(chain[0])) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      if (fits(chain[i])) {
        result.used = i;
        break;
      }
    }
  }
  const HostChainEntry& entry = chain[result.used];
  if (entry.icu == nullptr) {
    result.body.assign(entry.text);
    return result;
  }
  HostIcuRenderContext context = icu ? *icu : HostIcuRenderContext{};
  context.language = entry.language;
  context.isolate = isolate;
  context.rules = &rules;
  context.maxBytes = maxBytes;
  result.body = entry.icu->render(arguments, context);
  return result;
}

}  // namespace

HostChainResult hostRenderFromChain(std::span<const HostChainEntry> chain,
                                    const std::optional<HostList>& arguments, bool isolate,
                                    HostPluralRules& rules, std::size_t maxBytes,
                                    const HostIcuRenderContext* icu) {
  if (chain[0].icuSyntax) return renderIcuFromChain(chain, arguments, isolate, rules, maxBytes, icu);
  const std::size_t count = arguments ? arguments->size() : 0;
  HostChainResult result;
  Candidate chosen = candidateFor(chain[0], arguments, rules);
  if (!chosen.summary.fits(count)) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const Candidate next = candidateFor(chain[i], arguments, rules);
      if (next.summary.fits(count)) {
        chosen = next;
        result.used = i;
        break;
      }
    }
  }
  const std::optional<HostTextDirection> direction =
      isolate ? std::optional<HostTextDirection>(chosen.base) : std::nullopt;
  result.body = chosen.steps
                    ? hostExpandPreparedFormat(chosen.text, *chosen.steps, arguments, direction,
                                               maxBytes)
                    : hostExpandNotificationFormat(chosen.text, arguments, direction, maxBytes);
  return result;
}
