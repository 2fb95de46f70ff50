#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a fixed time, starting from its seed corpus.
#   fuzz/run.sh [seconds per target, default 25] [target ...]
# Finds (crash-*, leak-*, timeout-* files) are kept in build-fuzz/fuzz/findings; any find fails the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PAGELARK_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-25}"
shift || true

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DPAGELARK_BUILD_TESTS=OFF -DPAGELARK_BUILD_FUZZ=ON -DPAGELARK_SANITIZE=address,undefined \
    -DPAGELARK_SUBSYSTEMS="framework;app;sitedb;site;favicon;ftp;zip;update" >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(favicon html zip feed settings ftp versionfeed)
fi
cmake --build "$build" --parallel "${PAGELARK_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
findings="$build/fuzz/findings"
mkdir -p "$findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
    # A private working corpus: what the run finds is kept between runs, the seeds stay as built.
    work="$build/fuzz/work/$target"
    mkdir -p "$work"
    echo "fuzz_$target: ${seconds}s"
    if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/$target-" "$work" "$build/fuzz/corpus/$target" \
        >"$build/fuzz/$target.log" 2>&1; then
        tail -n 60 "$build/fuzz/$target.log"
        failed+=("$target")
    else
        grep -E '^stat::number_of_executed_units' "$build/fuzz/$target.log" || true
    fi
done
if ((${#failed[@]})); then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in $findings)"
    exit 1
fi
echo "${#targets[@]} passed, 0 failed"
