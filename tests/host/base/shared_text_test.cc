#include "host/base/shared_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/base/lone_thread.h"

namespace {

// Copies share the bytes instead of copying them, and keep them after the
// original (or the block's filler) is gone; the sanitizer build sees any
// read of a freed block.
TEST(HostSharedTextTest, CopiesShareTheBytesAndKeepThemAlive) {
  std::optional<HostSharedText> original(std::string(40, 'x'));
  const HostSharedText copy = *original;
  EXPECT_EQ(copy.data(), original->data());
  original.reset();
  EXPECT_EQ(copy, std::string(40, 'x'));

  HostSharedText title;
  HostSharedText body;
  {
    HostSharedTextBlock block(9);
    title = block.add("Title");
    EXPECT_TRUE(block.add("").empty());
    body = block.add("Body");
  }
  EXPECT_EQ(body.data(), title.data() + 5);  // one block for both
  HostSharedText moved = std::move(title);
  EXPECT_EQ(moved, "Title");
  EXPECT_TRUE(title.empty());  // NOLINT: a moved-from text is empty
  moved = body;
  EXPECT_EQ(moved, body);
  EXPECT_EQ(body, "Body");
}

// A block's count takes plain steps while the process runs alone and
// atomic ones once a second thread runs: copies made before the thread
// starts and dropped on both threads after free the block once, after its
// last text (the sanitizer builds see an early or a missing free).
TEST(HostSharedTextTest, CountsHoldAcrossTheStartOfASecondThread) {
  const bool startedAlone = hostRunsAlone();  // each test runs in a process of its own
  std::optional<HostSharedText> text(std::string(40, 'x'));
  std::vector<HostSharedText> theirs(500, *text);
  std::vector<HostSharedText> ours(500, *text);
  std::thread other([copies = std::move(theirs)]() mutable {
    for (int round = 0; round < 100; ++round) {
      std::vector<HostSharedText> more(copies.begin(), copies.begin() + 50);
    }
    copies.clear();
  });
  EXPECT_FALSE(hostRunsAlone());
  for (int round = 0; round < 100; ++round) {
    std::vector<HostSharedText> more(ours.begin(), ours.begin() + 50);
  }
  text.reset();
  other.join();
  EXPECT_EQ(ours.back(), std::string(40, 'x'));
  ours.clear();
  if (!startedAlone) GTEST_SKIP() << "a thread ran before this test: no plain steps were taken";
}

// Fields compare and convert as the strings they stand for.
TEST(HostSharedTextTest, ComparesAndConvertsAsAString) {
  const HostSharedText text("abc");
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(std::string("abc"), text);
  EXPECT_NE(text, "abd");
  EXPECT_NE(text, HostSharedText("ab"));
  EXPECT_EQ(HostSharedText(), "");
  const std::string copy = text;
  EXPECT_EQ(copy, "abc");
  EXPECT_EQ(testing::PrintToString(text), "abc");
}

// Only a filler whose caller vouches for its texts marks them well-formed;
// a text made from any string is checked by whoever writes it.
TEST(HostSharedTextTest, OnlyVouchedTextsAreKnownWellFormed) {
  EXPECT_FALSE(HostSharedText("\xff").isKnownWellFormed());
  HostSharedTextBlock unchecked(1);
  EXPECT_FALSE(unchecked.add("a").isKnownWellFormed());
  HostSharedTextBlock parsed(1, /*wellFormed=*/true);
  EXPECT_TRUE(parsed.add("a").isKnownWellFormed());
}

}  // namespace
