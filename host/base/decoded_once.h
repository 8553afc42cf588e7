// A value decoded the first time it is asked for, for a dictionary that
// keeps its members undecoded: the first thread to ask decodes it, others
// that ask meanwhile wait for it (a wait that the one thread serving
// requests never meets). A decode that throws leaves it undecoded, so the
// next ask tries again.
//
// The value exists only once decoded: it is made in its place by the
// decode, and a member never looked up costs nothing to destroy.
#ifndef HOST_BASE_DECODED_ONCE_H_
#define HOST_BASE_DECODED_ONCE_H_

#include <atomic>
#include <cstdint>
#include <new>
#include <thread>

#include "host/base/host_value.h"
#include "host/base/lone_thread.h"

class HostDecodedOnce {
 public:
  HostDecodedOnce() noexcept {}
  HostDecodedOnce(const HostDecodedOnce&) = delete;
  HostDecodedOnce& operator=(const HostDecodedOnce&) = delete;
  // Destroyed when no thread reads it any more, so a relaxed look suffices.
  ~HostDecodedOnce() {
    if (state_.load(std::memory_order_relaxed) == kDecoded) value_.~HostValue();
  }

  // The value, made by `decode()` (returning a HostValue) on the first call.
  template <class Decode>
  const HostValue& get(Decode&& decode) const {
    std::uint8_t state = state_.load(std::memory_order_acquire);
    while (state != kDecoded) {
      if (state == kUndecoded &&
          hostCompareExchange<std::uint8_t>(state_, state, kDecoding,
                                            std::memory_order_acquire)) {
        try {
          ::new (static_cast<void*>(&value_)) HostValue(decode());
        } catch (...) {
          hostStore<std::uint8_t>(state_, kUndecoded, std::memory_order_release);
          throw;
        }
        hostStore<std::uint8_t>(state_, kDecoded, std::memory_order_release);
        return value_;
      }
      std::this_thread::yield();
      state = state_.load(std::memory_order_acquire);
    }
    return value_;
  }

 private:
  static constexpr std::uint8_t kUndecoded = 0, kDecoding = 1, kDecoded = 2;
  mutable std::atomic<std::uint8_t> state_{kUndecoded};
  union {
    mutable HostValue value_;  // made by the decode, alive once kDecoded
  };
};

#endif  // HOST_BASE_DECODED_ONCE_H_
