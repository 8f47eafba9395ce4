#!/bin/sh
# Runs every *.test.js here with mocha against the built programs.
# Usage: run_tests.sh NODE_FOLDER BIN_FOLDER
# The packages come from the committed package-lock.json, installed with npm ci into
# NODE_FOLDER (in the build tree) when the lock there differs or nothing is installed.
set -eu
node_folder=$1
bin_folder=$2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$node_folder"
if [ ! -d "$node_folder/node_modules" ] || ! cmp -s "$here/package-lock.json" "$node_folder/package-lock.json"; then
    cp "$here/package.json" "$here/package-lock.json" "$node_folder/"
    (cd "$node_folder" && npm ci --no-audit --no-fund --loglevel=error)
fi

ORV_BIN=$bin_folder NODE_PATH=$node_folder/node_modules \
    exec node "$node_folder/node_modules/mocha/bin/mocha.js" --timeout 30000 "$here"/*.test.js
