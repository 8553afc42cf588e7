/*
 * Renders a body from a chain of candidate format texts, each entry's text picked by its plural
 * rules when it has them. Entry 0 is used unless its placeholders do not fit the argument count;
 * then the first later entry that fits is taken and its index is recorded in the result. When
 * isolation is asked for, the chosen text's first strong direction, or else its entry's script
 * direction, goes to the expansion.
 */
#include "host/format_chain.h"

#include "host/bidi_isolation.h"
#include "host/deferred_notification_string.h"
#include "host/format_directives.h"

namespace {

std::string_view textFor(const HostChainEntry& entry, const std::optional<HostList>& arguments,
                         HostPluralRules& rules) {
  return entry.plural ? std::string_view(entry.plural->choose(arguments, entry.language, rules))
                      : entry.text;
}

}  // namespace

HostChainResult hostRenderFromChain(std::span<const HostChainEntry> chain,
                                    const std::optional<HostList>& arguments, bool isolate,
                                    HostPluralRules& rules) {
  const std::size_t count = arguments ? arguments->size() : 0;
  HostChainResult result;
  std::string_view format = textFor(chain[0], arguments, rules);
  // The chain must hold at least one entry. When entry 0 fits, no other entry is tried; if no
  // entry fits, entry 0's text is expanded anyway.
  if (chain.size() > 1 && !hostScanFormat(format).fits(count)) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const std::string_view next = textFor(chain[i], arguments, rules);
      if (hostScanFormat(next).fits(count)) {
        format = next;
        result.used = i;
        break;
      }
    }
  }
  std::optional<HostTextDirection> direction;
  if (isolate) {
    direction = hostFirstStrongDirection(format).value_or(chain[result.used].scriptDirection);
  }
  result.body = hostExpandNotificationFormat(format, arguments, direction);
  return result;
}
