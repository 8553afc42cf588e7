#include "host/base/recycled_blocks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(HostRecycledBlocksTest, AFreedBlockServesTheNextRequestOfItsSizeStepOnly) {
  if (!kHostRecyclesBlocks) GTEST_SKIP() << "blocks come from the allocator in this build";
  void* block = hostAllocateRecycledBlock(40);
  hostFreeRecycledBlock(block, 40);
  void* other = hostAllocateRecycledBlock(64);  // another step: not the spare
  EXPECT_NE(other, block);
  void* again = hostAllocateRecycledBlock(33);  // 33 to 48 bytes share the step
  EXPECT_EQ(again, block);
  hostFreeRecycledBlock(again, 33);
  hostFreeRecycledBlock(other, 64);
}

// Every byte asked for is usable, at each size step and beyond the largest,
// fresh and reused; the sanitizer builds check the bounds.
TEST(HostRecycledBlocksTest, EveryByteOfEverySizeIsUsable) {
  for (int round = 0; round < 2; ++round) {
    for (std::size_t bytes : {std::size_t{1}, std::size_t{16}, std::size_t{17},
                              kHostRecycledBlockMaxBytes, kHostRecycledBlockMaxBytes + 1,
                              std::size_t{4096}}) {
      SCOPED_TRACE(bytes);
      auto* block = static_cast<unsigned char*>(hostAllocateRecycledBlock(bytes));
      std::memset(block, 0xA5, bytes);
      EXPECT_EQ(block[bytes - 1], 0xA5);
      hostFreeRecycledBlock(block, bytes);
    }
  }
}

// Blocks cross threads: one made here is freed on a thread that then ends
// (its spares are freed with it), and objects made there are dropped here.
TEST(HostRecycledBlocksTest, BlocksFreedOnAnotherThreadOrAfterItEndsStayValid) {
  auto kept = std::allocate_shared<std::string>(HostRecyclingAllocator<std::string>(),
                                                "made here, dropped there, long enough");
  std::shared_ptr<std::string> fromThread;
  std::thread([&] {
    kept.reset();
    fromThread = std::allocate_shared<std::string>(HostRecyclingAllocator<std::string>(),
                                                   "made there, dropped here after it ended");
    for (int i = 0; i < 40; ++i) {  // more spares than a thread keeps
      hostFreeRecycledBlock(hostAllocateRecycledBlock(24), 24);
      auto drop = std::allocate_shared<int>(HostRecyclingAllocator<int>(), i);
    }
  }).join();
  EXPECT_EQ(*fromThread, "made there, dropped here after it ended");
  fromThread.reset();
  auto mine = std::allocate_shared<int>(HostRecyclingAllocator<int>(), 7);
  EXPECT_EQ(*mine, 7);
}

// A container whose blocks grow past the largest recycled size moves
// between the two kinds of block and keeps its elements.
TEST(HostRecycledBlocksTest, AllocatorServesSmallAndLargeBlocks) {
  std::vector<int, HostRecyclingAllocator<int>> values;
  for (int i = 0; i < 1000; ++i) values.push_back(i);
  std::vector<int> want(1000);
  std::iota(want.begin(), want.end(), 0);
  EXPECT_TRUE(std::equal(values.begin(), values.end(), want.begin(), want.end()));
}

}  // namespace
