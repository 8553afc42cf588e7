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
  // The first n bytes of 00 01 02 ... under the counting key, for every n
  // from none to two whole words and one byte: each length of tail, from a
  // text shorter than a word and from one longer, is loaded right.
  const std::string_view counted(
      "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 17);
  const std::uint64_t kCountedWant[] = {
      0xabac0158050fc4dcULL, 0xc9f49bf37d57ca93ULL, 0x82cb9b024dc7d44dULL,
      0x8bf80ab8e7ddf7fbULL, 0xcf75576088d38328ULL, 0xdef9d52f49533b67ULL,
      0xc50d2b50c59f22a7ULL, 0xd3927d989bb11140ULL, 0x369095118d299a8eULL,
      0x25a48eb36c063de4ULL, 0x79de85ee92ff097fULL, 0x70c118c1f94dc352ULL,
      0x78a384b157b4d9a2ULL, 0x306f760c1229ffa7ULL, 0x605aa111c0f95d34ULL,
      0xd320d86d2a519956ULL, 0xcc4fdd1a7d908b66ULL, 0x9cf2689063dbd80cULL,
  };
  for (std::size_t n = 0; n <= counted.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(hostSipHash13(counting, counted.substr(0, n)), kCountedWant[n]);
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
