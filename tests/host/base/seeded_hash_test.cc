#include "host/base/seeded_hash.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/colliding_keys.h"

namespace {

TEST(HostSeededHashTest, SipHash13OfKnownInputs) {
  const HostHashKey zero;
  const HostHashKey counting{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  const std::string_view bytes15("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 15);
  const struct {
    HostHashKey key;
    std::string_view input;
    std::uint64_t want;
  } kCases[] = {
      {zero, "", 0xd1fba762150c532cULL},
      {zero, "siphash", 0x8264ceeccb16bcbeULL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(hostSipHash13(c.key, c.input), c.want);
  }
  // Every length of tail (0-7 bytes past a whole block) reaches the hash.
  std::set<std::uint64_t> seen;
  for (std::size_t n = 0; n <= bytes15.size(); ++n) {
    seen.insert(hostSipHash13(counting, bytes15.substr(0, n)));
  }
  EXPECT_EQ(seen.size(), bytes15.size() + 1);
}

TEST(HostSeededHashTest, KeysThatCollideUnkeyedSpreadUnderTheProcessKey) {
  const std::vector<std::string> keys = collidingKeys(1024);
  if constexpr (sizeof(std::size_t) == 8) {
#ifdef __GLIBCXX__
    // The flood works against the library's unkeyed hash...
    std::set<std::size_t> unkeyed;
    for (const std::string& key : keys) unkeyed.insert(std::hash<std::string>()(key));
    EXPECT_EQ(unkeyed.size(), 1u);
#endif
  }
  // ...and not against ours, which still gives equal bytes one value.
  std::set<std::uint64_t> keyed;
  for (const std::string& key : keys) keyed.insert(hostSeededHash(key));
  EXPECT_EQ(keyed.size(), keys.size());
  EXPECT_EQ(hostSeededHash(keys[7]), hostSeededHash(std::string(keys[7])));
  EXPECT_EQ(HostSeededTextHash()(keys[7]), static_cast<std::size_t>(hostSeededHash(keys[7])));
}

}  // namespace
