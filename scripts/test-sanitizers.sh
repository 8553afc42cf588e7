#!/usr/bin/env bash
# Runs the test suite under the sanitizers:
#   build-asan/  AddressSanitizer (with leak detection) and
#                UndefinedBehaviorSanitizer: every test
# Both build with _GLIBCXX_ASSERTIONS (set by ZVK_SANITIZE in CMakeLists.txt),
# so that the standard library's checks abort too.
#   build-tsan/  ThreadSanitizer: the tests that use the log handle, the log
#                renderer, the log sinks, the process-wide published values,
#                shared texts and the runner's content handlers from several
#                threads
# Any sanitizer report fails the run.
# Usage: scripts/test-sanitizers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install.sh
jobs=$(nproc)
# GCC's maybe-uninitialized analysis gives false positives in instrumented
# code (in the standard library's regex here); the release build keeps it.
flags="-Wno-maybe-uninitialized"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}

echo "== AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZVK_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== ThreadSanitizer (build-tsan)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZVK_SANITIZE=thread -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build build-tsan --target notification_extension_log_test system_log_test \
  log_render_test stderr_log_sink_test scoped_log_sink_test runner_test \
  extension_session_test published_value_test shared_text_test
ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  -R '^(ExtensionLogTest|SystemLog|(Stderr|Scoped)?LogSinkTest|RenderLogLineTest|RunnerTest|RunnerAnswerSlotTest|PublishedValueTest|HostSharedTextTest)'
