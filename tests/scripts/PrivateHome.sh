#!/usr/bin/env bash
# Runs a test script as every test program runs (tests/support/TestMain.cpp): with HOME, the XDG
# folders, TMPDIR and the session bus in a new private folder, removed afterwards whatever it holds.
# Usage: PrivateHome.sh COMMAND [ARGUMENT...]
set -u
base="${TMPDIR:-/tmp}"
{ [ -d "$base" ] && [ -w "$base" ]; } || base=/tmp
root="$(mktemp -d "$base/pagelark-test-XXXXXX")" || exit 1
# rm never follows a link; chmod -R may, when an entry is swapped for one as it goes. Root needs no
# chmod, and run as another user no one else may write below the folder.
cleanup() {
    [ "$(id -u)" = 0 ] || chmod -R u+rwx "$root" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$root/home" "$root/run" "$root/tmp"
chmod 0700 "$root" "$root/home" "$root/run" "$root/tmp"
# Cases run as root give folders in TMPDIR to the user nobody, whose group alone may pass through.
if [ "$(id -u)" = 0 ]; then
    chgrp 65534 "$root" "$root/tmp" && chmod 0710 "$root" "$root/tmp" || exit 1
fi
HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CACHE_HOME="$root/home/.cache" XDG_STATE_HOME="$root/home/.local/state" XDG_RUNTIME_DIR="$root/run" \
    TMPDIR="$root/tmp" DBUS_SESSION_BUS_ADDRESS="unix:path=$root/run/bus" "$@"
