#!/bin/sh
# Builds the Debian package with CPack into a temporary folder and checks its name,
# its fields and, listed with dpkg-deb -c, that the key files lie under /usr.
#   check_package.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
set -- "$work"/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || {
    echo "FAIL: cpack made no single .deb" >&2
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$1
case "$(basename "$deb")" in morvane_*_*.deb) ;; *) fail "package file name $(basename "$deb")" ;; esac

[ "$(dpkg-deb -f "$deb" Package)" = morvane ] || fail "package name"
# The library dependencies come from dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libqt6widgets6*) ;; *) fail "Depends lacks Qt: $depends" ;; esac

dpkg-deb -c "$deb" >"$work/listing"
awk '{ print $6 }' "$work/listing" >"$work/contents"
for file in ./usr/bin/pelliard ./usr/bin/tovelpack ./usr/bin/orvrun ./usr/bin/orvasm \
    ./usr/share/pelliard/mrvsim.dat ./usr/share/pelliard/examples/hello.orv \
    ./usr/share/applications/pelliard.desktop ./usr/share/applications/tovelpack.desktop \
    ./usr/share/mime/packages/morvane.xml ./usr/share/icons/hicolor/48x48/apps/pelliard.png \
    ./usr/share/icons/hicolor/scalable/apps/tovelpack.svg ./usr/share/doc/morvane/copyright; do
    grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
# The simulator's executable is installed as a program.
grep -q '^-rwxr-xr-x .* \./usr/bin/pelliard$' "$work/listing" || fail "pelliard mode"

[ $status -eq 0 ] && echo "package $(basename "$deb") checked"
exit $status
