#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Arguments: the source folder, then the layers lowest first (the order of TINTORA_LAYERS). A quoted
include names a header by file name; it points up when every header of that name lives in a layer
above the includer's, none in its own layer or below.
"""
import os
import re
import sys

root, layers = sys.argv[1], [l for l in sys.argv[2:] if l not in ('tests', 'bench')]


def layer_of(path):
    best = None
    for index, layer in enumerate(layers):
        if path == layer or path.startswith(layer + '/'):
            if best is None or len(layer) > len(layers[best]):
                best = index
    return best


sources = {}
headers = {}
for index, layer in enumerate(layers):
    for folder, _, files in os.walk(os.path.join(root, layer)):
        for name in files:
            path = os.path.relpath(os.path.join(folder, name), root)
            if layer_of(path) != index or not name.endswith(('.h', '.cpp')):
                continue
            sources[path] = index
            if name.endswith('.h'):
                headers.setdefault(name, set()).add(index)

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for path, index in sorted(sources.items()):
    with open(os.path.join(root, path), encoding='utf-8') as source:
        text = source.read()
    for match in include.finditer(text):
        found = headers.get(os.path.basename(match.group(1)))
        if found and min(found) > index:
            line = text.count('\n', 0, match.start()) + 1
            faults.append(f'{path}:{line}: {layers[index]} includes "{match.group(1)}" '
                          f'of {layers[min(found)]}')

for fault in faults:
    print(fault)
print(f'{len(sources)} files checked, {len(faults)} upward includes')
sys.exit(1 if faults else 0)
