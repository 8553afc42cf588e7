/*
 * Hands out unique, increasing versions from 1 for published values.
 */
#include "host/base/published_value.h"

std::uint64_t hostNextPublishedVersion() {
  constinit static std::atomic<std::uint64_t> next{1};
  // Relaxed order suffices: fetch_add alone makes each version unique.
  return next.fetch_add(1, std::memory_order_relaxed);
}
