#!/usr/bin/env bash
# Installs from Debian's packages what Pagelark needs on Debian 12, when it is missing. Run, not sourced:
#   scripts/setup.sh          what building and running Pagelark need (scripts/run.sh)
#   scripts/setup.sh --tests  that, and the tests' tools and FTP servers and the fuzzers' clang (scripts/test.sh)
# Quiet when everything is there.
set -euo pipefail

# Building and running.
PAGELARK_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
    qtkeychain-qt6-dev libsecret-1-0 libsqlite3-dev zlib1g-dev libssl-dev
    libhunspell-dev hunspell-en-us
    xvfb xauth
)

# The tests: GoogleTest, other programs to check our files against (zip, unzip, bsdtar, icotool, xmllint,
# Python), strace to hold up a start at its lock, a private keyring, the FTP servers and clients, and clang with libFuzzer for fuzz/run.sh.
# The libraries at the end are those of the private proftpd unpacked below.
PAGELARK_TEST_PACKAGES=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    zip unzip libarchive-tools icoutils icnsutils libxml2-utils python3 openssl faketime strace
    gnome-keyring dbus-daemon dbus-bin
    pure-ftpd python3-pyftpdlib python3-openssl lftp
    clang-14 libclang-rt-14-dev libfuzzer-14-dev
    libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23
)

with_tests=false
case "${1:-}" in
    --tests) with_tests=true ;;
    "") ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=("${PAGELARK_PACKAGES[@]}")
if $with_tests; then
    packages+=("${PAGELARK_TEST_PACKAGES[@]}")
fi

# Names the command that installs the packages once as root, with the reason $1 why this run cannot, and stops.
# A Debian installed with a root password has no sudo, and a user may not be allowed to use it; building and
# running stay with the user (run as root, they would leave build/ to root).
name_su_command() {
    local command="su -c 'scripts/setup.sh'"
    ! $with_tests || command="su -c 'scripts/setup.sh --tests'"
    [ "$PWD" = "$root" ] || command="cd $(printf %q "$root") && $command"
    echo "$0: installing Debian's packages needs root, and $1. Install them once as root:" >&2
    echo "    $command" >&2
    echo "then run scripts/run.sh and scripts/test.sh as yourself." >&2
    exit 1
}

# Runs the apt-get command, whose work $1 names, as root: as it is when we are root, otherwise through sudo.
# When there is no sudo, or sudo will not run it (it refuses this user or this command, or can ask no
# password), names the command that installs the packages once as root. When the command itself fails (no
# network, a broken source), says so with its last lines: running it as root another way would fail the same.
install_as_root() {
    local work="$1" output status=0
    shift
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null 2>&1 || name_su_command "there is no sudo"
        # sudo -v asks the password, if any, here; sudo -l then says, running nothing, whether sudo runs this
        # command for this user, so that a failure after it is the command's own.
        sudo -v || name_su_command "sudo did not do it (see above)"
        sudo -l "$@" >/dev/null || name_su_command "sudo does not let you run apt-get"
        set -- sudo "$@"
    fi
    output="$("$@" 2>&1)" || status=$?
    # apt's warnings, such as a source it could not read, even when it goes on.
    ((status)) || grep -E '^[WEN]: ' <<<"$output" >&2 || true
    if ((status)); then
        echo "$0: $work failed (apt-get exited with status $status); its last lines:" >&2
        tail -n 12 <<<"$output" | sed 's/^/    /' >&2
        exit 1
    fi
}

# The same once sudo has installed packages, for steps whose failure is no reason to stop.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done

pure_ftpd_was_installed=true
installed pure-ftpd || pure_ftpd_was_installed=false

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    install_as_root "reading Debian's package lists" apt-get update -qq
    install_as_root "installing Debian's packages" \
        env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's pure-ftpd starts a system FTP server on port 21 that lets the machine's accounts log in in the clear.
# The tests start servers of their own, so one installed here for them is stopped and kept from starting again.
if ! $pure_ftpd_was_installed && installed pure-ftpd; then
    echo "Stopping and disabling the system FTP server that the pure-ftpd package started (the tests run their own)"
    if [ -d /run/systemd/system ]; then
        as_root systemctl disable --now pure-ftpd.service >/dev/null 2>&1 || true
    else
        as_root update-rc.d pure-ftpd disable >/dev/null 2>&1 || true
        as_root /etc/init.d/pure-ftpd stop >/dev/null 2>&1 || true
    fi
fi

$with_tests || exit 0

# The FTP tests also run against proftpd, whose package conflicts with pure-ftpd's: a private copy is unpacked
# into the checkout's .cache/ftp-peers (or $PAGELARK_FTP_PEERS), where the tests' fixture starts it from.
PROFTPD_PACKAGES=(proftpd-core proftpd-mod-crypto)
proftpd="$(realpath -ms -- "${PAGELARK_FTP_PEERS:-$root/.cache/ftp-peers}/proftpd")"

# The tests run this copy, as root when they run as root, so no one but root, this user and the owner of the
# checkout (whose scripts and tests run here anyway) may be able to change it: through a file of the copy that
# they own or may write, or a folder on its way that they own or may write (one with the sticky bit, like /tmp,
# lets them add only entries of their own). Names the first such file or folder.
changeable_by_others() {
    local trusted=(0 "$(id -u)" "$(stat -c %u -- "$root")") others=() path uid mode found
    for uid in "${trusted[@]}"; do
        others+=(! -uid "$uid")
    done
    for path in "$proftpd" "$(realpath -m -- "$proftpd")"; do
        while :; do
            if [ -e "$path" ] || [ -L "$path" ]; then
                read -r uid mode < <(stat -c '%u %a' -- "$path")
                if [[ " ${trusted[*]} " != *" $uid "* ]]; then
                    echo "$path belongs to the user $(stat -c %U -- "$path")"
                    return 0
                fi
                if [ ! -L "$path" ] && (((8#$mode & 8#022) && !(8#$mode & 8#1000))); then
                    echo "$path may be written by other users"
                    return 0
                fi
            fi
            [ "$path" != / ] || break
            path="$(dirname -- "$path")"
        done
    done
    path="$(realpath -m -- "$proftpd")"
    [ -e "$path" ] || return 0
    found="$(find "$path" ! -type l -perm /022 -print -quit 2>/dev/null)" || found="$path (not all of it can be read)"
    if [ -n "$found" ]; then
        echo "$found may be written by other users"
        return 0
    fi
    found="$(find "$path" "${others[@]}" -print -quit 2>/dev/null)" || found="$path (not all of it can be read)"
    [ -z "$found" ] || echo "$found belongs to the user $(stat -c %U -- "$found")"
}

# Stops, naming the copy and what others could change there; the folder is left as it is.
refuse_if_changeable_by_others() {
    local why
    why="$(changeable_by_others)"
    [ -n "$why" ] || return 0
    echo "$0: not using $proftpd for the FTP tests: $why. The tests would run proftpd from there (as root when" \
        "they run as root), so it is left as it is; make it yours and writable by you alone, or point" \
        "PAGELARK_FTP_PEERS at a folder that only you can write" >&2
    exit 1
}

# Makes the folder $1 and those above it that are missing, each one new, so that a folder someone else made
# in the meantime is not taken for ours; $made is the topmost one made.
make_folder() {
    local parent
    parent="$(dirname -- "$1")"
    [ -e "$parent" ] || [ -L "$parent" ] || make_folder "$parent"
    mkdir -m 0755 -- "$1"
    made="${made:-$1}"
}

# The version of a package that apt would install now; empty when its lists know none.
candidate() {
    LC_ALL=C apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p' | grep -vx '(none)' || true
}

# Downloads the proftpd packages into $download at the versions apt chose, named in $wanted as package=version.
download_proftpd() {
    wanted=()
    local package version
    for package in "${PROFTPD_PACKAGES[@]}"; do
        version="$(candidate "$package")"
        [ -n "$version" ] || return 1
        wanted+=("$package=$version")
    done
    (cd "$download" && apt-get download -qq "${wanted[@]}")
}

# The downloaded file of that package at that version, by the fields of the package itself.
downloaded_deb() {
    local deb
    for deb in "$download"/*.deb; do
        if [ -f "$deb" ] && [ "$(dpkg-deb -f "$deb" Package)" = "$1" ] && [ "$(dpkg-deb -f "$deb" Version)" = "$2" ]; then
            echo "$deb"
            return 0
        fi
    done
    return 1
}

refuse_if_changeable_by_others
if [ ! -x "$proftpd/usr/sbin/proftpd" ] || [ ! -f "$proftpd/usr/lib/proftpd/mod_tls.so" ]; then
    echo "Unpacking proftpd for the FTP tests into $proftpd"
    # The tests run what is unpacked here as root, so no other user may write the folder: mktemp's is this
    # user's alone, and root's apt-get downloads as its own user _apt, to whom the folder is handed.
    download="$(mktemp -d)"
    trap 'rm -rf "$download"' EXIT
    if [ "$(id -u)" -eq 0 ] && id -u _apt >/dev/null 2>&1; then
        chown _apt "$download"
    fi
    # A machine that had everything else may not have read the package lists yet.
    download_proftpd || { install_as_root "reading Debian's package lists" apt-get update -qq && download_proftpd; } || {
        echo "$0: could not download ${PROFTPD_PACKAGES[*]}" >&2
        exit 1
    }
    debs=()
    for request in "${wanted[@]}"; do
        deb="$(downloaded_deb "${request%%=*}" "${request#*=}")" || {
            echo "$0: apt-get download gave no ${request%%=*} ${request#*=}" >&2
            exit 1
        }
        debs+=("$deb")
    done
    rm -rf "$proftpd"
    made=
    make_folder "$proftpd"
    for deb in "${debs[@]}"; do
        dpkg -x "$deb" "$proftpd"
    done
    # Root installing for the owner of the checkout (su -c) leaves what it made in their folder to them, so
    # that it does not stay in their way.
    owner="$(stat -c %u:%g -- "$(dirname -- "$made")")"
    if [ "$(id -u)" -eq 0 ] && [ "${owner%%:*}" != 0 ]; then
        chown -R -h -- "$owner" "$made"
    fi
    refuse_if_changeable_by_others
fi
