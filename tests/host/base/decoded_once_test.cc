#include "host/base/decoded_once.h"

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Texts long enough to live on the heap, so that the leak and sanitizer
// checks see a value destroyed twice or never.
const std::string kLongText = "a text that does not fit a string's own bytes";

TEST(HostDecodedOnceTest, DecodesOnceAndKeepsTheValueWhereItIs) {
  HostDecodedOnce once;
  int decodes = 0;
  const HostValue& first = once.get([&] {
    ++decodes;
    return HostValue::text(kLongText);
  });
  const HostValue& again = once.get([&] {
    ++decodes;
    return HostValue::text("another");
  });
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(&first, &again);
  ASSERT_NE(again.asText(), nullptr);
  EXPECT_EQ(*again.asText(), kLongText);
}

// A decode that throws leaves nothing made: the next ask decodes anew, and
// an object left undecoded (or decoded after a failure) is destroyed
// soundly either way.
TEST(HostDecodedOnceTest, AThrowingDecodeLeavesItUndecoded) {
  const struct {
    const char* name;
    bool retry;
  } kCases[] = {{"left undecoded", false}, {"decoded on the next ask", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    HostDecodedOnce once;
    EXPECT_THROW(once.get([]() -> HostValue { throw std::bad_alloc(); }), std::bad_alloc);
    if (c.retry) {
      const HostValue& value = once.get([] { return HostValue::text(kLongText); });
      ASSERT_NE(value.asText(), nullptr);
      EXPECT_EQ(*value.asText(), kLongText);
    }
  }
}

TEST(HostDecodedOnceTest, ThreadsAskingTogetherShareOneDecode) {
  HostDecodedOnce once;
  std::atomic<int> decodes{0};
  std::vector<const HostValue*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      seen[i] = &once.get([&] {
        decodes.fetch_add(1);
        return HostValue::list(HostList({HostValue::text(kLongText)}));
      });
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(decodes.load(), 1);
  for (const HostValue* value : seen) EXPECT_EQ(value, seen[0]);
}

}  // namespace
