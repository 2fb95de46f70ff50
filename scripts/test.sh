#!/usr/bin/env bash
# Sets up a Debian 12 machine for Pagelark, builds it with its tests and runs every test.
#   scripts/test.sh              the normal build in build/ (or $PAGELARK_BUILD_DIR)
#   scripts/test.sh --sanitize   the whole suite built with AddressSanitizer and UBSan in build-asan/
#                                (or $PAGELARK_ASAN_BUILD_DIR); any finding fails its test
# The build and the tests use every core unless CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL
# name how many jobs to run at once. It ends by listing each skipped test with its reason.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PAGELARK_BUILD_DIR:-$root/build}"
extra=()
timeout=300

if [ "${1:-}" = "--sanitize" ]; then
    build="${PAGELARK_ASAN_BUILD_DIR:-$root/build-asan}"
    extra=(-DPAGELARK_SANITIZE=address,undefined)
    timeout=900
    # Set for the build too: test discovery runs the test programs. GCC 12's LeakSanitizer misreads the
    # dynamic TLS blocks it learns of through __tls_get_addr on Debian 12's glibc, and its tracer then
    # crashes at exit ("Tracer caught signal 11") in a program that passed; static TLS is still scanned.
    export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=0:check_initialization_order=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

"$root/scripts/setup.sh" --tests
PAGELARK_BUILD_DIR="$build" "$root/scripts/build.sh" -DPAGELARK_BUILD_TESTS=ON "${extra[@]}"
cd "$build"
junit="$build/Testing/ctest-junit.xml"
rm -f "$junit"
status=0
# Skipped tests count as passed ones, whose kept output is cut short by default; the reason may be
# far down in it.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" \
    --timeout "$timeout" --test-output-size-passed 1048576 --output-junit "$junit" || status=$?
if [ -r "$junit" ]; then
    "$root/scripts/skipped.sh" "$junit"
fi
exit "$status"
