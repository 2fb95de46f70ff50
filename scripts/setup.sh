#!/usr/bin/env bash
# Installs what Pagelark needs to build and test on Debian 12, when it is missing.
# Sourced by run.sh and test.sh; quiet when everything is there.
set -euo pipefail

PAGELARK_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
    qtkeychain-qt6-dev libsqlite3-dev zlib1g-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    zip unzip pure-ftpd openssl xvfb xauth
    gnome-keyring dbus-daemon dbus-bin libsecret-1-0 icoutils icnsutils python3
    libhunspell-dev hunspell-en-us
    libxml2-utils
    libhunspell-dev hunspell-en-us libssl-dev
    libarchive-tools
    libhunspell-dev hunspell-en-us faketime lftp
    clang-14 libclang-rt-14-dev libfuzzer-14-dev
    python3-pyftpdlib python3-openssl
    libhiredis0.14 libmemcached11 libmemcachedutil2 libpcre2-posix3 libsodium23
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for package in "${PAGELARK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The FTP tests also run against proftpd, whose package conflicts with pure-ftpd's: a private copy is
# unpacked into the checkout's .cache, where the tests' fixture starts it from (its libraries are above).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
proftpd="$root/.cache/ftp-peers/proftpd"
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
