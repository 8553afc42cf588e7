// Keeping an argument's direction from reordering the text around it.
//
// A Latin name inside an Arabic sentence, or an Arabic name inside an
// English one, can be shown visually reordered together with its
// neighbours. Such an argument is wrapped in FIRST STRONG ISOLATE (U+2068)
// ... POP DIRECTIONAL ISOLATE (U+2069), which lays it out on its own. An
// argument is isolated when it holds
//   - a strong character of the direction opposite to the text's,
//   - an explicit directional formatting character (the embeddings,
//     overrides and isolates, and their closers PDF and PDI; not the marks
//     LRM, RLM and ALM), or
//   - in a left-to-right text, an Arabic-Indic digit (bidi class AN), which
//     reads right to left next to neutrals.
// Inside the isolate the argument's own formatting characters are balanced:
// a closer without an opener is dropped and whatever it leaves open is
// closed before our PDI, so that nothing of it reaches the text around it.
// A paragraph separator (bidi class B: U+2029, a newline) ends every
// isolate, so an argument holding one is isolated paragraph by paragraph,
// each paragraph only when it needs it by the rule above, and the
// separators stay outside. In a right-to-left text an isolated paragraph
// after a separator starts with RIGHT-TO-LEFT MARK, so that the paragraph it
// begins keeps the text's direction. Any other argument (digits,
// punctuation, text of the text's own direction, its line breaks included)
// is left byte for byte as it is.
//
// The text's base direction is its first strong character outside
// placeholders and outside isolates (as a renderer finds a paragraph's
// direction), else the direction of its language's script. Character
// directions come from ICU's bidi data. Pure functions; safe from any
// thread.
#ifndef HOST_STRINGS_BIDI_ISOLATION_H_
#define HOST_STRINGS_BIDI_ISOLATION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class HostTextDirection : std::uint8_t { leftToRight, rightToLeft };

// The direction of the first strong character of `format` outside its
// directives and outside isolates, or std::nullopt when it has none.
std::optional<HostTextDirection> hostFirstStrongDirection(std::string_view format);

// The direction of the script of `language` (a BCP-47 tag); left to right
// for a malformed tag.
HostTextDirection hostLanguageDirection(std::string_view language);

// Whether `argument` needs isolation in a text of direction `base` (see
// above), in any of its paragraphs. Invalid UTF-8 is passed over.
bool hostNeedsIsolation(std::string_view argument, HostTextDirection base);

// Appends `argument` to `out`, each of its paragraphs that needs isolation
// in a text of direction `base` wrapped in U+2068 ... U+2069 with its
// formatting characters balanced; when none needs it, unchanged. Invalid
// UTF-8 is copied as it is.
void hostAppendIsolated(std::string_view argument, HostTextDirection base, std::string& out);

#endif  // HOST_STRINGS_BIDI_ISOLATION_H_
