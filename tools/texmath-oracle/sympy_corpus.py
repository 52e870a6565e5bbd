#!/usr/bin/python3
"""Writes vexo/internal/texmath/testdata/corpus/sympy.txt: formulas that sympy.latex
(Debian's python3-sympy) writes for random expressions drawn from a fixed seed, one a line.
Usage: tools/texmath-oracle/sympy_corpus.py [count] (3000 by default)
"""
import os
import random
import sys

import sympy as sp

count = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
rng = random.Random(20261217)
x, y, z, n, k, t = sp.symbols("x y z n k t")
alpha, theta, omega = sp.symbols("alpha theta omega")
f = sp.Function("f")
atoms = [x, y, z, n, k, t, alpha, theta, omega, sp.pi, sp.E, sp.I, sp.oo]


def leaf():
    r = rng.random()
    if r < 0.55:
        return rng.choice(atoms[:9])
    if r < 0.8:
        return sp.Integer(rng.randint(1, 12))
    if r < 0.9:
        return sp.Rational(rng.randint(1, 9), rng.randint(2, 9))
    return rng.choice(atoms[9:12])


# Functions of numbers evaluate (a gamma of a large integer would take ages), so those take
# symbols only.
def expr(depth):
    if depth <= 0 or rng.random() < 0.2:
        return leaf()
    a = lambda: expr(depth - 1)
    kinds = [
        lambda: a() + a(), lambda: a() - a(), lambda: a() * a(), lambda: a() / a(),
        lambda: a() ** rng.choice([2, 3, -1, n, sp.Rational(1, 2), x]), lambda: sp.sqrt(a()), lambda: sp.root(a(), rng.randint(3, 5)),
        lambda: sp.sin(a()), lambda: sp.cos(a()), lambda: sp.tan(a()), lambda: sp.exp(a()),
        lambda: sp.log(a()), lambda: sp.Abs(a()), lambda: sp.factorial(rng.choice([n, k, x])),
        lambda: sp.binomial(n, k), lambda: sp.floor(a()), lambda: sp.ceiling(a()),
        lambda: sp.conjugate(a()), lambda: sp.gamma(rng.choice([x, z, alpha])), lambda: sp.atan(a()), lambda: sp.sinh(a()),
        lambda: f(a()), lambda: sp.Derivative(f(x), x), lambda: sp.Derivative(a(), x, 2),
        lambda: sp.Integral(a(), x), lambda: sp.Integral(a(), (x, 0, rng.choice([1, sp.oo, y]))),
        lambda: sp.Sum(a(), (n, 1, rng.choice([10, sp.oo, k]))), lambda: sp.Product(a(), (k, 1, n)),
        lambda: sp.Limit(a(), x, rng.choice([0, sp.oo])),
        lambda: sp.Matrix(2, 2, [leaf() for _ in range(4)]), lambda: sp.Max(a(), a()),
        lambda: sp.Piecewise((a(), x > 0), (a(), True)), lambda: sp.Mod(a(), n),
    ]
    return rng.choice(kinds)()


root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
out = os.path.join(root, "vexo/internal/texmath/testdata/corpus")
os.makedirs(out, exist_ok=True)
seen, lines = set(), []
relations = [lambda a, b: a, sp.Eq, sp.Lt, sp.Ge]
while len(lines) < count:
    try:
        # Unevaluated: sympy would otherwise integrate numerically to order two numbers.
        with sp.evaluate(False):
            e = rng.choice(relations)(expr(rng.randint(1, 4)), expr(rng.randint(0, 2)))
        s = sp.latex(e).replace("\n", " ")
    except (TypeError, ValueError, ZeroDivisionError):
        continue  # a draw that sympy refuses, such as an order between complex numbers
    if s not in seen:
        seen.add(s)
        lines.append(s)
with open(os.path.join(out, "sympy.txt"), "w", encoding="utf-8") as fh:
    fh.write("\n".join(lines) + "\n")
