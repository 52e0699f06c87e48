#!/usr/bin/env python3
"""Cycles per iteration of a function's innermost loops, as llvm-mca estimates them for a core.

Reads GCC's assembly for aarch64, finds each loop in the named function (a label that a later
conditional branch jumps back to, with no other such loop inside it), and runs llvm-mca on its
body. Code on the loop's rarely taken side paths (a far pair of curve inputs, say) is in the
body too where the compiler leaves it there, so the figures are an upper estimate of the common
path. Only innermost loops are read: a kernel loop with a loop inside it counts once per pass of
the inner loop, so the kernels write out what they do twice per sample rather than loop over it.
Usage: mca-loops.py ASM FUNCTION_SUBSTRING CPU   (prints one line per loop: first line, cycles)
"""
import os
import re
import subprocess
import sys

asm_path, wanted, cpu = sys.argv[1:4]
lines = open(asm_path).read().split('\n')
demangled = subprocess.run(['c++filt'], input='\n'.join(lines), capture_output=True, text=True).stdout.split('\n')

# The function's lines: from its label to the next .size directive.
start = next((i for i, l in enumerate(demangled) if l.endswith(':') and wanted in l and not l.startswith('.')), None)
if start is None:
    sys.exit(0)   # not in this build: no loops to report
end = next(i for i in range(start, len(lines)) if lines[i].strip().startswith('.size'))
body = lines[start:end]

labels = {m.group(1): i for i, l in enumerate(body) if (m := re.match(r'^(\.L\w+):', l))}
branch = re.compile(r'^\s+(b\.?(?:eq|ne|lt|le|gt|ge|hi|hs|lo|ls|mi|pl|cc|cs|vs|vc)|cbn?z|tbn?z)\s+.*?(\.L\w+)\s*$')
loops = []
for i, l in enumerate(body):
    m = branch.match(l)
    if m and m.group(2) in labels and labels[m.group(2)] < i:
        loops.append((labels[m.group(2)], i))
innermost = [(a, b) for (a, b) in loops if not any(a < c and d < b for (c, d) in loops if (c, d) != (a, b))]

for a, b in sorted(innermost):
    code = [l for l in body[a + 1:b + 1] if l.startswith('\t') and not l.strip().startswith('.')]
    if len(code) < 8:
        continue   # a copy or a clear, not a kernel's loop
    result = subprocess.run([os.environ.get ('LLVM_MCA', 'llvm-mca'), '-mtriple=aarch64-linux-gnu', '-mcpu=' + cpu, '-iterations=200'],
                            input='\n'.join(code) + '\n', capture_output=True, text=True)
    cycles = re.search(r'Total Cycles:\s+(\d+)', result.stdout)
    per = int(cycles.group(1)) / 200 if cycles else float('nan')
    print(f'{a}\t{len(code)} instructions\t{per:.1f} cycles per iteration')
