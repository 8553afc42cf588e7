// Pseudo-locales: test renderings of the development language's texts that
// show layout faults before any translation exists.
//
//   en-XA  accented: every ASCII letter of the text's own words becomes an
//          accented look-alike, and the body is bracketed and padded to
//          about 40% longer ("[Ñéŵ ɱéššåğé ƒŕöɱ Ana one two]"), so that
//          text built outside the tables, concatenation and truncation show;
//   ar-XB  right to left: each word of the text's own words is wrapped in
//          RIGHT-TO-LEFT MARK, RIGHT-TO-LEFT OVERRIDE ... POP DIRECTIONAL
//          FORMATTING, RIGHT-TO-LEFT MARK, so that the body reads right to
//          left, mirrored, and a layout that assumes left to right shows.
//
// Only the literal text of a format changes: placeholders (`%1$s`, `{0}`,
// `#`, plural and select syntax, ICU quoting) and the arguments that fill
// them stay exactly as they are. The catalog (host/strings/string_catalog.h)
// renders a pseudo-locale's bodies from the development language's table
// rewritten so; lookups see the tables as they are.
//
// Pure functions; safe from any thread.
#ifndef HOST_STRINGS_PSEUDO_LOCALE_H_
#define HOST_STRINGS_PSEUDO_LOCALE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/locale.h"

enum class HostPseudoLocale : std::uint8_t { accented, bidi };

// The pseudo-locale `locale` names: en-XA is accented, ar-XB right to left
// (the language and the region; other subtags do not matter); none for
// every other locale.
std::optional<HostPseudoLocale> hostPseudoLocaleOf(const HostLocale& locale);

// `text`, a format in the `%` syntax, with its literal text rewritten for
// `pseudo` and its directives as written.
std::string hostPseudoPrintfText(std::string_view text, HostPseudoLocale pseudo);

// `pattern`, an ICU MessageFormat pattern, with its literal text rewritten
// for `pseudo` and its syntax as written; a pattern ICU refuses comes back
// as it is.
std::string hostPseudoIcuText(std::string_view pattern, HostPseudoLocale pseudo);

// What a rendered body gains as a whole: for en-XA the brackets and the
// padding words (about 40% of the body's characters); nothing for ar-XB.
void hostPseudoFrameBody(std::string& body, HostPseudoLocale pseudo);

#endif  // HOST_STRINGS_PSEUDO_LOCALE_H_
