#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) in their own build
# directory and runs each for a bounded time from its committed seed corpus.
# Fails when any target crashes, breaks an invariant, leaks, or times out.
#
#   fuzz/run-all.sh [build-dir]          default build-fuzz
#   FUZZ_SECONDS=25  time per target     FUZZ_ONLY="records_fuzz ..."  a subset
#
# New inputs found go to <build-dir>/fuzz-work/<target>/ (not to the seeds);
# a crashing input is kept as <build-dir>/fuzz-artifacts/<target>-crash-*,
# ready to be added to fuzz/corpus/<target>/ once the fault is mended.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-25}
cxx=${FUZZ_CXX:-clang++}

command -v "$cxx" >/dev/null || { echo "run-all: $cxx not found (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

generator=
command -v ninja >/dev/null && generator="-G Ninja"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$build" $generator -DVARNEL_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target fuzz_targets -j "$(nproc)" >"$build/fuzz-build.log" 2>&1 ||
  { cat "$build/fuzz-build.log" >&2; echo "run-all: build failed" >&2; exit 1; }

# Scratch files of the targets on a tmpfs when there is one.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=/dev/shm
  export TMPDIR
fi

mkdir -p "$build/fuzz-work" "$build/fuzz-artifacts" "$build/fuzz-logs"
targets=${FUZZ_ONLY:-$(cd "$root/fuzz/corpus" && ls)}
failed=0
summary=
for t in $targets; do
  bin=$build/bin/$t
  seeds=$root/fuzz/corpus/$t
  if [ ! -x "$bin" ]; then echo "run-all: $t has a corpus but no target" >&2; failed=1; continue; fi
  mkdir -p "$build/fuzz-work/$t"
  log=$build/fuzz-logs/$t.log
  status=ok
  # The loader's target also gets inputs long enough for lines beyond its
  # bound (64 KiB) and chunks cut inside them; the others keep libFuzzer's
  # default.
  extra=
  case $t in en_dat_fuzz) extra=-max_len=262144 ;; esac
  # shellcheck disable=SC2086
  "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 $extra \
    -artifact_prefix="$build/fuzz-artifacts/$t-" "$build/fuzz-work/$t" "$seeds" >"$log" 2>&1 || status=FAILED
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  [ -n "$runs" ] || runs=?
  if [ "$status" != ok ]; then
    failed=1
    echo "---- $t failed; end of its log ($log):" >&2
    tail -n 40 "$log" >&2
  fi
  summary="$summary$(printf '%-28s %12s executions in %ss  %s' "$t" "$runs" "$seconds" "$status")
"
done

for bin in "$build"/bin/*_fuzz; do
  [ -d "$root/fuzz/corpus/$(basename "$bin")" ] ||
    { echo "run-all: $(basename "$bin") has no seed corpus in fuzz/corpus/" >&2; failed=1; }
done

printf '%s' "$summary"
[ "$failed" = 0 ] && echo "run-all: every fuzz target passed" || echo "run-all: FAILURES" >&2
exit "$failed"
