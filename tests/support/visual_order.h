// How ICU's bidi algorithm displays a text whose characters each belong to
// a part: the judge of the tests that no argument reorders a body.
#ifndef TESTS_SUPPORT_VISUAL_ORDER_H_
#define TESTS_SUPPORT_VISUAL_ORDER_H_

#include <unicode/unistr.h>

#include <vector>

// A text and, for each of its UTF-16 units, the part it belongs to: a
// negative owner for an argument (each its own), zero or more for the
// text around them.
struct OwnedText {
  icu::UnicodeString text;
  std::vector<int> owner;
};

// The owners of `r` in display order, paragraph by paragraph, as ICU lays
// it out with the paragraph's direction found from the text
// (UBIDI_DEFAULT_LTR); each paragraph's run of one argument counts once.
// An ICU failure fails the calling test.
std::vector<std::vector<int>> visualOrderByParagraph(const OwnedText& r);

#endif  // TESTS_SUPPORT_VISUAL_ORDER_H_
