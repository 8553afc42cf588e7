// Keeping an argument's direction from reordering the text around it.
//
// A Latin name inside an Arabic sentence, or an Arabic name inside an
// English one, can be shown visually reordered together with its
// neighbours. Such an argument is wrapped in FIRST STRONG ISOLATE (U+2068)
// ... POP DIRECTIONAL ISOLATE (U+2069), which lays it out on its own. An
// argument that agrees with the text's direction, or holds no strong
// character (digits, punctuation, nothing), is left byte for byte as it is.
//
// The text's base direction is its first strong character outside
// placeholders, else the direction of its language's script. Character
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
// directives, or std::nullopt when it has none.
std::optional<HostTextDirection> hostFirstStrongDirection(std::string_view format);

// The direction of the script of `language` (a BCP-47 tag); left to right
// for a malformed tag.
HostTextDirection hostLanguageDirection(std::string_view language);

// Whether `argument` holds a strong character of the direction opposite to
// `base`. Invalid UTF-8 is passed over.
bool hostNeedsIsolation(std::string_view argument, HostTextDirection base);

// Appends `argument` to `out`, wrapped in U+2068 ... U+2069 when it needs
// isolation in a text of direction `base`, else unchanged.
void hostAppendIsolated(std::string_view argument, HostTextDirection base, std::string& out);

#endif  // HOST_STRINGS_BIDI_ISOLATION_H_
