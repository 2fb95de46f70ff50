#!/bin/bash
# Runs a test program as the user nobody, the way a user without root runs the suite: no LANG, a bare PATH.
# Changing user takes root: run otherwise, this is skipped (77), as the suite then runs as a plain user anyway.
# Also skipped when a case it runs skips, since it names what is missing.
# Usage: AsPlainUser.sh PROGRAM [ARGUMENT...]
if [ "$(id -u)" != 0 ]; then
    echo "runs the cases as the user nobody, which needs root; run as $(id -un) they run as $(id -un) directly"
    exit 77
fi
environment=(HOME=/nonexistent PATH=/usr/local/bin:/usr/bin:/bin QT_QPA_PLATFORM=offscreen)
[ -n "$PAGELARK_FTP_PEERS" ] && environment+=("PAGELARK_FTP_PEERS=$PAGELARK_FTP_PEERS")
cd / || exit 1
output="$(setpriv --reuid=nobody --regid=nogroup --clear-groups env -i "${environment[@]}" "$@" 2>&1)"
status=$?
printf '%s\n' "$output"
[ "$status" = 0 ] || exit "$status"
if grep -q '^\[  SKIPPED \]' <<<"$output"; then
    exit 77
fi
