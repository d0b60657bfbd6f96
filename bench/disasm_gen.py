#!/usr/bin/env python3
"""Writes a large C file of varied functions (integer and floating-point
arithmetic, loops, branches, switches, pointer walks, calls) whose i386 code
the disassembly benchmark lists. Deterministic for a given count.

usage: disasm_gen.py FUNCTIONS > big.c
       disasm_gen.py FUNCTIONS PARTS FOLDER   (FOLDER/part0.c ... one file per
       part, the same functions in the same order, so that the parts compile
       side by side; a call into another part is declared where it is made)
"""
import random
import sys

rng = random.Random(20240611)


def expr(vars_, depth=0):
    if depth > 2 or rng.random() < 0.3:
        return rng.choice(vars_ + [str(rng.randint(1, 1000))])
    op = rng.choice(["+", "-", "*", "^", "&", "|", "<<", ">>"])
    a, b = expr(vars_, depth + 1), expr(vars_, depth + 1)
    if op in ("<<", ">>"):
        b = str(rng.randint(1, 7))
    return f"({a} {op} {b})"


def function(i, count):
    kind = rng.randrange(6)
    lines = []
    if kind == 0:  # integer loop over an array
        lines.append(f"int f{i}(const int *p, int n, int k) {{")
        lines.append("    int s = k, t = 0;")
        lines.append("    for (int j = 0; j < n; ++j) {")
        lines.append(f"        s += {expr(['p[j]', 's', 'k', 'j'])};")
        lines.append(f"        if (s > {rng.randint(100, 9999)}) t ^= s >> {rng.randint(1, 5)};")
        lines.append("    }")
        lines.append(f"    return s + t * {rng.randint(2, 17)};")
    elif kind == 1:  # switch
        lines.append(f"int f{i}(int x, int y) {{")
        lines.append("    switch (x & 15) {")
        for c in range(rng.randint(4, 12)):
            lines.append(f"    case {c}: return {expr(['x', 'y'])};")
        lines.append(f"    default: return {expr(['x', 'y'])};")
        lines.append("    }")
    elif kind == 2:  # floating point
        lines.append(f"double f{i}(double a, double b, int n) {{")
        lines.append(f"    double r = a * {rng.uniform(0.5, 3):.3f} + b;")
        lines.append("    for (int j = 0; j < n; ++j) r = r * 0.5 + (double)j / (b + 1.0);")
        lines.append(f"    return r > {rng.uniform(1, 100):.2f} ? r - a : r + b * (double)n;")
    elif kind == 3:  # struct and pointer walk
        lines.append(f"int f{i}(struct node *n) {{")
        lines.append("    int s = 0;")
        lines.append("    while (n) {")
        lines.append(f"        s += n->v[{rng.randrange(4)}] * {rng.randint(2, 9)} + n->v[{rng.randrange(4)}];")
        lines.append("        if (n->flags & 4) s ^= n->v[0];")
        lines.append("        n = n->next;")
        lines.append("    }")
        lines.append("    return s;")
    elif kind == 4:  # calls into earlier functions
        lines.append(f"int f{i}(int x, int y) {{")
        targets = [j for j in range(max(0, i - 50), i)]
        calls = []
        for _ in range(rng.randint(1, 4)):
            if targets:
                j = rng.choice(targets)
                calls.append(j)
        lines.append(f"    int r = {expr(['x', 'y'])};")
        for j in calls:
            lines.append(f"    r += g{j}(r, y);")
        lines.append("    return r;")
    else:  # 64-bit arithmetic without division
        lines.append(f"long long f{i}(long long a, unsigned b) {{")
        lines.append(f"    long long r = a * {rng.randint(3, 99)} + (long long)b;")
        lines.append(f"    r ^= r >> {rng.randint(1, 40)};")
        lines.append("    return r + (a < 0 ? -r : r * 3);")
    lines.append("}")
    # A uniform entry point per function so that calls have one signature.
    sig = {0: "int g{i}(int x, int y) {{ int a[4] = {{x, y, x + y, x - y}}; return f{i}(a, 4, y); }}",
           1: "int g{i}(int x, int y) {{ return f{i}(x, y); }}",
           2: "int g{i}(int x, int y) {{ return (int)f{i}((double)x, (double)y, y & 7); }}",
           3: "int g{i}(int x, int y) {{ struct node n = {{0, {{x, y, x, y}}, x}}; return f{i}(&n); }}",
           4: "int g{i}(int x, int y) {{ return f{i}(x, y); }}",
           5: "int g{i}(int x, int y) {{ return (int)f{i}((long long)x, (unsigned)y); }}"}[kind]
    lines.append("__declspec(dllexport) " + sig.format(i=i))
    return "\n".join(lines)


HEADER = "struct node { struct node *next; int v[4]; int flags; };"


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    if len(sys.argv) < 4:
        print(HEADER)
        print("int _fltused;")
        for i in range(count):
            print(function(i, count))
        return
    parts, folder = int(sys.argv[2]), sys.argv[3]
    per_part = (count + parts - 1) // parts
    for k in range(parts):
        first, last = k * per_part, min(count, (k + 1) * per_part)
        with open(f"{folder}/part{k}.c", "w") as f:
            f.write(HEADER + "\n")
            if k == 0:
                f.write("int _fltused;\n")
            for i in range(first, last):
                text = function(i, count)
                # Calls reach back at most 50 functions, some into the part before.
                for j in range(max(0, i - 50), first):
                    if f"g{j}(" in text:
                        f.write(f"int g{j}(int x, int y);\n")
                f.write(text + "\n")


if __name__ == "__main__":
    main()
