// A process-wide value that is set rarely and read on every request: the
// user's locale and time zone, the extension's bundle. The host sets each
// before serving, a request line may switch the locale or the zone between
// requests, and tests set them as they need.
//
// A read takes no lock: each thread keeps its own copy of the value and the
// version it copied, and a read compares that version with the current one
// (one atomic load). Only the first read on a thread after a set copies
// again, under the lock. Safe from any thread: a set may run while other
// threads read, and each read returns the value before the set or the one
// after it.
//
// A thread's copy keeps the value it holds alive until that thread reads
// again after a set, or ends. The copies are kept per value type: a process
// has one HostPublished of each type (more work, but take turns in them).
#ifndef HOST_BASE_PUBLISHED_VALUE_H_
#define HOST_BASE_PUBLISHED_VALUE_H_

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <utility>

// A version no value has had before in this process (from 1 up), so that a
// thread's copy can never be taken for another value's.
[[nodiscard]] std::uint64_t hostNextPublishedVersion();

template <typename T>
class HostPublished {
 public:
  explicit HostPublished(T initial)
      : value_(std::move(initial)), version_(hostNextPublishedVersion()) {}

  HostPublished(const HostPublished&) = delete;
  HostPublished& operator=(const HostPublished&) = delete;

  // The current value.
  [[nodiscard]] T get() const {
    ThreadCopy& copy = threadCopy();
    if (copy.version == version_.load(std::memory_order_acquire)) return *copy.value;
    return refresh(copy);
  }

  // Calls `use` with the current value and returns what it returns, without
  // copying the value (but on the first read on this thread after a set, as
  // get() does). The reference lives until `use` returns; `use` must not set
  // this value.
  template <typename Use>
  decltype(auto) read(Use&& use) const {
    ThreadCopy& copy = threadCopy();
    if (copy.version == version_.load(std::memory_order_acquire)) {
      return std::forward<Use>(use)(std::as_const(*copy.value));
    }
    const T value = refresh(copy);
    return std::forward<Use>(use)(value);
  }

  // Replaces the value; reads on every thread see it from their next read.
  void set(T value) {
    std::lock_guard lock(mutex_);
    std::swap(value_, value);  // the old value is released after the lock
    version_.store(hostNextPublishedVersion(), std::memory_order_release);
  }

 private:
  // No value has this version: marks a copy whose thread is ending, so
  // that a read from a thread-exit hook after it reads the value itself.
  static constexpr std::uint64_t kEnded = std::numeric_limits<std::uint64_t>::max();

  struct ThreadCopy {
    ThreadCopy() = default;
    ThreadCopy(const ThreadCopy&) = delete;
    ThreadCopy& operator=(const ThreadCopy&) = delete;
    ~ThreadCopy() { version = kEnded; }
    std::uint64_t version = 0;  // 0: nothing copied yet
    std::optional<T> value;
  };

  static ThreadCopy& threadCopy() {
    thread_local ThreadCopy copy;
    return copy;
  }

  T refresh(ThreadCopy& copy) const {
    std::lock_guard lock(mutex_);
    if (copy.version == kEnded) return value_;
    copy.value = value_;
    copy.version = version_.load(std::memory_order_relaxed);
    return *copy.value;
  }

  mutable std::mutex mutex_;
  T value_;  // guarded by mutex_
  std::atomic<std::uint64_t> version_;
};

#endif  // HOST_BASE_PUBLISHED_VALUE_H_
