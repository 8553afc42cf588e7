// Counts the heap allocations of a program it is preloaded into, for the
// allocations-per-request figure: at exit it appends one line,
// "allocations=<calls> allocated_bytes=<bytes asked for>", to the file named
// by ZVK_ALLOCATION_COUNT_FILE (nothing when that is unset). Every malloc,
// calloc, realloc and aligned allocation counts, operator new included
// (it allocates through malloc).
//
//   ZVK_ALLOCATION_COUNT_FILE=counts LD_PRELOAD=libzvk_allocation_counter.so PROGRAM ...
//
// The counters are relaxed atomics: the count is exact, the cost small.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

std::atomic<unsigned long long> calls{0};
std::atomic<unsigned long long> bytes{0};

void count(std::size_t size) {
  calls.fetch_add(1, std::memory_order_relaxed);
  bytes.fetch_add(size, std::memory_order_relaxed);
}

struct Report {
  ~Report() {
    const char* file = std::getenv("ZVK_ALLOCATION_COUNT_FILE");
    if (file == nullptr) return;
    if (std::FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "allocations=%llu allocated_bytes=%llu\n", calls.load(), bytes.load());
      std::fclose(out);
    }
  }
} report;

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  count(size);
  return __libc_malloc(size);
}

void* calloc(std::size_t count_, std::size_t size) {
  count(count_ * size);
  return __libc_calloc(count_, size);
}

void* realloc(void* pointer, std::size_t size) {
  count(size);
  return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  count(size);
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
  count(size);
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *pointer = p;
  return 0;
}

}  // extern "C"
