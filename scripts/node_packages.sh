#!/bin/sh
# Installs the node packages of a committed lock into a folder of the build tree.
# Usage: node_packages.sh LOCK_FOLDER NODE_FOLDER
# LOCK_FOLDER holds package.json and package-lock.json; their packages are installed
# with npm ci into NODE_FOLDER/node_modules when nothing is installed there yet or the
# lock there differs. A failed install leaves no lock behind, so the next run tries again.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: node_packages.sh LOCK_FOLDER NODE_FOLDER" >&2
    exit 2
fi
lock_folder=$1
node_folder=$2

mkdir -p "$node_folder"
if [ -d "$node_folder/node_modules" ] && cmp -s "$lock_folder/package-lock.json" "$node_folder/package-lock.json"; then
    exit 0
fi
cp "$lock_folder/package.json" "$lock_folder/package-lock.json" "$node_folder/"
if ! (cd "$node_folder" && npm ci --no-audit --no-fund --loglevel=error); then
    rm -f "$node_folder/package-lock.json"
    exit 1
fi
