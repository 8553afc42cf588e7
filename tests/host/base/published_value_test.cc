#include "host/base/published_value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each thread keeps a copy: a set on one thread must reach a thread that
// read before it, and two values of one type must not share a copy.
TEST(PublishedValueTest, EveryThreadReadsTheLatestSet) {
  HostPublished<std::string> first("one");
  HostPublished<std::string> second("two");
  EXPECT_EQ(first.get(), "one");
  EXPECT_EQ(second.get(), "two");
  EXPECT_EQ(first.get(), "one");

  std::latch readOnce(1);
  std::latch wasSet(1);
  std::string seenBefore;
  std::string seenAfter;
  std::thread reader([&] {
    seenBefore = first.get();
    readOnce.count_down();
    wasSet.wait();
    seenAfter = first.get();
  });
  readOnce.wait();
  first.set("uno");
  wasSet.count_down();
  reader.join();
  EXPECT_EQ(seenBefore, "one");
  EXPECT_EQ(seenAfter, "uno");
  EXPECT_EQ(first.get(), "uno");
  EXPECT_EQ(second.get(), "two");
}

// A value is released once every thread that held it has read again (or
// ended): a bundle set aside is not kept alive by the copies.
TEST(PublishedValueTest, ASetValueIsReleasedOnceReadersMoveOn) {
  HostPublished<std::shared_ptr<int>> published(std::make_shared<int>(1));
  std::weak_ptr<int> old = published.get();
  std::thread([&] { EXPECT_EQ(*published.get(), 1); }).join();
  published.set(std::make_shared<int>(2));
  EXPECT_FALSE(old.expired());  // this thread's copy still holds it
  EXPECT_EQ(*published.get(), 2);
  EXPECT_TRUE(old.expired());
}

// Sets while other threads read (the ThreadSanitizer build runs this): a
// reader sees only values that were set, never one older than it saw.
TEST(PublishedValueTest, ReadsDuringSetsSeeEachValueInOrder) {
  constexpr int kReaders = 3;
  constexpr int kSets = 2000;
  HostPublished<std::shared_ptr<const int>> published(std::make_shared<const int>(0));
  std::atomic<bool> done{false};
  std::vector<int> wrong(kReaders, 0);
  std::latch start(kReaders + 1);
  {
    std::vector<std::jthread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&, r] {
        int last = 0;
        start.arrive_and_wait();
        while (!done.load()) {
          const std::shared_ptr<const int> value = published.get();
          if (value == nullptr || *value < last || *value > kSets) ++wrong[r];
          if (value != nullptr) last = *value;
        }
      });
    }
    start.arrive_and_wait();
    for (int i = 1; i <= kSets; ++i) published.set(std::make_shared<const int>(i));
    done.store(true);
  }
  for (int r = 0; r < kReaders; ++r) EXPECT_EQ(wrong[r], 0) << "reader " << r;
  EXPECT_EQ(*published.get(), kSets);
}

}  // namespace
