#include "runner/extension_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A slot with a payload that only the claiming delivery writes, as the
// serve loop's and the preview's slots have.
struct TextSlot final : RunnerAnswerSlot {
  std::string text;

  // Claims, writes `value` and completes; false when already claimed.
  bool deliver(const std::string& value) {
    if (!claim()) return false;
    text = value;
    complete();
    return true;
  }
};

TEST(RunnerAnswerSlotTest, OnlyTheFirstClaimDelivers) {
  TextSlot slot;
  EXPECT_FALSE(slot.isComplete());
  EXPECT_TRUE(slot.deliver("first"));
  EXPECT_TRUE(slot.isComplete());
  EXPECT_FALSE(slot.deliver("second"));
  EXPECT_FALSE(slot.claim());
  EXPECT_EQ(slot.text, "first");
  // Completed already: the waits return at once, with the answer there.
  EXPECT_TRUE(slot.waitUntil(Clock::now() - milliseconds(1)));
  slot.waitForCompletion();
}

// Deliveries from another thread; what a delivery wrote is whole when the
// wait returns (ThreadSanitizer runs this). The order of events is forced
// by handshakes, not by timing, apart from the delivery's own delays.
TEST(RunnerAnswerSlotTest, DeliveryFromAnotherThread) {
  enum class When { whileWaiting, claimedBeforeCompletedLate, afterTheWaitGaveUp };
  const struct {
    const char* name;
    When when;
    milliseconds limit;
    bool wantDelivered;
  } kCases[] = {
      {"while the runner waits", When::whileWaiting, milliseconds(10000), true},
      // Claimed in time but written after the deadline: the wait holds on
      // until the delivery is complete.
      {"claimed in time, completed late", When::claimedBeforeCompletedLate, milliseconds(20),
       true},
      {"after the wait gave up", When::afterTheWaitGaveUp, milliseconds(20), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TextSlot slot;
    std::atomic<bool> claimed{false};
    std::atomic<bool> waitOver{false};
    std::thread deliverer([&] {
      switch (c.when) {
        case When::whileWaiting:
          std::this_thread::sleep_for(milliseconds(20));
          break;
        case When::claimedBeforeCompletedLate:
          break;
        case When::afterTheWaitGaveUp:
          while (!waitOver) std::this_thread::yield();
          break;
      }
      if (!slot.claim()) return;
      claimed = true;
      claimed.notify_all();
      if (c.when == When::claimedBeforeCompletedLate) std::this_thread::sleep_for(milliseconds(100));
      slot.text = "from the thread";
      slot.complete();
    });
    if (c.when == When::claimedBeforeCompletedLate) claimed.wait(false);
    const bool delivered = slot.waitUntil(Clock::now() + c.limit);
    EXPECT_EQ(delivered, c.wantDelivered);
    if (delivered) {
      EXPECT_TRUE(slot.isComplete());
      EXPECT_EQ(slot.text, "from the thread");
    } else {
      // Time is up: the runner answers itself, and the late delivery is
      // turned away. The late one starts only now, so that it comes after
      // the runner's answer and not in a race with it.
      EXPECT_TRUE(slot.deliver("as it arrived"));
    }
    waitOver = true;
    deliverer.join();
    EXPECT_EQ(claimed.load(), c.wantDelivered);
    EXPECT_EQ(slot.text, c.wantDelivered ? "from the thread" : "as it arrived");
  }
}

// The runner's claim after the deadline can lose to a delivery that claimed
// a moment later than the wait gave up; it then waits for that delivery.
TEST(RunnerAnswerSlotTest, LosingClaimWaitsForTheWinner) {
  TextSlot slot;
  ASSERT_TRUE(slot.claim());
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(50));
    slot.text = "winner";
    slot.complete();
  });
  EXPECT_FALSE(slot.claim());
  slot.waitForCompletion();
  EXPECT_EQ(slot.text, "winner");
  writer.join();
}

}  // namespace
