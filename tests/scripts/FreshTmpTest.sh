#!/usr/bin/env bash
# CI's fresh /tmp (.ci/fresh-tmp) from checkouts in and beside /tmp: the command runs in the checkout and sees
# it, and the run's kept folder, at their places, and nothing else of the real /tmp; what it left there is
# listed by `--left`, and nothing of the binds. Everything happens in a /tmp of the test's own (its TMPDIR
# bound over /tmp in a mount namespace), so the real one is never touched.
#   FreshTmpTest.sh FRESH_TMP
set -euo pipefail
fresh_tmp="$1"
if [ "$(id -u)" -ne 0 ]; then
    echo "needs root for the mount namespaces"
    exit 77
fi
if [ -z "${FRESH_TMP_TEST_INSIDE:-}" ]; then
    # By its copy: the checkout holding it may lie in the /tmp that is covered.
    cp "$fresh_tmp" "$TMPDIR/fresh-tmp"
    private="$(cd "$TMPDIR" && pwd -P)"
    exec env FRESH_TMP_TEST_INSIDE="$private" unshare --mount --propagation private -- bash "$0" "$fresh_tmp"
fi
mount --bind "$FRESH_TMP_TEST_INSIDE" /tmp

failures=0
fail() {
    echo "FAIL ($checkout): $*"
    failures=$((failures + 1))
}

# Each checkout, by its place in /tmp: a folder of /tmp itself, two folders down (the first passable but not
# listable), inside the kept folder, and a name that find's patterns would read as their own.
number=0
for checkout in checkout clones/one/checkout keep/checkout 'odd [name]*?'; do
    number=$((number + 1))
    mkdir -m 0700 /tmp/keep "/tmp/fresh-$number"
    mkdir -p "/tmp/$checkout"
    [ "$checkout" != clones/one/checkout ] || chmod 0711 /tmp/clones
    echo "the checkout" >"/tmp/$checkout/marker"
    mkdir /tmp/beside
    status=0
    seen="$(cd "/tmp/$checkout" &&
        /tmp/fresh-tmp "/tmp/fresh-$number" /tmp/keep bash -c '
            cat marker && pwd -P && find /tmp -mindepth 1 -maxdepth 1 -printf "%P\n" | LC_ALL=C sort &&
            { [ ! -d /tmp/clones ] || stat -c "%a" /tmp/clones; } &&
            touch /tmp/left-by-the-command /tmp/keep/kept-by-the-command')" || status=$?
    top="${checkout%%/*}"
    [ "$checkout" != keep/checkout ] || top=
    expected="$(printf '%s\n' "the checkout" "/tmp/$checkout" .ICE-unix .X11-unix .XIM-unix .font-unix $'keep\n'"$top" |
        LC_ALL=C sort | sed '/^$/d')"
    [ "$checkout" != clones/one/checkout ] || expected+=$'\n711'
    [ "$status" -eq 0 ] || fail "the command failed ($status): $seen"
    # The marker and the place come first; the list of /tmp is sorted after them.
    seen_sorted="$(printf '%s\n' "$seen" | LC_ALL=C sort | sed '/^$/d')"
    expected_sorted="$(printf '%s\n' "$expected" | LC_ALL=C sort)"
    [ "$seen_sorted" = "$expected_sorted" ] || fail "saw: $seen; expected: $expected"
    [ -f /tmp/keep/kept-by-the-command ] || fail "the kept folder was not the real one"
    left="$(cd "/tmp/$checkout" && /tmp/fresh-tmp --left "/tmp/fresh-$number" /tmp/keep 2>&1)" || true
    [ "$left" = "/tmp/left-by-the-command root" ] || fail "listed as left: $left"
    rm -rf /tmp/keep "/tmp/fresh-$number" /tmp/beside "/tmp/${checkout%%/*}"
done
[ "$failures" -eq 0 ] && echo "PASS"
exit "$((failures > 0))"
