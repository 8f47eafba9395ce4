#!/bin/sh
# Installs the build into a temporary prefix and checks the installed tree: the
# programs, the font file, the examples and the documents are in place, the icons have
# their sizes, the desktop entries and the file types pass desktop-file-validate,
# xmllint, update-mime-database and update-desktop-database and name each other
# correctly, and the installed simulator, started as a double-click starts it with a
# fresh home folder, makes its data folder there.
#   check_install.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
pid=""
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
status=0
fail() {
    echo "FAIL: $*" >&2
    status=1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || {
    cat "$work/install.log" >&2
    exit 1
}

# The tree.
for program in pelliard tovelpack orvrun orvasm orvdis orvpack orvdbg; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing or not executable"
done
for file in share/pelliard/mrvsim.dat share/pelliard/examples/hello.orv \
    share/doc/morvane/README.md share/doc/morvane/copyright share/doc/morvane/assembly.md \
    share/applications/pelliard.desktop share/applications/tovelpack.desktop \
    share/mime/packages/morvane.xml; do
    [ -f "$prefix/$file" ] || fail "$file is missing"
done
cmp -s "$prefix/share/pelliard/mrvsim.dat" "$build/bin/mrvsim.dat" ||
    fail "the installed font file differs from the build's"
# Only programs in examples/, none of the build's other files.
others=$(find "$prefix/share/pelliard/examples" -type f ! -name '*.orv')
[ -z "$others" ] || fail "not programs: $others"
[ ! -e "$prefix/share/doc/morvane/reference.in.md" ] || fail "a manual source is installed"

# The icons: every hicolor size, as PNG pictures of that size, and a scalable SVG.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print ($3 * 256 + $4) "x" ($7 * 256 + $8) }'; }
for name in pelliard tovelpack; do
    for size in 16 32 48 64 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$name.png
        if [ ! -f "$icon" ]; then
            fail "no $size px icon for $name"
        elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
            fail "$icon is $(png_size "$icon")"
        fi
    done
    svg=$prefix/share/icons/hicolor/scalable/apps/$name.svg
    xmllint --noout "$svg" || fail "$svg is not well-formed"
done

# The desktop entries: valid without a remark, each icon installed, each file type
# defined by our MIME package.
mime_xml=$prefix/share/mime/packages/morvane.xml
xmllint --noout "$mime_xml" || fail "morvane.xml is not well-formed"
for entry in "$prefix"/share/applications/*.desktop; do
    remarks=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry failed"
    [ -z "$remarks" ] || fail "desktop-file-validate $entry: $remarks"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry: no icon $icon"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$program" ] || fail "$entry: $program is not installed"
    for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
        grep -q "<mime-type type=\"$type\">" "$mime_xml" || fail "$entry: $type is not defined"
    done
done

# The file types as a desktop sees them: the database builds, the globs are there,
# and where gio is present a file is recognised by name and by content.
update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || fail "update-mime-database failed"
for pair in orv:x-morvane-program tvl:x-tovelpack-project pac:x-morvane-pack; do
    grep -q "application/${pair#*:}:\*\.${pair%%:*}\$" "$prefix/share/mime/globs2" ||
        fail "globs2 lacks *.${pair%%:*}"
done
if command -v gio >/dev/null 2>&1; then
    printf 'PAC \001\000\000\000' >"$work/no_extension"
    mime_of() {
        XDG_DATA_HOME=$work/nowhere XDG_DATA_DIRS=$prefix/share:/usr/share \
            gio info -a standard::content-type "$1" | sed -n 's/.*content-type: //p'
    }
    [ "$(mime_of "$prefix/share/pelliard/examples/hello.orv")" = application/x-morvane-program ] ||
        fail "hello.orv is $(mime_of "$prefix/share/pelliard/examples/hello.orv")"
    [ "$(mime_of "$work/no_extension")" = application/x-morvane-pack ] ||
        fail "a pack without extension is $(mime_of "$work/no_extension")"
fi

# The file types open in our programs: the desktop database maps each type to its
# entry, and gio (where present) takes that entry as the default application.
update-desktop-database "$prefix/share/applications" || fail "update-desktop-database failed"
if command -v gio >/dev/null 2>&1; then
    for pair in x-morvane-program:pelliard x-tovelpack-project:tovelpack; do
        default=$(PATH=$prefix/bin:$PATH XDG_DATA_HOME=$work/nowhere \
            XDG_DATA_DIRS=$prefix/share:/usr/share XDG_CONFIG_HOME=$work/nowhere \
            XDG_CONFIG_DIRS=$work/nowhere gio mime "application/${pair%%:*}" | head -n 1)
        case "$default" in
        *"${pair#*:}.desktop"*) ;;
        *) fail "application/${pair%%:*} opens in: $default" ;;
        esac
    done
fi

# A double-click as the desktop does it: the installed simulator started by the Exec
# line of its entry with %f replaced by a program, in a fresh home folder. It makes
# ~/.local/share/pelliard with orvo.ini and the examples, the program (assembled by
# the installed orvasm) writes its file there, and nothing is written into the prefix.
cat >"$work/opened.s" <<'PROGRAM'
; Writes "ok" to opened.txt in the machine's root folder, then waits for a key.
.header "opened"
.equ HANDLE, 0x2000
        PUSH_BYTE 0
        REF_DWORD_IDX HANDLE
        PUSH_STRING "opened.txt"
        PUSH_STRING "w"
        FileOpen
        STORE
        SET_CONDITION
        JUMP_IF_ZERO done
        PUSH_STRING "ok"
        PUSH_BYTE 1
        PUSH_BYTE 2
        LOAD_DWORD HANDLE
        FileWrite
        DropOne
        LOAD_DWORD HANDLE
        FileClose
done:   WaitKey
        DropOne
        EXIT
PROGRAM
"$prefix/bin/orvasm" "$work/opened.s" -o "$work/opened.orv" || fail "the installed orvasm failed"
# The installed runner finds the installed font file by itself.
# (hello waits for a key: status 4 when the steps run out.)
"$prefix/bin/orvrun" --steps 100000 --screenshot "$work/hello.png" \
    "$prefix/share/pelliard/examples/hello.orv" >"$work/orvrun.log" 2>&1 || true
[ -s "$work/hello.png" ] || fail "the installed orvrun did not run hello: $(cat "$work/orvrun.log")"
exec_line=$(sed -n 's/^Exec=//p' "$prefix/share/applications/pelliard.desktop")
command_line=$(printf '%s\n' "$exec_line" | sed "s|%f|$work/opened.orv|")
home=$work/home
mkdir -p "$home"
root=$home/.local/share/pelliard
(
    cd "$work"
    # shellcheck disable=SC2086 # the command line is split as the desktop splits it
    exec env -u XDG_DATA_HOME HOME="$home" PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen \
        $command_line >"$work/pelliard.log" 2>&1
) &
pid=$!
tries=0
while { [ ! -s "$root/orvo.ini" ] || [ ! -s "$root/opened.txt" ]; } && [ $tries -lt 300 ] &&
    kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
done
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
else
    fail "the installed pelliard ended at start-up: $(cat "$work/pelliard.log")"
fi
pid=""
grep -q '^Frequency=' "$root/orvo.ini" 2>/dev/null || fail "no settings in $root/orvo.ini"
[ "$(cat "$root/opened.txt" 2>/dev/null)" = ok ] || fail "the program did not write $root/opened.txt"
cmp -s "$root/examples/hello.orv" "$prefix/share/pelliard/examples/hello.orv" ||
    fail "the examples were not copied into $root/examples"
[ "$(stat -c %a "$root")" = 700 ] || fail "$root has mode $(stat -c %a "$root")"
leftovers=$(find "$prefix" "$work" -name orvo.ini ! -path "$root/*")
[ -z "$leftovers" ] || fail "settings written outside the data folder: $leftovers"

[ $status -eq 0 ] && echo "installed tree checked"
exit $status
