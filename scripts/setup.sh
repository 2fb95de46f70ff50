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
# Python), a private keyring, the FTP servers and clients, and clang with libFuzzer for fuzz/run.sh.
# The libraries at the end are those of the private proftpd unpacked below.
PAGELARK_TEST_PACKAGES=(
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    zip unzip libarchive-tools icoutils icnsutils libxml2-utils python3 openssl faketime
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

packages=("${PAGELARK_PACKAGES[@]}")
if $with_tests; then
    packages+=("${PAGELARK_TEST_PACKAGES[@]}")
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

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
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's pure-ftpd starts a system FTP server on port 21 that lets the machine's accounts log in in the clear.
# The tests start servers of their own, so one installed here for them is stopped and kept from starting again.
if ! $pure_ftpd_was_installed && installed pure-ftpd; then
    echo "Stopping and disabling the system FTP server that the pure-ftpd package started (the tests run their own)"
    if [ -d /run/systemd/system ]; then
        "${sudo_cmd[@]}" systemctl disable --now pure-ftpd.service >/dev/null 2>&1 || true
    else
        "${sudo_cmd[@]}" update-rc.d pure-ftpd disable >/dev/null 2>&1 || true
        "${sudo_cmd[@]}" /etc/init.d/pure-ftpd stop >/dev/null 2>&1 || true
    fi
fi

$with_tests || exit 0

# The FTP tests also run against proftpd, whose package conflicts with pure-ftpd's: a private copy is unpacked
# into the checkout's .cache/ftp-peers (or $PAGELARK_FTP_PEERS), where the tests' fixture starts it from.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
proftpd="${PAGELARK_FTP_PEERS:-$root/.cache/ftp-peers}/proftpd"
if [ ! -x "$proftpd/usr/sbin/proftpd" ] || [ ! -f "$proftpd/usr/lib/proftpd/mod_tls.so" ]; then
    echo "Unpacking proftpd for the FTP tests into $proftpd"
    download="$(mktemp -d)"
    # apt's download user must be able to write there.
    chmod 0777 "$download"
    # A machine that had everything else may not have read the package lists yet.
    (cd "$download" && { apt-get download -qq proftpd-core proftpd-mod-crypto ||
        { "${sudo_cmd[@]}" apt-get update -qq && apt-get download -qq proftpd-core proftpd-mod-crypto; }; })
    rm -rf "$proftpd"
    mkdir -p "$proftpd"
    for deb in "$download"/*.deb; do
        dpkg -x "$deb" "$proftpd"
    done
    rm -rf "$download"
fi
