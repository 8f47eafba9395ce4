#!/bin/sh
# Runs every *.test.js here with mocha against the built programs.
# Usage: run_tests.sh NODE_FOLDER BIN_FOLDER
# The packages come from the committed package-lock.json, installed with npm ci into
# NODE_FOLDER (in the build tree) when the lock there differs or nothing is installed.
set -eu
node_folder=$1
bin_folder=$2
here=$(cd "$(dirname "$0")" && pwd)

sh "$here/../../scripts/node_packages.sh" "$here" "$node_folder"

# The simulator's adapter runs in a real window: on a display of Xvfb's when there is none.
# On a display, Qt's D-Bus thread leaves a libdbus buffer at the end: the window test's
# suppression of that system library applies here too.
set --
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    set -- xvfb-run -a -s "-screen 0 1024x768x24"
fi
LSAN_OPTIONS="suppressions=$here/../pelliard_smoke/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
ORV_BIN=$bin_folder NODE_PATH=$node_folder/node_modules \
    exec "$@" node "$node_folder/node_modules/mocha/bin/mocha.js" --timeout 30000 "$here"/*.test.js
