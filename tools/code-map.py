#!/usr/bin/env python3
# Writes CODE-MAP.md: one line a tracked file, taken from the comment that opens it.
# Usage: python3 tools/code-map.py > CODE-MAP.md
import subprocess, re, os
files = subprocess.run(['git','ls-files'], capture_output=True, text=True).stdout.split()
out = ['# Code map', '', 'One line a file: what it owns. Kept current with the code.', '']
cur = None
for f in sorted(files, key=lambda p: (os.path.dirname(p), p)):
    if f.startswith('tests/') and '/golden/' in f: continue
    if f.startswith('data/') and f.count('/') > 2: continue
    if f.startswith('tests/data/corpus/') and not f.endswith('.md'): continue
    d = os.path.dirname(f) or '.'
    if d != cur:
        out += ['', f'## {d}/', '']
        cur = d
    desc = ''
    try:
        with open(f, errors='replace') as fh:
            lines = fh.read(4000).splitlines()
    except Exception:
        lines = []
    buf = []
    for ln in lines[:12]:
        s = ln.strip()
        m = re.match(r'^(//|#|\.\\")\s?(.*)', s)
        if m and not s.startswith('#include') and not s.startswith('#pragma') and not s.startswith('#!'):
            buf.append(m.group(2))
        elif buf or (s and not s.startswith('#!')):
            if buf: break
    desc = ' '.join(buf)
    if f == 'CODE-MAP.md':
        desc = 'this list.'
    if f == 'README.md':
        desc = 'the two commands for a fresh machine, what kolvane is, how to start and build it.'
    if not desc:
        base, ext = os.path.splitext(f)
        if ext == '.cpp' and base + '.h' in files:
            desc = f'implementation of `{os.path.basename(base)}.h`.'
        elif f.startswith('tests/') and f.endswith('_test.cpp'):
            desc = f'tests of {os.path.basename(f)[:-9].replace("_", " ")}.'
        elif os.path.basename(f) == 'CMakeLists.txt':
            desc = 'build rules of this folder.'
        elif f == 'README.md' or not f:
            desc = ''
        elif f == '.clang-format':
            desc = 'the project\'s source format.'
        elif f == '.gitignore':
            desc = 'build folders and editor files git leaves alone.'
    desc = re.sub(r'\s+', ' ', desc)
    if len(desc) > 160:
        cut = desc[:160]
        end = cut.rfind('. ')
        desc = cut[:end + 1] if end > 40 else cut[:cut.rfind(' ')] + ' …'
    out.append(f'- `{f}`: {desc}' if desc else f'- `{f}`')
print('\n'.join(out))
