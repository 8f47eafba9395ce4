#!/bin/sh
# Runs every *.test.js here with node's test runner against the built programs and the
# web build, in headless Chromium (Debian's, /usr/bin/chromium unless ORV_CHROMIUM says).
# Usage: run_tests.sh NODE_FOLDER BIN_FOLDER SOURCE_FOLDER
# The packages come from the committed package-lock.json, installed with npm ci into
# NODE_FOLDER (in the build tree) when the lock there differs or nothing is installed;
# puppeteer-core downloads no browser.
set -eu
node_folder=$1
bin_folder=$2
source_folder=$3
here=$(cd "$(dirname "$0")" && pwd)

sh "$here/../../scripts/node_packages.sh" "$here" "$node_folder"

ORV_BIN=$bin_folder ORV_SOURCE=$source_folder NODE_PATH=$node_folder/node_modules \
    exec node --test "$here"/*.test.js
