#!/usr/bin/env bash
# Runs scripts/setup.sh --tests against stand-ins of apt-get, apt-cache, dpkg-query and sudo that build real
# packages with dpkg-deb, and checks where it downloads proftpd, what it unpacks from there and which copies
# it refuses; runs scripts/run.sh and scripts/test.sh without root or sudo, and with a sudo that refuses; runs
# the set-up with a sudo that works and an apt-get that fails; and runs the FTP tests' fixture on a copy it
# must refuse.
#   SetupScriptTest.sh <setup.sh> <case> [<test_publish>]
# Cases as root need a user to hand folders to (nobody); run otherwise, they are skipped (77).
set -uo pipefail

setup="$1"
case_name="$2"
test_publish="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Reached by the cases that run as another user.
chmod 0755 "$work"
stubs="$work/bin"
mkdir -p "$stubs"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

needs_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: $case_name hands folders to another user, which needs root"
        exit 77
    fi
}

# A checkout of its own, so that its owner and its build/ are the case's.
checkout="$work/checkout"
mkdir -p "$checkout"
cp -r "$(dirname "$setup")" "$checkout/scripts"
setup="$checkout/scripts/setup.sh"
# What the stand-ins note, writable by the user a case runs as.
marks="$work/marks"
mkdir -m 0777 "$marks"

# Everything the set-up installs is there already (but FAKE_MISSING): only the proftpd copy is left to make.
cat >"$stubs/dpkg-query" <<'STUB'
#!/usr/bin/env bash
[ "${!#}" != "${FAKE_MISSING:-}" ] || exit 1
printf 'install ok installed'
STUB

# A build that starts is noted, and goes no further.
for tool in cmake ninja ctest; do
    printf '#!/bin/sh\ntouch "$FAKE_MARKS/built"\nexit 1\n' >"$stubs/$tool"
done

# The candidate is known once the lists were read (or from the start, without FAKE_LISTS_UNREAD).
cat >"$stubs/apt-cache" <<'STUB'
#!/usr/bin/env bash
[ "$1" = policy ] || exit 100
if [ -n "${FAKE_LISTS_UNREAD:-}" ] && [ ! -e "$FAKE_MARKS/lists-read" ]; then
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
touch "$FAKE_MARKS/apt-get"
args=()
for a in "$@"; do [[ "$a" == -* ]] || args+=("$a"); done
# FAKE_APT_FAILS: the command that fails as apt's own do, a broken source for update, no network for install.
case "${FAKE_APT_FAILS:-}:${args[0]}" in
update:update)
    echo "E: Malformed entry 1 in list file /etc/apt/sources.list (Component)" >&2
    echo "E: The list of sources could not be read." >&2
    exit 100
    ;;
install:install)
    echo "E: Failed to fetch http://127.0.0.1:9/debian/pool/main/q/qtbase/qt6-base-dev.deb" \
        " Could not connect to 127.0.0.1:9 (127.0.0.1). - connect (111: Connection refused)" >&2
    echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?" >&2
    exit 100
    ;;
esac
case "${args[0]}" in
update) touch "$FAKE_MARKS/lists-read"; exit 0 ;;
download) ;;
*) exit 100 ;;
esac
if [ -n "${FAKE_LISTS_UNREAD:-}" ] && [ ! -e "$FAKE_MARKS/lists-read" ]; then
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
export FAKE_WORK="$work" FAKE_MARKS="$marks" FAKE_VERSION="1:1.3.8+dfsg-4"

# A whole copy as the set-up leaves it, whose proftpd says which copy it is.
make_copy() {
    mkdir -p "$peers/proftpd/usr/sbin" "$peers/proftpd/usr/lib/proftpd"
    printf '#!/bin/sh\ntouch "%s/proftpd-ran"\necho kept copy\n' "$marks" >"$peers/proftpd/usr/sbin/proftpd"
    chmod 0755 "$peers/proftpd/usr/sbin/proftpd"
    : >"$peers/proftpd/usr/lib/proftpd/mod_tls.so"
}

# download: unpacks a copy; no-root: stops before building and names the command to run as root; refuse: stops
# and names what another user could change ($named), leaving the copy as it was; keep: keeps the copy;
# fixture: the FTP tests skip proftpd, naming $named, and never start it.
kind=download
sudo_refuses=false
sudo_works=false
command=(bash "$setup" --tests)
expected="su -c 'scripts/setup.sh --tests'"
case "$case_name" in
UnpacksOnlyWhatItAskedForFromAPrivateFolder) ;;
ReadsThePackageListsWhenTheyKnowNoVersion) export FAKE_LISTS_UNREAD=1 ;;
StopsWhenAPackageAskedForDidNotArrive) export FAKE_DELIVER=proftpd-core ;;
UnpacksAsRootIntoTheCheckoutOfTheUserItInstallsFor)
    needs_root
    peers="$checkout/.cache/ftp-peers"
    chown -R nobody:nogroup "$checkout"
    ;;
SetupWithoutRootOrSudoNamesTheSuCommand) kind=no-root ;;
TestWithoutRootOrSudoNamesTheSuCommand)
    kind=no-root
    command=(bash "$checkout/scripts/test.sh")
    ;;
RunWithoutRootOrSudoNamesTheSuCommand)
    kind=no-root
    command=(bash "$checkout/scripts/run.sh")
    expected="su -c 'scripts/setup.sh'"
    ;;
SetupWhenSudoRefusesNamesTheSuCommand)
    kind=no-root
    sudo_refuses=true
    ;;
TestWhenSudoRefusesNamesTheSuCommand)
    kind=no-root
    sudo_refuses=true
    command=(bash "$checkout/scripts/test.sh")
    ;;
RunWhenSudoRefusesNamesTheSuCommand)
    kind=no-root
    sudo_refuses=true
    command=(bash "$checkout/scripts/run.sh")
    expected="su -c 'scripts/setup.sh'"
    ;;
SetupWhenSudoRefusesAptGetNamesTheSuCommand)
    kind=no-root
    sudo_works=true
    export FAKE_SUDO_REFUSES_COMMANDS=1
    named="sudo does not let you run apt-get"
    ;;
SetupWhenTheListsCannotBeReadNamesTheFailedUpdate)
    kind=apt-fails
    export FAKE_APT_FAILS=update
    named="reading Debian's package lists failed (apt-get exited with status 100); its last lines:"
    last="E: The list of sources could not be read."
    ;;
SetupWhenAptGetFailsNamesTheFailedInstall)
    kind=apt-fails
    export FAKE_APT_FAILS=install
    named="installing Debian's packages failed (apt-get exited with status 100); its last lines:"
    last="E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"
    ;;
RefusesAPeersFolderOfAnotherUser)
    needs_root
    kind=refuse
    make_copy
    chown nobody "$peers"
    named="$peers belongs to the user nobody"
    ;;
RefusesAPeersFolderOthersMayWrite)
    kind=refuse
    make_copy
    chmod 0777 "$peers"
    named="$peers may be written by other users"
    ;;
RefusesAFolderAboveThePeersFolderOthersMayWrite)
    kind=refuse
    peers="$work/shared/peers"
    make_copy
    chmod 0777 "$work/shared"
    named="$work/shared may be written by other users"
    ;;
RefusesAProftpdFolderOfAnotherUser)
    needs_root
    kind=refuse
    make_copy
    chown nobody "$peers/proftpd"
    named="$peers/proftpd belongs to the user nobody"
    ;;
RefusesAFileOfTheCopyOthersMayWrite)
    kind=refuse
    make_copy
    chmod o+w "$peers/proftpd/usr/lib/proftpd/mod_tls.so"
    named="$peers/proftpd/usr/lib/proftpd/mod_tls.so may be written by other users"
    ;;
RefusesAFileOfTheCopyOfAnotherUser)
    needs_root
    kind=refuse
    make_copy
    chown nobody "$peers/proftpd/usr/sbin/proftpd"
    named="$peers/proftpd/usr/sbin/proftpd belongs to the user nobody"
    ;;
KeepsACopyOnlyItsUserMayChangeInAStickyFolder)
    kind=keep
    peers="$work/sticky/peers"
    make_copy
    chmod 1777 "$work/sticky"
    ;;
FixtureDoesNotRunACopyOthersMayWrite)
    [ -x "$test_publish" ] || { echo "usage: $0 <setup.sh> $case_name <test_publish>" >&2; exit 2; }
    kind=fixture
    make_copy
    chmod 0777 "$peers"
    named="$peers may be written by other users"
    ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac

path="$stubs:$PATH"
caller=()
# Without root the set-up installs through sudo: a stand-in that notes each call and runs the command as it is
# (the stand-ins need no root). It checks no password (-v) and lets this user run any command (-l), or with
# FAKE_SUDO_REFUSES_COMMANDS none, as a sudoers rule for other commands only does.
mkdir "$work/sudo"
cat >"$work/sudo/sudo" <<'STUB'
#!/bin/sh
echo "$*" >>"$FAKE_MARKS/sudo"
case "$1" in
-v) exit 0 ;;
-l)
    [ -z "${FAKE_SUDO_REFUSES_COMMANDS:-}" ] || exit 1
    shift
    echo "$(command -v "$1") $*"
    exit 0
    ;;
esac
if [ -n "${FAKE_SUDO_REFUSES_COMMANDS:-}" ]; then
    echo "Sorry, user $(id -un) is not allowed to execute '$*' as root." >&2
    exit 1
fi
exec "$@"
STUB
chmod +x "$work/sudo/sudo"
if [ "$kind" = download ] && [ "$(id -u)" -ne 0 ]; then
    path="$work/sudo:$path"
fi
if [ "$kind" = no-root ] || [ "$kind" = apt-fails ]; then
    # One package missing, no root and no sudo (or the stand-in): a PATH of every program but sudo, and as
    # root the user nobody, who owns the checkout as a user owns theirs.
    export FAKE_MISSING=qt6-base-dev
    if command -v sudo >/dev/null 2>&1; then
        mkdir "$work/path"
        IFS=: read -ra folders <<<"$PATH"
        for folder in "${folders[@]}"; do
            for program in "$folder"/*; do
                name="${program##*/}"
                [ "$name" = sudo ] || [ -e "$work/path/$name" ] || ln -s "$program" "$work/path/$name"
            done
        done
        path="$stubs:$work/path"
    fi
    if $sudo_refuses; then
        # A sudo that refuses this user, as one does a user not in the sudoers file, or with no terminal to
        # ask the password on.
        mkdir "$work/refusing"
        printf '#!/bin/sh\ntouch "$FAKE_MARKS/sudo"\necho "sudo: a password is required" >&2\nexit 1\n' \
            >"$work/refusing/sudo"
        chmod +x "$work/refusing/sudo"
        path="$work/refusing:$path"
    fi
    if $sudo_works || [ "$kind" = apt-fails ]; then
        path="$work/sudo:$path"
    fi
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody:nogroup "$checkout"
        caller=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    fi
fi

if [ "$kind" = fixture ]; then
    PAGELARK_FTP_PEERS="$peers" QT_QPA_PLATFORM=offscreen "$test_publish" \
        --gtest_filter='Servers/FTPSyncPeer.SendsEveryFileWholeEachTimeAndNothingOnceCurrent/proftpdPlain' \
        >"$work/out" 2>&1
else
    (cd "$checkout" && PATH="$path" PAGELARK_FTP_PEERS="$peers" "${caller[@]}" "${command[@]}") >"$work/out" 2>&1
fi
status=$?
cat "$work/out"

case "$kind" in
download)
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
    ;;
no-root)
    [ "$status" -ne 0 ] || fail "${command[*]} reported success without its packages"
    grep -qxF "    $expected" "$work/out" || fail "the output does not name the command $expected"
    [ ! -e "$marks/built" ] || fail "a build started without its packages"
    [ ! -e "$checkout/build" ] || fail "build/ was made without its packages"
    [ ! -e "$marks/apt-get" ] || fail "apt-get ran without root"
    ! $sudo_refuses || [ -e "$marks/sudo" ] || fail "sudo was not asked"
    [ -z "${named:-}" ] || grep -qF "$named" "$work/out" || fail "the output does not say: $named"
    ;;
apt-fails)
    # apt-get's own failure, which root would meet as well: said with its last lines, and no su -c.
    [ "$status" -ne 0 ] || fail "setup.sh reported success though apt-get failed"
    grep -qF "$named" "$work/out" || fail "the output does not say: $named"
    grep -qxF "    $last" "$work/out" || fail "the output does not show apt-get's last line: $last"
    ! grep -qF "su -c" "$work/out" || fail "the output names su -c, which would fail the same"
    ! grep -qF "sudo did not do it" "$work/out" || fail "the output blames sudo"
    grep -q "apt-get" "$marks/sudo" 2>/dev/null || fail "apt-get did not run through sudo"
    [ ! -e "$marks/built" ] || fail "a build started without its packages"
    ;;
refuse | keep)
    [ ! -e "$marks/apt-get" ] || fail "apt-get ran for a copy that was there"
    [ "$("$peers/proftpd/usr/sbin/proftpd")" = "kept copy" ] || fail "the copy in $peers/proftpd is gone"
    ;;
esac

case "$case_name" in
UnpacksOnlyWhatItAskedForFromAPrivateFolder | ReadsThePackageListsWhenTheyKnowNoVersion | \
    UnpacksAsRootIntoTheCheckoutOfTheUserItInstallsFor)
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
if [ "$case_name" = ReadsThePackageListsWhenTheyKnowNoVersion ]; then
    [ -e "$marks/lists-read" ] || fail "the package lists were not read"
    if [ "$(id -u)" -ne 0 ]; then
        grep -q "apt-get update" "$marks/sudo" 2>/dev/null || fail "the package lists were not read through sudo"
    fi
fi
if [ "$case_name" = UnpacksAsRootIntoTheCheckoutOfTheUserItInstallsFor ]; then
    left="$(find "$checkout/.cache" ! -user nobody -print -quit)"
    [ -z "$left" ] || fail "$left, made in the checkout of nobody, belongs to $(stat -c %U "$left")"
fi
case "$kind" in
refuse)
    [ "$status" -ne 0 ] || fail "setup.sh took the copy in $peers/proftpd"
    grep -qF "$named" "$work/out" || fail "the refusal does not say: $named"
    ;;
keep)
    [ "$status" -eq 0 ] || fail "setup.sh exited with $status"
    ;;
fixture)
    [ ! -e "$marks/proftpd-ran" ] || fail "the tests ran proftpd from $peers/proftpd"
    grep -qF "[  SKIPPED ] 1 test" "$work/out" || fail "the proftpd test was not skipped"
    grep -qF "$named" "$work/out" || fail "the skip does not say: $named"
    ;;
esac

if ((failures)); then
    exit 1
fi
echo "PASS: $case_name"
