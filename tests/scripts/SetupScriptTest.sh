#!/usr/bin/env bash
# Runs scripts/setup.sh --tests against stand-ins of apt-get, apt-cache and dpkg-query that build real
# packages with dpkg-deb, and checks where it downloads proftpd and what it unpacks from there.
#   SetupScriptTest.sh <setup.sh> <case>
# Cases: UnpacksOnlyWhatItAskedForFromAPrivateFolder, ReadsThePackageListsWhenTheyKnowNoVersion,
# StopsWhenAPackageAskedForDidNotArrive.
set -uo pipefail

setup="$1"
case_name="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
stubs="$work/bin"
mkdir -p "$stubs"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Everything the set-up installs is there already: only the proftpd copy is left to make.
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
printf 'install ok installed'
STUB

# The candidate is known once the lists were read (or from the start, without FAKE_LISTS_UNREAD).
cat >"$stubs/apt-cache" <<'STUB'
#!/usr/bin/env bash
[ "$1" = policy ] || exit 100
if [ -n "${FAKE_LISTS_UNREAD:-}" ] && [ ! -e "$FAKE_WORK/lists-read" ]; then
    printf '%s:\n  Installed: (none)\n  Candidate: (none)\n' "$2"
else
    printf '%s:\n  Installed: (none)\n  Candidate: %s\n  Version table:\n' "$2" "$FAKE_VERSION"
fi
STUB

# download: notes the folder it writes into, builds each package asked for (all of them, or those in
# FAKE_DELIVER), and leaves beside them what the folder must never give to the tests: another package
# and the same package at another version.
cat >"$stubs/apt-get" <<'STUB'
#!/usr/bin/env bash
set -e
args=()
for a in "$@"; do [[ "$a" == -* ]] || args+=("$a"); done
case "${args[0]}" in
update) touch "$FAKE_WORK/lists-read"; exit 0 ;;
download) ;;
*) exit 100 ;;
esac
if [ -n "${FAKE_LISTS_UNREAD:-}" ] && [ ! -e "$FAKE_WORK/lists-read" ]; then
    echo "E: Can't select candidate version" >&2
    exit 100
fi
stat -c '%a %U' . >"$FAKE_WORK/folder"
pwd >"$FAKE_WORK/folder-path"
build() { # package version file-to-ship
    local tree="$FAKE_WORK/tree-$1-$2"
    mkdir -p "$tree/DEBIAN" "$(dirname "$tree/$3")"
    printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Test <test@example.com>\nDescription: test\n' \
        "$1" "$2" >"$tree/DEBIAN/control"
    printf '#!/bin/sh\necho %s %s\n' "$1" "$2" >"$tree/$3"
    chmod 0755 "$tree/$3"
    dpkg-deb --root-owner-group -b "$tree" "./$(printf '%s_%s_all.deb' "$1" "$2" | sed 's/:/%3a/g')" >/dev/null
}
for request in "${args[@]:1}"; do
    package="${request%%=*}"
    version="$FAKE_VERSION"
    [[ "$request" == *=* ]] && version="${request#*=}"
    [ -z "${FAKE_DELIVER:-}" ] || [[ " $FAKE_DELIVER " == *" $package "* ]] || continue
    case "$package" in
    proftpd-core) build "$package" "$version" usr/sbin/proftpd ;;
    proftpd-mod-crypto) build "$package" "$version" usr/lib/proftpd/mod_tls.so ;;
    esac
done
build planted 1.0 usr/sbin/planted
build proftpd-core 0.1 usr/sbin/old-proftpd
STUB
chmod +x "$stubs"/*

peers="$work/peers"
export FAKE_WORK="$work" FAKE_VERSION="1:1.3.8+dfsg-4"
case "$case_name" in
UnpacksOnlyWhatItAskedForFromAPrivateFolder) ;;
ReadsThePackageListsWhenTheyKnowNoVersion) export FAKE_LISTS_UNREAD=1 ;;
StopsWhenAPackageAskedForDidNotArrive) export FAKE_DELIVER=proftpd-core ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac

PATH="$stubs:$PATH" PAGELARK_FTP_PEERS="$peers" bash "$setup" --tests >"$work/out" 2>&1
status=$?
cat "$work/out"

if [ -e "$work/folder" ]; then
    read -r mode owner <"$work/folder"
    if (((8#$mode & 8#022) != 0)); then
        fail "apt-get downloaded into a folder others can write (mode $mode)"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        [ "$owner" = root ] || [ "$owner" = _apt ] || fail "the download folder belongs to $owner"
    else
        [ "$owner" = "$(id -un)" ] || fail "the download folder belongs to $owner"
    fi
    [ ! -e "$(cat "$work/folder-path")" ] || fail "the download folder was left behind"
else
    fail "apt-get download never ran"
fi
for planted in usr/sbin/planted usr/sbin/old-proftpd; do
    [ ! -e "$peers/proftpd/$planted" ] || fail "unpacked $planted, which was not asked for"
done

case "$case_name" in
UnpacksOnlyWhatItAskedForFromAPrivateFolder | ReadsThePackageListsWhenTheyKnowNoVersion)
    [ "$status" -eq 0 ] || fail "setup.sh exited with $status"
    [ "$("$peers/proftpd/usr/sbin/proftpd")" = "proftpd-core 1:1.3.8+dfsg-4" ] || fail "proftpd-core not unpacked"
    [ -f "$peers/proftpd/usr/lib/proftpd/mod_tls.so" ] || fail "proftpd-mod-crypto not unpacked"
    ;;
StopsWhenAPackageAskedForDidNotArrive)
    [ "$status" -ne 0 ] || fail "setup.sh reported success without proftpd-mod-crypto"
    grep -q "proftpd-mod-crypto" "$work/out" || fail "the failure does not name proftpd-mod-crypto"
    [ ! -e "$peers/proftpd/usr/sbin/proftpd" ] || fail "a copy without proftpd-mod-crypto was unpacked"
    ;;
esac
if [ "$case_name" = ReadsThePackageListsWhenTheyKnowNoVersion ] && [ ! -e "$work/lists-read" ]; then
    fail "the package lists were not read"
fi

if ((failures)); then
    exit 1
fi
echo "PASS: $case_name"
