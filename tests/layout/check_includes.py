#!/usr/bin/env python3
"""Checks the include rules of the tree: every quoted include names a file by its path
from the top folder, and no folder includes from a layer above its own.

Layers, lowest first: lib/util; vm; syslib; the other lib/ folders; apps/ and
generators/; tests/, bench/, fuzz/. Within the lib/ layer a library includes only the
libraries it links (listed below); apps never include each other.
Prints every breach and exits 1 when there is one."""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_DIRS = ['vm', 'syslib', 'lib', 'apps', 'generators', 'tests', 'bench', 'fuzz']


def folder(path):
    parts = path.split('/')
    return '/'.join(parts[:2]) if parts[0] in ('lib', 'apps', 'generators') else parts[0]


def layer(f):
    if f == 'lib/util':
        return 0
    if f == 'vm':
        return 1
    if f == 'syslib':
        return 2
    if f.startswith('lib/'):
        return 3
    if f.startswith('apps/') or f.startswith('generators/'):
        return 4
    return 5


def allowed(src, dst):
    if src == dst:
        return True
    if src == 'vm' and dst == 'syslib':
        return False
    if layer(dst) < layer(src):
        return True
    if layer(dst) > layer(src):
        return False
    # Same layer: vm and syslib are one library built upwards; apps and generators and
    # the lib/ folders may use one another only as their libraries link.
    return (src, dst) in LINKED


# lib/ folders that use another lib/ folder (as their CMake libraries link).
LINKED = {('lib/cc', 'lib/asm'), ('lib/debug', 'lib/debuginfo'), ('lib/debug', 'lib/asm'), ('lib/asm', 'lib/debuginfo'),
          ('lib/cc', 'lib/debuginfo'), ('lib/dap', 'lib/debug'), ('lib/dap', 'lib/debuginfo'),
          ('lib/replay', 'lib/state'), ('lib/headless', 'lib/asm')}


def main():
    breaches = []
    for top in SOURCE_DIRS:
        for base, _, files in os.walk(os.path.join(ROOT, top)):
            for name in files:
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.relpath(os.path.join(base, name), ROOT)
                text = open(os.path.join(ROOT, path), encoding='utf-8').read()
                for target in INCLUDE.findall(text):
                    if not os.path.isfile(os.path.join(ROOT, target)):
                        # A C program inside a test's string includes its own header.
                        if top == 'tests' and not target.endswith('.h') or target == 'morvane.h':
                            continue
                        breaches.append(f'{path}: "{target}" is not a path from the top folder')
                    elif not allowed(folder(path), folder(target)):
                        breaches.append(f'{path}: includes "{target}" from a higher layer')
    for b in breaches:
        print(b)
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
