// The locale that ICU's number formatters are built from. (Plural rules
// are built from a string table's tag, which the bundle fixes, not from
// the user's.)
//
// A language tag may carry variants, extensions and private-use subtags
// without end, and ICU keys its caches by the full locale name: building
// formatters from user tags as given lets a stream of distinct tags grow
// memory without bound, and a very long name makes ICU give no text. Only
// the language, script, region and numbering system (-u-nu-) matter to how
// a number or plural category comes out, so formatters are built from a
// locale reduced to those, and further to one ICU has data for: the first
// of language-script-region, language-script and language that ICU knows
// (as ICU's own data lookup falls back), else the root locale; a numbering
// system ICU does not know is dropped. The result is one of a fixed, finite
// set of locales.
//
// Safe to call from any thread.
#ifndef HOST_BASE_FORMATTING_LOCALE_H_
#define HOST_BASE_FORMATTING_LOCALE_H_

#include <unicode/locid.h>

// The reduced locale for `locale` (a parsed language tag): "de_DE" for
// de-DE-1996-x-foo, "ar_EG@numbers=latn" for ar-EG-u-ca-islamic-nu-latn,
// "zh_Hant_TW" for zh-Hant-TW, "pt" for pt-Latn-AQ, the root locale for
// und-DE or an unknown language.
[[nodiscard]] icu::Locale hostFormattingLocale(const icu::Locale& locale);

#endif  // HOST_BASE_FORMATTING_LOCALE_H_
