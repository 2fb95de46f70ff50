#!/usr/bin/env bash
# Sets up a Debian 12 machine for Pagelark, builds it and launches it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PAGELARK_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DPAGELARK_BUILD_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Pagelark needs a graphical display and none was found; run it as: xvfb-run $build/bin/pagelark" >&2
    exit 1
fi
exec "$build/bin/pagelark" "$@"
