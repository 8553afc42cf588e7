/*
 * Lays out the text with ICU bidi, then per paragraph maps each visual position back to its
 * logical unit and that unit's owner, merging adjacent units of one argument.
 */
#include "tests/support/visual_order.h"

#include <unicode/ubidi.h>

#include <memory>

#include <gtest/gtest.h>

std::vector<std::vector<int>> visualOrderByParagraph(const OwnedText& r) {
  UErrorCode status = U_ZERO_ERROR;
  // One UBiDi holds the whole text, the other is reused for each paragraph's line; both are closed
  // on return.
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> para(ubidi_open(), ubidi_close);
  std::unique_ptr<UBiDi, decltype(&ubidi_close)> line(ubidi_open(), ubidi_close);
  ubidi_setPara(para.get(), r.text.getBuffer(), r.text.length(), UBIDI_DEFAULT_LTR, nullptr,
                &status);
  std::vector<std::vector<int>> paragraphs;
  const int32_t count = ubidi_countParagraphs(para.get());
  // The loop stops at the first ICU failure, which the final expectation then reports by name.
  for (int32_t p = 0; p < count && U_SUCCESS(status); ++p) {
    int32_t start = 0, limit = 0;
    ubidi_getParagraphByIndex(para.get(), p, &start, &limit, nullptr, &status);
    ubidi_setLine(para.get(), start, limit, line.get(), &status);
    std::vector<int32_t> map(static_cast<std::size_t>(limit - start));
    ubidi_getVisualMap(line.get(), map.data(), &status);
    std::vector<int> order;
    for (int32_t logical : map) {
      // The visual map holds line-relative indices, so the paragraph start is added.
      const int owner = r.owner[static_cast<std::size_t>(start + logical)];
      // Visual owners 0, 0, -1, -1, 1 give 0, 0, -1, 1: only repeats of a negative owner merge.
      if (owner < 0 && !order.empty() && order.back() == owner) continue;
      order.push_back(owner);
    }
    paragraphs.push_back(order);
  }
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return paragraphs;
}
