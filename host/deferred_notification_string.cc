#include "host/deferred_notification_string.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <cstddef>
#include <mutex>
#include <utility>

#include "host/format_directives.h"
#include "host/resource_bundle.h"

namespace {

// `installed` says whether `observer` is set, so that the common case (no
// observer) takes neither the lock nor a copy of the observer.
struct ObserverState {
  std::mutex mutex;
  HostDeferredStringObserver observer;
  std::atomic<bool> installed{false};
};

ObserverState& observerState() {
  static auto* state = new ObserverState;  // never destroyed
  return *state;
}

void appendArgument(const std::optional<HostList>& arguments, std::size_t index,
                    std::optional<HostTextDirection> isolateIn, std::string& out) {
  if (!arguments || index >= arguments->size()) return;
  const HostValue& value = (*arguments)[index];
  if (isolateIn) {
    if (const std::string* text = value.asText()) {
      hostAppendIsolated(*text, *isolateIn, out);
      return;
    }
    // Other kinds render as ASCII, which only a right-to-left text can
    // need to isolate.
    if (*isolateIn == HostTextDirection::rightToLeft) {
      std::string rendered;
      appendArgument(arguments, index, std::nullopt, rendered);
      hostAppendIsolated(rendered, *isolateIn, out);
      return;
    }
  }
  switch (value.kind()) {
    case HostValue::Kind::text:
      out += *value.asText();
      break;
    case HostValue::Kind::boolean:
      out += *value.asBoolean() ? "true" : "false";
      break;
    case HostValue::Kind::number:
      out += value.asNumber()->jsonText();
      break;
    case HostValue::Kind::null:
    case HostValue::Kind::absentText:
    case HostValue::Kind::list:
    case HostValue::Kind::dictionary:
    case HostValue::Kind::other:
      break;
  }
}

// Appends one piece of a format: its text as written, or the argument it
// takes; a dropped directive adds nothing.
void appendPiece(HostFormatPiece::Kind kind, std::string_view text, std::size_t index,
                 const std::optional<HostList>& arguments,
                 std::optional<HostTextDirection> isolateIn, std::string& out) {
  switch (kind) {
    case HostFormatPiece::Kind::text:
    case HostFormatPiece::Kind::percent:
    case HostFormatPiece::Kind::lonePercent:
      out.append(text);
      break;
    case HostFormatPiece::Kind::argument:
      appendArgument(arguments, index, isolateIn, out);
      break;
    case HostFormatPiece::Kind::dropped:
      break;
  }
}

// Enough bytes past a cut to hold the next code point, which decides
// whether the cut falls between two characters.
constexpr std::size_t kLookaheadBytes = 4;

// How far an expansion may run before it stops: the limit and the look-ahead.
std::size_t expansionCap(std::size_t maxBytes) {
  return maxBytes + std::min(kLookaheadBytes, SIZE_MAX - maxBytes);
}

}  // namespace

bool hostCutAtCharacterBoundary(std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return false;
  // Not a continuation byte: a code point (or a stray byte) starts there.
  std::size_t codePoint = maxBytes;
  while (codePoint > 0 && (static_cast<unsigned char>(text[codePoint]) & 0xC0) == 0x80) {
    --codePoint;
  }
  std::size_t boundary = codePoint;
  // ICU counts positions in 32 bits; longer texts are cut between code
  // points. Only the text up to the look-ahead decides the boundary.
  if (codePoint > 0 && codePoint <= static_cast<std::size_t>(INT32_MAX) - kLookaheadBytes) {
    const std::size_t window = std::min(text.size(), maxBytes + kLookaheadBytes);
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(window), &status);
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
      characters->setText(utext, status);
      const auto at = static_cast<std::int32_t>(codePoint);
      if (U_SUCCESS(status)) {
        const std::int32_t found = characters->isBoundary(at) ? at : characters->preceding(at);
        if (found > 0 && static_cast<std::size_t>(found) <= codePoint) {
          boundary = static_cast<std::size_t>(found);
        }
      }
    }
    utext_close(utext);
  }
  text.resize(boundary);
  return true;
}

std::string hostExpandNotificationFormat(std::string_view format,
                                         const std::optional<HostList>& arguments,
                                         std::optional<HostTextDirection> isolateIn,
                                         std::size_t maxBytes) {
  const std::size_t cap = expansionCap(maxBytes);
  std::string out;
  out.reserve(std::min(format.size(), cap));
  HostFormatParser parser(format);
  HostFormatPiece piece;
  while (out.size() <= cap && parser.next(piece)) {
    appendPiece(piece.kind, piece.text, piece.index, arguments, isolateIn, out);
  }
  return out;
}

std::string hostExpandPreparedFormat(std::string_view format,
                                     std::span<const HostFormatStep> steps,
                                     const std::optional<HostList>& arguments,
                                     std::optional<HostTextDirection> isolateIn,
                                     std::size_t maxBytes) {
  const std::size_t cap = expansionCap(maxBytes);
  std::string out;
  out.reserve(std::min(format.size(), cap));
  for (const HostFormatStep& step : steps) {
    if (out.size() > cap) break;
    appendPiece(step.kind, format.substr(step.offset, step.length), step.index, arguments,
                isolateIn, out);
  }
  return out;
}

std::string deferredNotificationString(std::string_view key,
                                       const std::optional<HostList>& arguments) {
  ObserverState& state = observerState();
  if (state.installed.load(std::memory_order_acquire)) {
    HostDeferredStringObserver observer;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      observer = state.observer;
    }
    if (observer) observer(key, arguments);
  }

  const std::shared_ptr<HostResourceBundle> bundle = HostResourceBundle::extensionBundle();
  if (bundle) {
    if (std::optional<std::string> body = bundle->renderFormat(key, arguments)) {
      return std::move(*body);
    }
  }
  // No table holds the key: it is its own format, under the same limit.
  const std::size_t maxBytes = bundle ? bundle->limits().maxBodyBytes : kHostDefaultMaxBodyBytes;
  std::string body = hostExpandNotificationFormat(key, arguments, std::nullopt, maxBytes);
  (void)hostCutAtCharacterBoundary(body, maxBytes);
  return body;
}

HostDeferredStringObserver hostExchangeDeferredStringObserverForTesting(
    HostDeferredStringObserver observer) {
  ObserverState& state = observerState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.installed.store(observer != nullptr, std::memory_order_release);
  state.observer.swap(observer);
  return observer;
}
