#!/usr/bin/env bash
# Configures and builds Pagelark in build/ (or $PAGELARK_BUILD_DIR), on every core unless
# CMAKE_BUILD_PARALLEL_LEVEL names how many jobs to run at once.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PAGELARK_BUILD_DIR:-$root/build}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${PAGELARK_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
