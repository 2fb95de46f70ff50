#!/usr/bin/env bash
# Runs a test script as every test program runs (tests/support/TestMain.cpp): with HOME, the XDG
# folders, TMPDIR and the session bus in a new private folder, removed afterwards whatever it holds.
# Usage: PrivateHome.sh COMMAND [ARGUMENT...]
set -u
base="${TMPDIR:-/tmp}"
{ [ -d "$base" ] && [ -w "$base" ]; } || base=/tmp
root="$(mktemp -d "$base/pagelark-test-XXXXXX")" || exit 1
cleanup() {
    chmod -R u+rwx "$root" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Others may pass through to the folders that cases run as root give to another user, as in /tmp.
chmod 0711 "$root"
mkdir "$root/home" "$root/run" "$root/tmp"
chmod 0700 "$root/home" "$root/run"
chmod 1777 "$root/tmp"
HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share" \
    XDG_CACHE_HOME="$root/home/.cache" XDG_STATE_HOME="$root/home/.local/state" XDG_RUNTIME_DIR="$root/run" \
    TMPDIR="$root/tmp" DBUS_SESSION_BUS_ADDRESS="unix:path=$root/run/bus" "$@"
