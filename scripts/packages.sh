#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, when any is missing.
# Sourced by demo.sh and test.sh; a second run installs nothing.
set -eu

ORV_PACKAGES="build-essential cmake ninja-build g++ clang libgtest-dev libgmock-dev \
libbenchmark-dev libfreetype-dev libpng-dev libgif-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev \
xfonts-base xfonts-wqy unifont \
xvfb xdotool imagemagick libcli11-dev libedit-dev libclang-rt-14-dev \
lua5.4 luajit python3 nlohmann-json3-dev desktop-file-utils libxml2-utils shared-mime-info dpkg-dev \
emscripten chromium"

missing=""
for package in $ORV_PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

# npm for the debug adapter's protocol-client tests: a Node.js of its own may bring
# it (then no Debian package of that name is installed, nor installable beside it).
if ! command -v npm >/dev/null 2>&1; then
    missing="$missing npm"
fi

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi
