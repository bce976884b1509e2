#!/bin/sh
# The robustness stage of CI: the whole test suite built with AddressSanitizer
# and UndefinedBehaviorSanitizer (any report fails it), then every fuzz target
# for a bounded time (fuzz/run-all.sh). Run from anywhere; builds into
# build-asan/ and build-fuzz/ of the repository unless told otherwise.
#
#   ASAN_BUILD=build-asan FUZZ_BUILD=build-fuzz FUZZ_SECONDS=25 .ci/robust.sh
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
asan_build=${ASAN_BUILD:-$root/build-asan}
fuzz_build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=$(nproc)

# What the stage needs beyond the ordinary build: clang and its runtime
# libraries (libFuzzer and the sanitizers); the one list is in
# tools/install-deps.sh.
"$root/tools/install-deps.sh" --ci

generator=
command -v ninja >/dev/null && generator="-G Ninja"

echo "== robust: test suite with AddressSanitizer and UBSan ($asan_build)"
# shellcheck disable=SC2086
cmake -S "$root" -B "$asan_build" $generator -DVARNEL_SANITIZE=ON >/dev/null
cmake --build "$asan_build" -j "$jobs" 2>&1 | tail -n 3
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
  ctest --test-dir "$asan_build" --output-on-failure -j "$jobs"

echo "== robust: fuzz targets ($fuzz_build)"
"$root/fuzz/run-all.sh" "$fuzz_build"
