// The user's locale, as a well-formed BCP-47 language tag.
//
// HostLocale is a cheap, immutable value. The process has one current user
// locale, owned by the host: the runner sets it from --locale, the
// environment (LC_ALL, LC_MESSAGES, LANG; "de_DE.UTF-8" means de-DE; "C" and
// "POSIX" count as unset) or "en", and a request line may change it.
// Set and read it from the thread that serves requests.
#ifndef HOST_BASE_LOCALE_H_
#define HOST_BASE_LOCALE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <unicode/uversion.h>  // ICU's versioned namespace, which `icu` aliases

#include "host/base/published_value.h"

U_NAMESPACE_BEGIN
class Locale;
U_NAMESPACE_END

// The language a bundle is written in when its Info.json names none, and
// the locale that nothing else chose: the user's until something sets it,
// a new number formatter's, a run's without --locale or an environment.
inline constexpr std::string_view kHostDefaultLanguage = "en";

class HostLocale {
 public:
  // Parses a BCP-47 tag ("pt-BR", "ar-EG", "en"); std::nullopt when it is
  // not a well-formed language tag, or longer than kMaxTagBytes, or of more
  // than kMaxSubtags subtags (no real tag comes near either, and ICU's parse
  // of a huge one takes quadratic time). The stored tag is canonical
  // ("pt-br" becomes "pt-BR"). "und", "und-DE" and "root" (stored as "und")
  // name no particular language; their language() is "und". A tag of
  // private-use subtags only ("x-foo") is refused.
  [[nodiscard]] static std::optional<HostLocale> fromTag(std::string_view tag);
  static constexpr std::size_t kMaxTagBytes = 256;
  static constexpr std::size_t kMaxSubtags = 32;
  // From a POSIX locale name ("de_DE.UTF-8", "pt_BR@euro"); std::nullopt for
  // "C", "POSIX", empty or malformed names.
  [[nodiscard]] static std::optional<HostLocale> fromPosixName(std::string_view name);

  // The user's current locale ("en" until something sets it).
  static HostLocale userLocale();
  static void setUserLocale(HostLocale locale);
  // Calls `use` with the user's current locale and returns what it returns,
  // without copying the locale: for a read on every request. The reference
  // lives until `use` returns; `use` must not set the user's locale.
  template <typename Use>
  static decltype(auto) withUserLocale(Use&& use);

  const std::string& tag() const;       // "pt-BR"
  const std::string& language() const;  // "pt"
  const icu::Locale& icuLocale() const;
  // What number formatters are built from: the tag reduced to
  // language, script, region and numbering system, as ICU has data for
  // (see host/formatting_locale.h). Many tags share one.
  const icu::Locale& formattingLocale() const;

  friend bool operator==(const HostLocale& a, const HostLocale& b) { return a.tag() == b.tag(); }

 private:
  struct Data;
  explicit HostLocale(std::shared_ptr<const Data> data);
  // fromTag without the per-thread memory of recent tags.
  [[nodiscard]] static std::optional<HostLocale> parse(std::string_view tag);
  // Where the user's locale is kept.
  static HostPublished<HostLocale>& userLocaleState();
  std::shared_ptr<const Data> data_;
};

template <typename Use>
decltype(auto) HostLocale::withUserLocale(Use&& use) {
  return userLocaleState().read(std::forward<Use>(use));
}

#endif  // HOST_BASE_LOCALE_H_
