#!/usr/bin/env python3
"""Prints the table of Estudio.FieldAgreesWithSympy: the gradient of each
target over the grid of two knobs, x over -2..1 and y over -1..3 in 3 by 3
points, by sympy, in the unit each target shows (g, kg, m, or none). Run by
hand (Debian's python3-sympy) and paste the output into estudio_test.cpp."""
import sympy as sp

X, Y = sp.symbols('x y', real=True)
AX, BX, AY, BY, N = -2.0, 1.0, -1.0, 3.0, 3
OBJETIVOS = [
    ('(y^3 * 5 g) * x', Y**3 * 5 * X),
    ('(y * pi kg) * x^3', Y * sp.pi * X**3),
    ('cbrt(x) * y^3', sp.real_root(X, 3) * Y**3),
    ('x^2 * y * 3 m + y^3 * 2 m', X**2 * Y * 3 + Y**3 * 2),
]

for texto, f in OBJETIVOS:
    fx, fy = sp.diff(f, X), sp.diff(f, Y)
    u, v = [], []
    for j in range(N):
        y = j * ((BY - AY) / (N - 1)) + AY
        for i in range(N):
            x = i * ((BX - AX) / (N - 1)) + AX
            punto = {X: sp.Rational(x), Y: sp.Rational(y)}
            u.append(float(sp.N(fx.subs(punto), 30)))
            v.append(float(sp.N(fy.subs(punto), 30)))
    print(f'      {{"{texto}",')
    print('       {' + ', '.join(repr(a) for a in u) + '},')
    print('       {' + ', '.join(repr(a) for a in v) + '}},')
