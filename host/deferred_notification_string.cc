#include "host/deferred_notification_string.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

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

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isConversion(char c) { return isAsciiLetter(c) || c == '@'; }
bool isLengthModifier(char c) {
  return c == 'h' || c == 'l' || c == 'q' || c == 'L' || c == 'z' || c == 'j' || c == 't';
}

// The text being built, which takes no more than `cap` bytes: past it,
// appends are dropped and it is full.
class BoundedText {
 public:
  BoundedText(std::string& out, std::size_t cap) : out_(out), cap_(cap) {}

  bool full() const { return full_; }
  std::size_t size() const { return out_.size(); }

  BoundedText& operator+=(std::string_view text) {
    if (full_) return *this;
    if (text.size() > cap_ - out_.size()) {
      text = text.substr(0, cap_ - out_.size());
      full_ = true;
    }
    out_.append(text);
    return *this;
  }
  BoundedText& operator+=(char c) { return *this += std::string_view(&c, 1); }

 private:
  std::string& out_;
  std::size_t cap_;
  bool full_ = false;
};

// Enough bytes past a cut to hold the next code point, which decides
// whether the cut falls between two characters.
constexpr std::size_t kLookaheadBytes = 4;

// The last boundary between user-perceived characters (grapheme clusters)
// at or before `limit`, or between code points when the character there
// starts at 0. `text` holds up to kLookaheadBytes beyond `limit`.
std::size_t characterBoundary(std::string_view text, std::size_t limit) {
  // Not a continuation byte: a code point (or a stray byte) starts there.
  std::size_t codePoint = limit;
  while (codePoint > 0 && (static_cast<unsigned char>(text[codePoint]) & 0xC0) == 0x80) {
    --codePoint;
  }
  // ICU counts positions in 32 bits; longer texts are cut between code
  // points.
  if (codePoint == 0 || codePoint > static_cast<std::size_t>(INT32_MAX) - kLookaheadBytes) {
    return codePoint;
  }
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()),
                                &status);
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::int32_t boundary = 0;
  if (U_SUCCESS(status)) {
    characters->setText(utext, status);
    const auto at = static_cast<std::int32_t>(codePoint);
    if (U_SUCCESS(status)) boundary = characters->isBoundary(at) ? at : characters->preceding(at);
  }
  utext_close(utext);
  return boundary > 0 && static_cast<std::size_t>(boundary) <= codePoint
             ? static_cast<std::size_t>(boundary)
             : codePoint;
}

void appendArgument(const std::optional<HostList>& arguments, std::size_t index,
                    BoundedText& out) {
  if (!arguments || index >= arguments->size()) return;
  const HostValue& value = (*arguments)[index];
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

}  // namespace

std::string hostExpandNotificationFormat(std::string_view format,
                                         const std::optional<HostList>& arguments,
                                         std::size_t maxBytes, bool* cut) {
  const std::size_t count = arguments ? arguments->size() : 0;
  const std::size_t cap = maxBytes + std::min(kLookaheadBytes, SIZE_MAX - maxBytes);
  std::string text;
  text.reserve(std::min(format.size(), cap));
  BoundedText out(text, cap);
  std::size_t next = 0;  // the argument %s and %@ take
  std::size_t i = 0;
  while (i < format.size() && !out.full()) {
    const std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    out += format.substr(i, percent - i);
    std::size_t p = percent + 1;
    if (p < format.size() && format[p] == '%') {
      out += '%';
      i = p + 1;
      continue;
    }
    // An optional position "N$". Digits past the argument count only need to
    // stay out of range, so the value saturates instead of overflowing.
    bool positional = false;
    std::size_t position = 0;
    std::size_t q = p;
    while (q < format.size() && isDigit(format[q])) {
      if (position <= count) position = position * 10 + static_cast<std::size_t>(format[q] - '0');
      ++q;
    }
    if (q > p && q < format.size() && format[q] == '$') {
      positional = true;
      p = q + 1;
    }
    if (p >= format.size() || !isConversion(format[p])) {
      out += '%';  // not a directive: the rest is ordinary text
      i = percent + 1;
      continue;
    }
    // A directive. Length modifiers ("%ld", "%lld") belong to it when a
    // conversion follows them.
    std::size_t conversion = p;
    while (conversion < format.size() && isLengthModifier(format[conversion])) ++conversion;
    if (conversion == format.size() || !isConversion(format[conversion])) conversion = p;
    // Every directive takes its argument, so the ones after a dropped %d
    // still line up, but only a bare %s or %@ shows it.
    const std::size_t index = positional ? position - 1 : next++;
    const char letter = format[conversion];
    if (conversion == p && (letter == 's' || letter == '@') && (!positional || position > 0)) {
      appendArgument(arguments, index, out);
    }
    i = conversion + 1;
  }
  const bool wasCut = text.size() > maxBytes;
  if (wasCut) text.resize(characterBoundary(text, maxBytes));
  if (cut) *cut = wasCut;
  return text;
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
  std::optional<std::string_view> format;
  if (bundle) format = bundle->formatText(key);
  // `bundle` keeps the format text alive while it is expanded.
  bool cut = false;
  std::string text = hostExpandNotificationFormat(
      format ? *format : key, arguments,
      bundle ? bundle->limits().maxBodyBytes : kHostDefaultMaxBodyBytes, &cut);
  if (cut && bundle) bundle->reportCutBody(key);
  return text;
}

HostDeferredStringObserver hostExchangeDeferredStringObserverForTesting(
    HostDeferredStringObserver observer) {
  ObserverState& state = observerState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.installed.store(observer != nullptr, std::memory_order_release);
  state.observer.swap(observer);
  return observer;
}
