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
)

missing=()
for package in "${PAGELARK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
