#!/usr/bin/env bash
# Runs AsPlainUser.sh on a program in a checkout inside a folder that only root may pass, as a checkout in root's
# home (mode 0700) is: the program must run as nobody and read the checkout, and nothing else of that folder may
# show to it. Needs root (77 otherwise).
#   AsPlainUserTest.sh <AsPlainUser.sh>
set -uo pipefail
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: runs a program as another user, which needs root"
    exit 77
fi
as_plain_user="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
chmod 0700 "$home"
checkout="$home/checkout"
mkdir -p "$checkout/build/tests" "$checkout/tests/support"
echo "read from the checkout" >"$checkout/tests/support/data"
echo "root's own" >"$home/secret"
chmod 0644 "$home/secret"
cat >"$checkout/build/tests/test_program" <<PROGRAM
#!/bin/sh
echo "as \$(id -un)"
cat "$checkout/tests/support/data"
cat "$home/secret" 2>/dev/null
ls -A "$home" 2>/dev/null | sed 's/^/listed /'
echo "[  PASSED  ] 1 test."
PROGRAM
chmod 0755 "$checkout/build/tests/test_program"

output="$(bash "$as_plain_user" --reach "$checkout" --reach "$checkout/build" "$checkout/build/tests/test_program" 2>&1)"
status=$?
printf '%s\n' "$output"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
[ "$status" -eq 0 ] || fail "AsPlainUser.sh exited with $status"
grep -qx "as nobody" <<<"$output" || fail "the program did not run as nobody"
grep -qx "read from the checkout" <<<"$output" || fail "the program could not read the checkout"
! grep -q "root's own" <<<"$output" || fail "the program read a file of the folder beside the checkout"
! grep -q "^listed secret" <<<"$output" || fail "the program listed the folder above the checkout"
[ "$(stat -c %a "$home")" = 700 ] || fail "the folder above the checkout is now $(stat -c %a "$home")"
((failures == 0)) || exit 1
echo "PASS"
