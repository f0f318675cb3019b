#!/usr/bin/env python3
"""Writes the reference tables of the elementary-function sweeps:
tests/math/{exp,log,pow,trig,atrig,hyperbolic}_ref.inc.

  gen_refs.py [--count N] [--out DIR] [GROUP...]   (default: all six groups)

--count replaces the number of points of every range (for a denser check
outside the tree, with --out).

Each sweep range draws its arguments with splitmix64 from a seed over a
range of bit patterns, exactly as tests/math/elementary_sweep.h does, and
stores for every argument the correctly rounded result (double or float)
computed with mpmath at a working precision far beyond the format, together
with the rounding error of that result in 1/256 ulp, so that the test can
report fractional errors. An argument whose exact result overflows the
format is marked to be skipped.
"""
import multiprocessing
import os
import sys

import mpmath

import fp

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
OUT = os.path.join(ROOT, 'tests', 'math')

SKIP = -128
MASK64 = 0xFFFFFFFFFFFFFFFF
PIO2 = fp.bits_to_double(0x3FF921FB54442D18)

D, F = 'd', 'f'


def dbits(x):
    return fp.double_to_bits(x)


def fb(x):
    return fp.float_to_bits(x)


# ---------------------------------------------------------------------------
# Functions: name -> (format, number of arguments, exact function)

def _pow(x, y):
    if x < 0:
        return mpmath.power(-x, y) * (-1 if int(y) % 2 else 1)
    return mpmath.power(x, y)


def _log2l(x):
    return mpmath.log(x, 2)


FUNCS = {}
for base, f in [('exp', mpmath.exp), ('exp2', lambda x: mpmath.power(2, x)),
                ('exp10', lambda x: mpmath.power(10, x)), ('expm1', mpmath.expm1),
                ('log', mpmath.log), ('log2', lambda x: mpmath.log(x, 2)),
                ('log10', mpmath.log10), ('log1p', mpmath.log1p),
                ('sin', mpmath.sin), ('cos', mpmath.cos), ('tan', mpmath.tan),
                ('asin', mpmath.asin), ('acos', mpmath.acos), ('atan', mpmath.atan),
                ('sinh', mpmath.sinh), ('cosh', mpmath.cosh), ('tanh', mpmath.tanh),
                ('asinh', mpmath.asinh), ('acosh', mpmath.acosh), ('atanh', mpmath.atanh)]:
    FUNCS[base] = (D, 1, f)
    FUNCS[base + 'f'] = (F, 1, f)
FUNCS['log2l'] = (D, 1, _log2l)
FUNCS['pow'] = (D, 2, _pow)
FUNCS['powf'] = (F, 2, _pow)
FUNCS['atan2'] = (D, 2, lambda y, x: mpmath.atan2(y, x))
FUNCS['atan2f'] = (F, 2, lambda y, x: mpmath.atan2(y, x))


# ---------------------------------------------------------------------------
# Ranges: (label, xlo, xhi, xsign, [ylo, yhi, ysign], mode, count)
# Magnitudes are given as values and turned into bit patterns of the format.

POS, NEG, BOTH = 0, 1, 2
N = 400  # points per range


def r1(label, lo, hi, sign, count=N, mode=0):
    return dict(label=label, x=(lo, hi, sign), y=None, mode=mode, count=count)


def r2(label, x, y, count=N, mode=0):
    return dict(label=label, x=x, y=y, mode=mode, count=count)


def near_pio2(label, nlo, nhi, sign, count=N):
    return dict(label=label, x=(nlo, nhi, sign), y=None, mode=2, count=count, integers=True)


DMAX = fp.bits_to_double(0x7FEFFFFFFFFFFFFF)
DMIN_SUB = fp.bits_to_double(1)
FMAX = fp.bits_to_float(0x7F7FFFFF)
FMIN_SUB = fp.bits_to_float(1)

SWEEPS = {
    'exp': {
        'exp': [r1('|x| in [2^-28, 1]', 2**-28, 1.0, BOTH),
                r1('|x| in [1, 709.78]', 1.0, 709.78, BOTH),
                r1('x in [-745.13, -708.4]', 708.4, 745.13, NEG)],
        'expf': [r1('|x| in [2^-14, 1]', 2**-14, 1.0, BOTH),
                 r1('|x| in [1, 88.72]', 1.0, 88.72, BOTH),
                 r1('x in [-103.97, -87.34]', 87.34, 103.97, NEG)],
        'exp2': [r1('|x| in [2^-54, 1]', 2**-54, 1.0, BOTH),
                 r1('|x| in [1, 1023.99]', 1.0, 1023.99, BOTH),
                 r1('x in [-1074.9, -1022]', 1022.0, 1074.9, NEG)],
        'exp2f': [r1('|x| in [2^-25, 1]', 2**-25, 1.0, BOTH),
                  r1('|x| in [1, 127.99]', 1.0, 127.99, BOTH),
                  r1('x in [-149.9, -126]', 126.0, 149.9, NEG)],
        'exp10': [r1('|x| in [2^-30, 15.99]', 2**-30, 15.99, BOTH),
                  r1('|x| in [16, 307.6]', 16.0, 307.6, BOTH),
                  r1('x in [-323.3, -307.7]', 307.7, 323.3, NEG)],
        'exp10f': [r1('|x| in [2^-14, 7.99]', 2**-14, 7.99, BOTH),
                   r1('|x| in [8, 38.5]', 8.0, 38.5, BOTH),
                   r1('x in [-44.85, -37.93]', 37.93, 44.85, NEG)],
        'expm1': [r1('|x| in [2^-54, 0.25]', 2**-54, 0.25, BOTH),
                  r1('|x| in [0.25, 38.8]', 0.25, 38.8, BOTH),
                  r1('x in [38.8, 709.78]', 38.8, 709.78, POS)],
        'expm1f': [r1('|x| in [2^-25, 0.25]', 2**-25, 0.25, BOTH),
                   r1('|x| in [0.25, 18.7]', 0.25, 18.7, BOTH),
                   r1('x in [18.7, 88.72]', 18.7, 88.72, POS)],
    },
    'log': {
        'log': [r1('x subnormal', DMIN_SUB, 2**-1022, POS),
                r1('x in [2^-1022, max]', 2**-1022, DMAX, POS),
                r1('x in [0.5, 2]', 0.5, 2.0, POS),
                r1('x in [1 - 2^-19, 1 + 2^-19]', 1 - 2**-19, 1 + 2**-19, POS)],
        'logf': [r1('x subnormal', FMIN_SUB, 2**-126, POS),
                 r1('x in [2^-126, max]', 2**-126, FMAX, POS),
                 r1('x in [0.5, 2]', 0.5, 2.0, POS),
                 r1('x in [1 - 2^-8, 1 + 2^-8]', 1 - 2**-8, 1 + 2**-8, POS)],
        'log2': [r1('x subnormal', DMIN_SUB, 2**-1022, POS),
                 r1('x in [2^-1022, max]', 2**-1022, DMAX, POS),
                 r1('x in [0.5, 2]', 0.5, 2.0, POS)],
        'log2f': [r1('x subnormal', FMIN_SUB, 2**-126, POS),
                  r1('x in [2^-126, max]', 2**-126, FMAX, POS),
                  r1('x in [0.5, 2]', 0.5, 2.0, POS)],
        'log2l': [r1('x in [2^-1022, max]', 2**-1022, DMAX, POS),
                  r1('x in [0.5, 2]', 0.5, 2.0, POS)],
        'log10': [r1('x subnormal', DMIN_SUB, 2**-1022, POS),
                  r1('x in [2^-1022, max]', 2**-1022, DMAX, POS),
                  r1('x in [0.5, 2]', 0.5, 2.0, POS)],
        'log10f': [r1('x subnormal', FMIN_SUB, 2**-126, POS),
                   r1('x in [2^-126, max]', 2**-126, FMAX, POS),
                   r1('x in [0.5, 2]', 0.5, 2.0, POS)],
        'log1p': [r1('|x| in [2^-60, 2^-29]', 2**-60, 2**-29, BOTH),
                  r1('x in [-0.2929, 0.4142]', 2**-29, 0.2929, BOTH),
                  r1('x in (-1, -0.2929]', 0.2929, 1 - 2**-53, NEG),
                  r1('x in [0.4142, 2^53]', 0.4142, 2.0**53, POS),
                  r1('x in [2^53, max]', 2.0**53, DMAX, POS)],
        'log1pf': [r1('|x| in [2^-30, 2^-15]', 2**-30, 2**-15, BOTH),
                   r1('x in [-0.2929, 0.4142]', 2**-15, 0.2929, BOTH),
                   r1('x in (-1, -0.2929]', 0.2929, 1 - 2**-24, NEG),
                   r1('x in [0.4142, 2^53]', 0.4142, 2.0**53, POS),
                   r1('x in [2^53, max]', 2.0**53, FMAX, POS)],
    },
    'pow': {
        'pow': [r2('x in [2^-10, 2^10], |y| in [2^-10, 64]', (2**-10, 2**10, POS), (2**-10, 64.0, BOTH)),
                r2('|x - 1| <= 2^-24, |y| in [2^31, 2^33]', (1 - 2**-24, 1 + 2**-24, POS),
                   (2.0**31, 2.0**33, BOTH)),
                r2('x in [2^-1074, max], |y| in [2^-8, 2]', (DMIN_SUB, DMAX, POS), (2**-8, 2.0, BOTH)),
                r2('x in [2^-40, 2^-30], y in [26, 34]', (2**-40, 2**-30, POS), (26.0, 34.0, POS)),
                r2('x in [-32, -2^-5], integral |y| in [1, 200]', (2**-5, 32.0, NEG), (1.0, 200.0, BOTH),
                   mode=1),
                # |1 - x| <= 2^-20 with |y| > 2^31: the near-one series, with
                # results from about 2^-1074 to 2^-370 and from 2^370 up
                r2('x in [1 - 2^-21, 1 - 2^-22], y in [2^31, 2^32]', (1 - 2**-21, 1 - 2**-22, POS),
                   (2.0**31, 2.0**32, POS), count=1200),
                r2('x in [1 + 2^-23, 1 + 2^-21], y in [-2^33, -2^31]', (1 + 2**-23, 1 + 2**-21, POS),
                   (2.0**31, 2.0**33, NEG), count=1200),
                r2('x in [1 - 2^-20, 1 - 2^-30], |y| in [2^31, 2^41]', (1 - 2**-20, 1 - 2**-30, POS),
                   (2.0**31, 2.0**41, BOTH), count=1200)],
        'powf': [r2('x in [2^-4, 2^4], |y| in [2^-6, 30]', (2**-4, 2.0**4, POS), (2**-6, 30.0, BOTH)),
                 r2('|x - 1| <= 2^-20, |y| in [2^27, 2^29]', (1 - 2**-20, 1 + 2**-20, POS),
                    (2.0**27, 2.0**29, BOTH)),
                 r2('x in [2^-149, max], |y| in [2^-6, 2]', (FMIN_SUB, FMAX, POS), (2**-6, 2.0, BOTH)),
                 r2('x in [2^-12, 2^-8], y in [12, 16]', (2**-12, 2**-8, POS), (12.0, 16.0, POS)),
                 r2('x in [-8, -2^-3], integral |y| in [1, 40]', (2**-3, 8.0, NEG), (1.0, 40.0, BOTH),
                    mode=1)],
    },
    'trig': {},
    'atrig': {
        'asin': [r1('|x| in [2^-30, 0.5]', 2**-30, 0.5, BOTH), r1('|x| in [0.5, 1]', 0.5, 1.0, BOTH)],
        'asinf': [r1('|x| in [2^-12, 0.5]', 2**-12, 0.5, BOTH), r1('|x| in [0.5, 1]', 0.5, 1.0, BOTH)],
        'acos': [r1('|x| in [2^-57, 0.5]', 2**-57, 0.5, BOTH), r1('|x| in [0.5, 1]', 0.5, 1.0, BOTH)],
        'acosf': [r1('|x| in [2^-26, 0.5]', 2**-26, 0.5, BOTH), r1('|x| in [0.5, 1]', 0.5, 1.0, BOTH)],
        'atan': [r1('|x| in [2^-27, 0.4375]', 2**-27, 0.4375, BOTH),
                 r1('|x| in [0.4375, 2.4375]', 0.4375, 2.4375, BOTH),
                 r1('|x| in [2.4375, 2^66]', 2.4375, 2.0**66, BOTH)],
        'atanf': [r1('|x| in [2^-12, 0.4375]', 2**-12, 0.4375, BOTH),
                  r1('|x| in [0.4375, 2.4375]', 0.4375, 2.4375, BOTH),
                  r1('|x| in [2.4375, 2^26]', 2.4375, 2.0**26, BOTH)],
        'atan2': [r2('|y|, |x| in [2^-20, 2^20]', (2**-20, 2.0**20, BOTH), (2**-20, 2.0**20, BOTH)),
                  r2('|y|, |x| in [1e-300, 1e300]', (1e-300, 1e300, BOTH), (1e-300, 1e300, BOTH))],
        'atan2f': [r2('|y|, |x| in [2^-10, 2^10]', (2**-10, 2.0**10, BOTH), (2**-10, 2.0**10, BOTH)),
                   r2('|y|, |x| in [1e-37, 1e37]', (1e-37, 1e37, BOTH), (1e-37, 1e37, BOTH))],
    },
    'hyperbolic': {
        'sinh': [r1('|x| in [2^-28, 1]', 2**-28, 1.0, BOTH), r1('|x| in [1, 22]', 1.0, 22.0, BOTH),
                 r1('|x| in [22, 710.47]', 22.0, 710.47, BOTH)],
        'sinhf': [r1('|x| in [2^-12, 1]', 2**-12, 1.0, BOTH), r1('|x| in [1, 9]', 1.0, 9.0, BOTH),
                  r1('|x| in [9, 89.41]', 9.0, 89.41, BOTH)],
        'cosh': [r1('|x| in [2^-28, 0.35]', 2**-28, 0.35, BOTH), r1('|x| in [0.35, 22]', 0.35, 22.0, BOTH),
                 r1('|x| in [22, 710.47]', 22.0, 710.47, BOTH)],
        'coshf': [r1('|x| in [2^-12, 0.35]', 2**-12, 0.35, BOTH), r1('|x| in [0.35, 9]', 0.35, 9.0, BOTH),
                  r1('|x| in [9, 89.41]', 9.0, 89.41, BOTH)],
        'tanh': [r1('|x| in [2^-28, 1]', 2**-28, 1.0, BOTH), r1('|x| in [1, 22]', 1.0, 22.0, BOTH)],
        'tanhf': [r1('|x| in [2^-12, 1]', 2**-12, 1.0, BOTH), r1('|x| in [1, 9]', 1.0, 9.0, BOTH)],
        'asinh': [r1('|x| in [2^-28, 2]', 2**-28, 2.0, BOTH), r1('|x| in [2, 2^28]', 2.0, 2.0**28, BOTH),
                  r1('|x| in [2^28, max]', 2.0**28, DMAX, BOTH)],
        'asinhf': [r1('|x| in [2^-28, 2]', 2**-28, 2.0, BOTH), r1('|x| in [2, 2^28]', 2.0, 2.0**28, BOTH),
                   r1('|x| in [2^28, max]', 2.0**28, FMAX, BOTH)],
        'acosh': [r1('x in [1, 2]', 1.0, 2.0, POS), r1('x in [2, 2^28]', 2.0, 2.0**28, POS),
                  r1('x in [2^28, max]', 2.0**28, DMAX, POS)],
        'acoshf': [r1('x in [1, 2]', 1.0, 2.0, POS), r1('x in [2, 2^28]', 2.0, 2.0**28, POS),
                   r1('x in [2^28, max]', 2.0**28, FMAX, POS)],
        'atanh': [r1('|x| in [2^-28, 0.5]', 2**-28, 0.5, BOTH), r1('|x| in [0.5, 1)', 0.5, 1 - 2**-53, BOTH)],
        'atanhf': [r1('|x| in [2^-28, 0.5]', 2**-28, 0.5, BOTH), r1('|x| in [0.5, 1)', 0.5, 1 - 2**-24, BOTH)],
    },
}

for name, tiny_d, tiny_f in [('sin', 2**-26, 2**-12), ('cos', 2**-27, 2**-12), ('tan', 2**-27, 2**-12)]:
    SWEEPS['trig'][name] = [
        r1('|x| in [2^-26, pi/4]', tiny_d, 0.785398, BOTH),
        r1('|x| in [pi/4, 2^20 pi/2]', 0.785398, 1647099.0, BOTH),
        r1('|x| in [2^20 pi/2, max]', 1647100.0, DMAX, BOTH),
        near_pio2('x near n pi/2, n in [1, 2^20]', 1, 2**20, BOTH),
        near_pio2('x near n pi/2, n in [2^20, 2^40]', 2**20, 2**40, BOTH)]
    SWEEPS['trig'][name + 'f'] = [
        r1('|x| in [2^-12, pi/4]', tiny_f, 0.785398, BOTH),
        r1('|x| in [pi/4, 9pi/4]', 0.785398, 7.0685835, BOTH),
        r1('|x| in [9pi/4, 2^28 pi/2]', 7.0685835, 4.2e8, BOTH),
        r1('|x| in [2^28 pi/2, max]', 4.2e8, FMAX, BOTH),
        near_pio2('x near n pi/2, n in [1, 2^16]', 1, 2**16, BOTH)]


# ---------------------------------------------------------------------------

def bits_of(v, fmt):
    return dbits(v) if fmt == D else fb(v)


def value_of(u, fmt):
    return fp.bits_to_double(u) if fmt == D else fp.bits_to_float(u)


def draw(state, lo, hi, sign, fmt, mode):
    state, r = fp.splitmix64(state)
    mag = lo + (r >> 1) % (hi - lo + 1)
    signbit = (1 << 63) if fmt == D else (1 << 31)
    if mode == 2:
        state, r2 = fp.splitmix64(state)
        delta = (r2 % 17) - 8
        prod = float(mag) * PIO2  # one rounded product, as the C side
        mag = dbits(prod) if fmt == D else fb(prod)
        mag += delta
    if sign == NEG or (sign == BOTH and (r & 1)):
        mag |= signbit
    return state, mag


def range_bits(rng, fmt, which):
    lo, hi, sign = rng[which]
    if rng.get('integers') and which == 'x':
        return lo, hi, sign
    return bits_of(lo, fmt), bits_of(hi, fmt), sign


def seed_of(name, index):
    h = 0xCBF29CE484222325
    for c in (name + ':' + str(index)).encode():
        h = ((h ^ c) * 0x100000001B3) & MASK64
    return h


def arguments(name, index, rng):
    fmt = FUNCS[name][0]
    xlo, xhi, xs = range_bits(rng, fmt, 'x')
    if rng['y'] is not None:
        ylo, yhi, ys = range_bits(rng, fmt, 'y')
    state = seed_of(name, index)
    out = []
    for _ in range(rng['count']):
        state, xb = draw(state, xlo, xhi, xs, fmt, rng['mode'])
        yb = 0
        if rng['y'] is not None:
            state, yb = draw(state, ylo, yhi, ys, fmt, 0)
            if rng['mode'] == 1:
                yv = float(int(value_of(yb, fmt)))
                yb = dbits(yv) if fmt == D else fb(yv)
        out.append((xb, yb))
    return out


def reference(args):
    name, xb, yb = args
    fmt, nargs, f = FUNCS[name]
    x = mpmath.mpf(value_of(xb, fmt))
    y = mpmath.mpf(value_of(yb, fmt))
    spec = fp.DOUBLE if fmt == D else fp.FLOAT
    # enough precision for the reduction of huge trigonometric arguments
    extra = max(0, int(mpmath.log(abs(x) + 1, 2))) if name.startswith(('sin', 'cos', 'tan')) else 0
    with mpmath.workprec(fp.WORK_PREC + extra):
        v = f(x, y) if nargs == 2 else f(x)
        if mpmath.isinf(v) or mpmath.isnan(v):
            return 0, SKIP
        u = fp.round_to_format(v, spec)
        if (u & ((1 << (63 if fmt == D else 31)) - 1)) >= (0x7FF0000000000000 if fmt == D else 0x7F800000):
            return 0, SKIP  # overflows the format
        rounded = fp.value_of_bits(u, spec)
        ulp = fp.ulp_of_bits(u, spec)
        corr = int(mpmath.nint((v - rounded) / ulp * 256))
        corr = max(-127, min(127, corr))
        return u, corr


def c_name(name):
    return name


def generate(group, count=None, out=OUT):
    funcs = SWEEPS[group]
    lines = ['/* Generated by tools/math/gen_refs.py: do not edit by hand.',
             ' * Correctly rounded results (mpmath) of the sweep arguments, with the',
             ' * rounding error of each in 1/256 ulp. */', '']
    pool = multiprocessing.Pool()
    for name, ranges in funcs.items():
        fmt, nargs, _ = FUNCS[name]
        jobs = []
        table = []
        offset = 0
        for index, rng in enumerate(ranges):
            if count:
                rng = dict(rng, count=count)
            args = arguments(name, index, rng)
            jobs.extend((name, xb, yb) for xb, yb in args)
            xlo, xhi, xs = range_bits(rng, fmt, 'x')
            ylo, yhi, ys = range_bits(rng, fmt, 'y') if rng['y'] is not None else (0, 0, 0)
            table.append((rng['label'], xlo, xhi, ylo, yhi, xs, ys, rng['mode'], nargs, rng['count'],
                          seed_of(name, index), offset))
            offset += rng['count']
        refs = pool.map(reference, jobs, chunksize=64)
        lines.append('static const struct sweep_range sweep_%s_ranges[] = {' % c_name(name))
        for t in table:
            lines.append('    {"%s", 0x%Xull, 0x%Xull, 0x%Xull, 0x%Xull, %d, %d, %d, %d, %d, 0x%016Xull, %d},' % t)
        lines.append('};')
        if fmt == D:
            lines.append('static const u64 sweep_%s_ref[] = {' % c_name(name))
            vals = ['0x%016Xull' % u for u, _ in refs]
            per = 4
        else:
            lines.append('static const u32 sweep_%s_ref[] = {' % c_name(name))
            vals = ['0x%08Xu' % u for u, _ in refs]
            per = 6
        for i in range(0, len(vals), per):
            lines.append('    ' + ', '.join(vals[i:i + per]) + ',')
        lines.append('};')
        lines.append('static const signed char sweep_%s_corr[] = {' % c_name(name))
        cs = [str(c) for _, c in refs]
        for i in range(0, len(cs), 20):
            lines.append('    ' + ','.join(cs[i:i + 20]) + ',')
        lines.append('};')
        lines.append('')
        skipped = sum(1 for _, c in refs if c == SKIP)
        print('%s: %d points%s' % (name, len(refs), (', %d skipped' % skipped) if skipped else ''))
    pool.close()
    path = os.path.join(out, group + '_ref.inc')
    with open(path, 'w') as f:
        f.write('\n'.join(lines))
    print('wrote', os.path.relpath(path, ROOT))


def main():
    import argparse
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--count', type=int, default=None)
    ap.add_argument('--out', default=OUT)
    ap.add_argument('groups', nargs='*')
    args = ap.parse_args()
    mpmath.mp.prec = fp.WORK_PREC
    for g in args.groups or list(SWEEPS):
        if g not in SWEEPS:
            sys.exit('unknown group ' + g)
        generate(g, args.count, args.out)


if __name__ == '__main__':
    main()
