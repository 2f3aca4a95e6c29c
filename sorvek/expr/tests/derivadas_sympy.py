#!/usr/bin/env python3
"""Writes derivadas_sympy.inc: seeded random expressions with units over two
plain variables x and y, each at two points, with the value and both partial
derivatives that sympy gives, in base units. Run by hand from this folder
(Debian's python3-sympy), then commit the output; derivadas_sympy_test.cpp
reads it.

Sums only join quantities of one dimension, so that every expression has a
value; points where sympy's value or a derivative is not a finite real number
are left out, and so are points outside the domain of a subexpression (a
square root of a negative number, a division by zero), which sympy may
simplify away (sqrt(x)^2 is x). The cube root is the real one (sympy's
real_root)."""
import random

import sympy as sp

rng = random.Random(67)
X, Y = sp.symbols('x y', real=True)
R = sp.Rational
EXPRESIONES = 250
PUNTOS = 2
PROFUNDIDAD = 4

# Dimension (M, L, T) -> units of it, each with its factor to base units.
UNIDADES = {
    (1, 0, 0): [('g', R(1, 1000)), ('kg', 1), ('mg', R(1, 10**6)), ('t', 1000)],
    (0, 1, 0): [('m', 1), ('km', 1000), ('cm', R(1, 100))],
    (0, 0, 1): [('s', 1), ('min', 60), ('h', 3600)],
    (0, 1, -1): [('m/s', 1), ('km/h', R(1000, 3600))],
    (1, 1, 0): [('kg*m', 1), ('g*m', R(1, 1000))],
    (0, 2, 0): [('m^2', 1), ('km^2', 10**6)],
}
PLANA = (0, 0, 0)
# Products of two dimensions that give a third.
PRODUCTOS = {(1, 1, 0): ((1, 0, 0), (0, 1, 0)), (0, 2, 0): ((0, 1, 0), (0, 1, 0))}
NUMEROS = ['2', '3', '0.5', '1.5', '4', '0.25', '7', '2.5', '1']
FUNCIONES = {
    'sin': sp.sin, 'cos': sp.cos, 'tan': sp.tan, 'exp': sp.exp, 'ln': sp.log,
    'sqrt': sp.sqrt, 'cbrt': lambda u: sp.real_root(u, 3), 'atan': sp.atan,
    'asin': sp.asin, 'acos': sp.acos, 'sinh': sp.sinh, 'cosh': sp.cosh, 'tanh': sp.tanh,
    'abs': sp.Abs,
}
# The cases the issue names, first.
FIJAS = [
    ('y^2 * 5 g', Y**2 * 5 * R(1, 1000)),
    ('y * pi kg', Y * sp.pi),
    ('cbrt(x)', sp.real_root(X, 3)),
    ('cbrt(x) * y * 2 m', sp.real_root(X, 3) * Y * 2),
    ('x * y * 3 kg + y^2 * 5 g', X * Y * 3 + Y**2 * R(5, 1000)),
]


# What the subexpressions of the expression being built ask of a point:
# (kind, sympy expression), kinds 'no_negativo', 'positivo', 'unidad' (at
# most 1 in size) and 'no_cero'.
dominios = []


def numero():
    t = rng.choice(NUMEROS)
    return t, R(t)


def hoja(dim):
    if dim == PLANA:
        k = rng.random()
        if k < 0.35:
            return 'x', X
        if k < 0.7:
            return 'y', Y
        if k < 0.78:
            return 'pi', sp.pi
        return numero()
    unidad, factor = rng.choice(UNIDADES[dim])
    if rng.random() < 0.15:
        return f'pi {unidad}', sp.pi * factor
    t, v = numero()
    return f'{t} {unidad}', v * factor


def expr(dim, prof):
    if prof >= PROFUNDIDAD or rng.random() < 0.25:
        return hoja(dim)
    sub = lambda d: expr(d, prof + 1)
    reglas = ['suma', 'resta', 'mult', 'div', 'neg']
    if dim == PLANA:
        reglas += ['funcion', 'funcion', 'potencia', 'exponencial']
    if dim in PRODUCTOS:
        reglas += ['partes']
    if dim == (0, 1, -1):
        reglas += ['velocidad']
    regla = rng.choice(reglas)
    if regla in ('suma', 'resta'):
        (a, sa), (b, sb) = sub(dim), sub(dim)
        return (f'({a}) + ({b})', sa + sb) if regla == 'suma' else (f'({a}) - ({b})', sa - sb)
    if regla == 'mult':
        (a, sa), (b, sb) = (sub(dim), sub(PLANA)) if rng.random() < 0.5 else (sub(PLANA), sub(dim))
        return f'({a}) * ({b})', sa * sb
    if regla == 'div':
        otra = rng.choice([PLANA] + list(UNIDADES)) if dim == PLANA else PLANA
        arriba = otra if dim == PLANA else dim
        (a, sa), (b, sb) = sub(arriba), sub(otra)
        dominios.append(('no_cero', sb))
        return f'({a}) / ({b})', sa / sb
    if regla == 'neg':
        a, sa = sub(dim)
        return f'-({a})', -sa
    if regla == 'funcion':
        nombre = rng.choice(list(FUNCIONES))
        a, sa = sub(PLANA)
        pide = {'sqrt': 'no_negativo', 'ln': 'positivo', 'asin': 'unidad', 'acos': 'unidad'}
        if nombre in pide:
            dominios.append((pide[nombre], sa))
        return f'{nombre}({a})', FUNCIONES[nombre](sa)
    if regla == 'potencia':
        k = rng.choice([2, 3, -1])
        a, sa = sub(PLANA)
        if k < 0:
            dominios.append(('no_cero', sa))
        return (f'({a})^({k})' if k < 0 else f'({a})^{k}'), sa**k
    if regla == 'exponencial':
        a, sa = sub(PLANA)
        return f'2^({a})', 2**sa
    if regla == 'partes':
        d1, d2 = PRODUCTOS[dim]
        (a, sa), (b, sb) = sub(d1), sub(d2)
        return f'({a}) * ({b})', sa * sb
    (a, sa), (b, sb) = sub((0, 1, 0)), sub((0, 0, 1))
    dominios.append(('no_cero', sb))
    return f'({a}) / ({b})', sa / sb


def real(e, punto):
    v = sp.N(e.subs(punto), 30)
    if not v.is_number or v.has(sp.zoo, sp.oo, -sp.oo, sp.nan):
        return None
    re, im = v.as_real_imag()
    if abs(im) > 1e-25 or abs(re) > 1e12:
        return None
    return float(re)


def en_dominio(punto, pedidos):
    for tipo, e in pedidos:
        v = real(e, punto)
        if v is None:
            return False
        if tipo == 'no_negativo' and v < 0 or tipo == 'positivo' and v <= 0:
            return False
        if tipo == 'unidad' and abs(v) > 1 or tipo == 'no_cero' and abs(v) < 1e-12:
            return False
    return True


def filas(texto, f, pedidos=()):
    fx, fy = sp.diff(f, X), sp.diff(f, Y)
    out = []
    for _ in range(12):
        if len(out) == PUNTOS:
            break
        x = round(rng.uniform(-2.5, 2.5), 2)
        y = round(rng.uniform(-2.5, 2.5), 2)
        # The binary64 values the test binds, exactly.
        punto = {X: sp.Rational(float(x)), Y: sp.Rational(float(y))}
        vals = [real(e, punto) for e in (f, fx, fy)]
        if any(v is None for v in vals) or not en_dominio(punto, pedidos):
            continue
        out.append((texto, x, y, *vals))
    return out


def main():
    todas = []
    for texto, f in FIJAS:
        todas += filas(texto, f)
    while len(todas) < 2 * EXPRESIONES:
        dim = rng.choice([PLANA, PLANA] + list(UNIDADES))
        dominios.clear()
        texto, f = expr(dim, 0)
        todas += filas(texto, f, list(dominios))
    with open('derivadas_sympy.inc', 'w') as out:
        out.write('// Written by derivadas_sympy.py; do not edit.\n')
        out.write('// {expression, x, y, value, d/dx, d/dy}, values in base units.\n')
        for texto, x, y, f, fx, fy in todas:
            out.write(f'{{"{texto}", {x!r}, {y!r}, {f!r}, {fx!r}, {fy!r}}},\n')


main()
