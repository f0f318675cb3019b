#!/usr/bin/env python3
"""Computes the polynomial of atanf and writes it into math/atrigf.cc.

  gen_coeffs.py [--check]

atanf evaluates, on its reduced argument |x| <= 0.4375,
    atan(x) = x - x*(s1 + s2),  s1 = z*(a0 + w*(a2 + w*a4)),  s2 = w*(a1 + w*a3)
with z = x^2 and w = z^2, that is x - x*S(z) with S(z) = a0 z + a1 z^2 + ... + a4 z^5.
The five coefficients are the minimax set for the error relative to atan(x)
over the reduced interval (Remez exchange in mpmath), rounded to float. The
script prints the bound of the rounded set and stops with an error when it
is not below 2^-27 (an eighth of an ulp of float), so that the float
evaluation, not the approximation, dominates the error of atanf.

The block between the two marker lines in math/atrigf.cc is rewritten;
--check only verifies that the block holds the computed set.
"""
import argparse
import os
import re
import sys

import mpmath

import fp

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
TARGET = os.path.join(ROOT, 'math', 'atrigf.cc')
BEGIN = '// BEGIN atanf polynomial (tools/math/gen_coeffs.py)'
END = '// END atanf polynomial'

TERMS = 5
X_MAX = mpmath.mpf('0.4375')
BOUND_LOG2 = -27


def target(z):
    """(x - atan x)/x, the function S approximates."""
    x = mpmath.sqrt(z)
    return (x - mpmath.atan(x)) / x


def weight(z):
    """Turns an error of S into an error relative to atan(x)."""
    x = mpmath.sqrt(z)
    return x / mpmath.atan(x)


def basis(z):
    return [z ** (i + 1) for i in range(TERMS)]


def error(coeffs, z):
    return weight(z) * (target(z) - mpmath.fsum(c * b for c, b in zip(coeffs, basis(z))))


def remez(zmax, iterations=40, grid_points=6000):
    grid = [zmax * mpmath.mpf(k) / grid_points for k in range(1, grid_points + 1)]
    points = [zmax * mpmath.mpf(j + 1) / (TERMS + 1) for j in range(TERMS + 1)]
    coeffs, level = None, None
    for _ in range(iterations):
        a = mpmath.matrix(TERMS + 1, TERMS + 1)
        b = mpmath.matrix(TERMS + 1, 1)
        for j, z in enumerate(points):
            for i, v in enumerate(basis(z)):
                a[j, i] = v
            a[j, TERMS] = (-1) ** j / weight(z)
            b[j] = target(z)
        sol = mpmath.lu_solve(a, b)
        coeffs = [sol[i] for i in range(TERMS)]
        level = abs(sol[TERMS])
        values = [error(coeffs, z) for z in grid]
        # local extrema of the error, merged into an alternating set
        extrema = []
        for k, v in enumerate(values):
            left = values[k - 1] if k > 0 else None
            right = values[k + 1] if k + 1 < len(values) else None
            if (left is None or abs(v) >= abs(left)) and (right is None or abs(v) >= abs(right)):
                extrema.append((grid[k], v))
        alternating = []
        for z, v in extrema:
            if alternating and mpmath.sign(v) == mpmath.sign(alternating[-1][1]):
                if abs(v) > abs(alternating[-1][1]):
                    alternating[-1] = (z, v)
            else:
                alternating.append((z, v))
        while len(alternating) > TERMS + 1:
            if abs(alternating[0][1]) < abs(alternating[-1][1]):
                alternating.pop(0)
            else:
                alternating.pop()
        if len(alternating) < TERMS + 1:
            sys.exit('gen_coeffs: the exchange lost its alternation')
        new_points = [z for z, _ in alternating]
        peak = max(abs(v) for v in values)
        points = new_points
        if peak - level < level * mpmath.mpf('1e-6'):
            break
    return coeffs


def max_error(coeffs, zmax, grid_points=20000):
    return max(abs(error(coeffs, zmax * mpmath.mpf(k) / grid_points)) for k in range(1, grid_points + 1))


def block(bits_list, bound):
    lines = [BEGIN,
             '// Minimax for atan(x) = x - x*S(x^2) on |x| <= 0.4375, relative error',
             '// of the rounded set below 2^%.2f.' % bound,
             'constexpr float aT[5] = {' + ', '.join('fbits(0x%08Xu)' % b for b in bits_list) + '};',
             END]
    return '\n'.join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--check', action='store_true')
    args = ap.parse_args()
    mpmath.mp.prec = 200
    zmax = X_MAX ** 2
    coeffs = remez(zmax)
    bits_list = [fp.round_to_format(c, fp.FLOAT) for c in coeffs]
    rounded = [mpmath.mpf(fp.bits_to_float(b)) for b in bits_list]
    bound = float(mpmath.log(max_error(rounded, zmax), 2))
    print('atanf polynomial: relative error of the rounded set 2^%.2f' % bound)
    if bound >= BOUND_LOG2:
        sys.exit('gen_coeffs: bound 2^%.2f is not below 2^%d' % (bound, BOUND_LOG2))
    text = open(TARGET).read()
    pattern = re.compile(re.escape(BEGIN) + '.*?' + re.escape(END), re.S)
    if not pattern.search(text):
        sys.exit('gen_coeffs: no marked block in ' + TARGET)
    new_text = pattern.sub(lambda m: block(bits_list, bound), text)
    if args.check:
        if new_text != text:
            sys.exit('gen_coeffs: math/atrigf.cc does not hold the computed set')
        print('math/atrigf.cc holds the computed set')
        return
    with open(TARGET, 'w') as f:
        f.write(new_text)
    print('wrote', os.path.relpath(TARGET, ROOT))


if __name__ == '__main__':
    main()
