// Atomic steps that take no locked instruction while the process runs one
// thread.
//
// A locked read-modify-write waits for every store before it to leave the
// core; the serve loop makes dozens of them per request, for reference
// counts and locks that no other thread can touch while it runs alone. While
// the C library reports a single thread, no other thread exists, and one can
// only start from this thread, after every step it made alone: a plain load
// and store is then the same step as the locked one. The standard library's
// shared pointers count their references the same way.
//
// Each function behaves as the std::atomic member it is named for, `order`
// included, once a second thread has started.
#ifndef HOST_BASE_LONE_THREAD_H_
#define HOST_BASE_LONE_THREAD_H_

#include <sys/single_threaded.h>

#include <atomic>

// True while the process has never started a second thread.
[[nodiscard]] inline bool hostRunsAlone() noexcept { return __libc_single_threaded != 0; }

namespace host_lone_thread {

// The plain form of a read-modify-write: `value` becomes `next(before)`;
// gives `before`.
template <class T, class Next>
T plainStep(std::atomic<T>& value, Next next) noexcept {
  const T before = value.load(std::memory_order_relaxed);
  value.store(next(before), std::memory_order_relaxed);
  return before;
}

}  // namespace host_lone_thread

template <class T>
T hostFetchAdd(std::atomic<T>& value, T step, std::memory_order order) noexcept {
  if (!hostRunsAlone()) return value.fetch_add(step, order);
  return host_lone_thread::plainStep(value, [step](T v) { return static_cast<T>(v + step); });
}

template <class T>
T hostFetchSub(std::atomic<T>& value, T step, std::memory_order order) noexcept {
  if (!hostRunsAlone()) return value.fetch_sub(step, order);
  return host_lone_thread::plainStep(value, [step](T v) { return static_cast<T>(v - step); });
}

template <class T>
T hostExchange(std::atomic<T>& value, T desired, std::memory_order order) noexcept {
  if (!hostRunsAlone()) return value.exchange(desired, order);
  return host_lone_thread::plainStep(value, [desired](T) { return desired; });
}

// A strong compare-exchange: on failure `expected` becomes the value seen.
template <class T>
bool hostCompareExchange(std::atomic<T>& value, T& expected, T desired,
                         std::memory_order order) noexcept {
  if (hostRunsAlone()) {
    const T seen = value.load(std::memory_order_relaxed);
    if (seen != expected) {
      expected = seen;
      return false;
    }
    value.store(desired, std::memory_order_relaxed);
    return true;
  }
  return value.compare_exchange_strong(expected, desired, order);
}

// A store made with `order` once threads run; a plain one before.
template <class T>
void hostStore(std::atomic<T>& value, T desired, std::memory_order order) noexcept {
  if (hostRunsAlone()) {
    value.store(desired, std::memory_order_relaxed);
  } else {
    value.store(desired, order);
  }
}

#endif  // HOST_BASE_LONE_THREAD_H_
