// Text equality under Unicode canonical equivalence (ICU normalization):
// "K" equals the Kelvin sign U+212A, and a precomposed "é" equals "e"
// followed by U+0301. Texts equal byte for byte are answered without
// normalizing. Invalid UTF-8 compares as if each bad sequence were U+FFFD.
// Thread-safe.
#ifndef HOST_BASE_CANONICAL_EQUIVALENCE_H_
#define HOST_BASE_CANONICAL_EQUIVALENCE_H_

#include <string_view>

[[nodiscard]] bool hostCanonicallyEquivalent(std::string_view a, std::string_view b);

#endif  // HOST_BASE_CANONICAL_EQUIVALENCE_H_
