#!/usr/bin/env python3
"""Writes the reference tables of the complex-function and Bessel-function
sweeps: tests/math/complex_ref.inc, complexf_ref.inc, bessel_ref.inc and
besself_ref.inc.

  gen_complex_refs.py [output directory]   (default tests/math)

Every argument is drawn from a fixed seed over the ranges listed below. For
each one the exact result is computed with mpmath at a working precision
that is raised until each part, rounded to the format, no longer changes, so
that a part much smaller than the modulus (a real part near a zero of cos,
say) is still exact. A row holds the argument bits, each part as its
nearest value and the rest (exact minus nearest, rounded), and the index of
the range; an argument whose result overflows in either part is left out.
The Bessel rows also say whether the point lies near a zero of the function
(the value below an eighth of the envelope sqrt(2/(pi x)), or a relative
condition number above 4 below x = 2); there the tests measure the error in
units of the last place of max(|f(x)|, 1).
"""
import math
import multiprocessing
import os
import random
import sys

import mpmath

import gen_math2_refs as g

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
D, F = g.DOUBLE, g.FLOAT


def exact_parts(fn, args, fmt):
    """(re_hi, re_lo, im_hi, im_lo) of fn(*args), or None when a part is
    not finite in the format."""
    last = None
    # Enough bits for the parts of the tiny and huge arguments to survive
    # sums such as 1 + z^2 exactly.
    exps = [abs(math.frexp(v)[1]) for a in args for v in (a.real, a.imag) if v != 0]
    prec = 200 + 2 * max(exps + [0])
    while prec <= 12800:
        with mpmath.workprec(prec):
            v = mpmath.mpc(fn(*[mpmath.mpc(mpmath.mpf(a.real), mpmath.mpf(a.imag)) for a in args]))
            if not (mpmath.isfinite(v.real) and mpmath.isfinite(v.imag)):
                return None
            cur = (g.nearest_and_rest(v.real, fmt) if v.real != 0 else (0, 0),
                   g.nearest_and_rest(v.imag, fmt) if v.imag != 0 else (0, 0))
        if cur == last:
            break
        last = cur
        prec *= 2
    (rh, rl), (ih, il) = last
    inf = 0x7FF0000000000000 if fmt == D else 0x7F800000
    mask = 0x7FFFFFFFFFFFFFFF if fmt == D else 0x7FFFFFFF
    if (rh & mask) >= inf or (ih & mask) >= inf:
        return None
    return rh, rl, ih, il


# ---------------------------------------------------------------------------
# Argument ranges. Each range is a function of the random generator giving
# one complex argument (double values).

def uni(rng, a, b):
    return a + (b - a) * rng.random()


def expo(rng, lo, hi):
    return g.rand_double(rng, lo, hi, signed=True)


def c(re, im):
    return complex(re, im)


def near_circle(rng):
    r = 1.0 + math.copysign(math.ldexp(1 + rng.random(), rng.randrange(-45, -3)), rng.random() - 0.5)
    t = uni(rng, -math.pi, math.pi)
    return c(r * math.cos(t), r * math.sin(t))


LOG_RANGES = [
    ('unit', lambda r: c(uni(r, -2, 2), uni(r, -2, 2))),
    ('near |z|=1', near_circle),
    ('wide', lambda r: c(expo(r, -60, 60), expo(r, -60, 60))),
    ('cut', lambda r: c(uni(r, -4, 4), expo(r, -300, -20))),
    ('huge', lambda r: c(expo(r, 500, 1023), expo(r, 400, 1023))),
    ('tiny', lambda r: c(expo(r, -1070, -500), expo(r, -1070, -500))),
]
# For casin, cacos, catanh, catan, casinh, cacosh: the cut runs along the
# axis of the real part (or of the imaginary part for the forms of i*z).
IM_CUT = ('cut', lambda r: c(expo(r, -300, -20), uni(r, -4, 4)))

EXP_RANGES = [
    ('small', lambda r: c(uni(r, -2, 2), uni(r, -2, 2))),
    ('medium', lambda r: c(uni(r, -700, 700), uni(r, -100, 100))),
    ('tiny im', lambda r: c(uni(r, -5, 5), expo(r, -300, -10))),
    ('scaled', lambda r: c(math.copysign(uni(r, 709.8, 712), r.random() - 0.5), uni(r, -3, 3))),
]
SWAP = lambda ranges: [(n, (lambda f: (lambda r: (lambda z: c(z.imag, z.real))(f(r))))(f)) for n, f in ranges]

POW_RANGES = [
    ('moderate', lambda r: (c(uni(r, -3, 3), uni(r, -3, 3)), c(uni(r, -4, 4), uni(r, -4, 4)))),
    ('real exponent', lambda r: (c(uni(r, -3, 3), uni(r, -3, 3)), c(uni(r, -8, 8), 0.0))),
]

M = mpmath
FUNCS = [
    # name, mpmath function, ranges, number of complex arguments
    ('cexp', M.exp, EXP_RANGES),
    ('ccosh', M.cosh, EXP_RANGES),
    ('csinh', M.sinh, EXP_RANGES),
    ('ctanh', M.tanh, EXP_RANGES),
    ('ccos', M.cos, SWAP(EXP_RANGES)),
    ('csin', M.sin, SWAP(EXP_RANGES)),
    ('ctan', M.tan, SWAP(EXP_RANGES)),
    ('clog', M.log, LOG_RANGES),
    ('csqrt', M.sqrt, LOG_RANGES),
    ('casin', M.asin, LOG_RANGES),
    ('cacos', M.acos, LOG_RANGES),
    ('catanh', M.atanh, LOG_RANGES),
    ('cacosh', M.acosh, LOG_RANGES),
    ('casinh', M.asinh, LOG_RANGES[:3] + [IM_CUT] + LOG_RANGES[4:]),
    ('catan', M.atan, LOG_RANGES[:3] + [IM_CUT] + LOG_RANGES[4:]),
    ('cpow', M.power, POW_RANGES),
]


def squash(v):
    """v with its binary exponent scaled from the double range to the
    float range, so that the huge and tiny ranges keep their meaning."""
    if v == 0 or not math.isfinite(v):
        return v
    m, e = math.frexp(v)
    if abs(e) <= 20:
        return v
    return math.ldexp(m, round(e * 125 / 1023))


def to_float_c(z):
    return c(g.to_float(squash(z.real)), g.to_float(squash(z.imag)))


def rows_for(job):
    name, fmt, count, seed = job
    fn, ranges = next((f, r) for n, f, r in FUNCS if n == name)
    rng = random.Random(seed)
    rows = []
    for index, (_, gen) in enumerate(ranges):
        made = tries = 0
        while made < count and tries < count * 4:
            tries += 1
            args = gen(rng)
            if not isinstance(args, tuple):
                args = (args,)
            if fmt == F:
                args = tuple(to_float_c(a) for a in args)
                if not all(r_ok(a) for a in args):
                    continue
            ref = exact_parts(fn, args, fmt)
            if ref is None:
                continue
            bits = g.d2b if fmt == D else g.f2b
            ab = []
            for a in args:
                ab += [bits(a.real), bits(a.imag)]
            if len(ab) == 2:
                ab += [0, 0]
            rows.append((tuple(ab), ref, index))
            made += 1
    return name, fmt, rows


def r_ok(a):
    return all(math.isfinite(v) for v in (a.real, a.imag))


def write_complex(path, tables, fmt):
    h = g.hexd if fmt == D else g.hexf
    st = 'ref_c' if fmt == D else 'ref_cf'
    out = ['/* Complex functions: argument(s), then the real and imaginary parts of the',
           ' * exact result each as nearest value and rest, then the range index.',
           ' * Generated by tools/math/gen_complex_refs.py (mpmath); rerun the script',
           ' * instead of editing. */', '']
    for name, rows in tables:
        suffix = '' if fmt == D else 'f'
        ranges = next(r for n, f, r in FUNCS if n == name)
        out.append(f'static const char *const {name}{suffix}_ref_ranges[] = {{' +
                   ', '.join(f'"{n}"' for n, _ in ranges) + '};')
        out.append(f'static const struct {st} {name}{suffix}_ref[] = {{')
        for ab, (rh, rl, ih, il), index in rows:
            out.append('    {' + ', '.join(h(v) for v in ab + (rh, rl, ih, il)) + f', {index}}},')
        out.append('};')
        out.append('')
    with open(path, 'w') as f:
        f.write('\n'.join(out))
    print('wrote', os.path.basename(path), sum(len(r) for _, r in tables), 'rows')


# ---------------------------------------------------------------------------
# Bessel functions: (n, x) with n = 0 and 1 standing for j0/j1 and y0/y1.

def bessel_points(rng, kind, fmt):
    pts = []  # (range, n, x)
    if kind in ('j0', 'y0', 'j1', 'y1'):
        spans = [(0.0, 2.0), (2.0, 8.0), (8.0, 64.0), (64.0, 1e4)]
        for r, (a, b) in enumerate(spans):
            for _ in range(120):
                pts.append((r, 0, uni(rng, a, b)))
        for _ in range(60):
            pts.append((4, 0, math.ldexp(1 + rng.random(), rng.randrange(14, 1000 if fmt == D else 127))))
        for _ in range(40):
            pts.append((5, 0, math.ldexp(1 + rng.random(), rng.randrange(-60 if fmt == D else -40, -1))))
    else:
        for _ in range(150):
            n = rng.randrange(2, 201)
            pts.append((0, n, uni(rng, 0.05 * n, n)))           # x < n: backward recurrence
        for _ in range(150):
            n = rng.randrange(2, 201)
            pts.append((1, n, uni(rng, n, 3 * n + 10)))         # x >= n: forward recurrence
        for _ in range(60):
            n = rng.randrange(2, 60)
            pts.append((2, n, uni(rng, 1e3, 1e5)))               # large arguments
        for _ in range(40):
            n = rng.randrange(-200, -1)
            pts.append((3, n, uni(rng, 0.5, 300)))               # negative orders
    return pts


BESSEL_RANGES = {
    'single': ['0..2', '2..8', '8..64', '64..1e4', 'large', 'tiny'],
    'order': ['x<n', 'x>=n', 'large x', 'negative n'],
}


def bessel_rows(job):
    kind, fmt, seed = job
    rng = random.Random(seed)
    rows = []
    first = kind[0] == 'j'
    for r, n, x in bessel_points(rng, kind, fmt):
        if fmt == F:
            x = g.to_float(x)
            if x == 0 or not math.isfinite(x):
                continue
        if kind in ('j1', 'y1'):
            n = 1
        xm = mpmath.mpf(x)
        with mpmath.workprec(160):
            f = (lambda m: mpmath.besselj(m, xm)) if first else (lambda m: mpmath.bessely(m, xm))
            v = f(n)
            if not mpmath.isfinite(v):
                continue
            if v == 0:
                hi = lo = 0
            else:
                hi, lo = g.nearest_and_rest(v, fmt)
            mask = 0x7FFFFFFFFFFFFFFF if fmt == D else 0x7FFFFFFF
            inf = 0x7FF0000000000000 if fmt == D else 0x7F800000
            if (hi & mask) >= inf:
                continue
            # near a zero?
            if x >= 2:
                near = abs(v) < mpmath.sqrt(2 / (mpmath.pi * xm)) / 8 and abs(n) < x
            else:
                dv = (f(n - 1) - f(n + 1)) / 2
                near = v != 0 and abs(xm * dv / v) > 4 and abs(n) <= 1
        bits = g.d2b(x) if fmt == D else g.f2b(x)
        rows.append((n, bits, hi, lo, r, int(bool(near))))
    return kind, fmt, rows


def write_bessel(path, tables, fmt):
    h = g.hexd if fmt == D else g.hexf
    st = 'ref_bessel' if fmt == D else 'ref_besself'
    suffix = '' if fmt == D else 'f'
    out = ['/* Bessel functions: order, argument, nearest value and rest of the exact',
           ' * result, range index, and 1 where the point lies near a zero of the',
           ' * function. Generated by tools/math/gen_complex_refs.py (mpmath); rerun the',
           ' * script instead of editing. */', '']
    for kind, rows in tables:
        ranges = BESSEL_RANGES['single' if kind in ('j0', 'y0', 'j1', 'y1') else 'order']
        out.append(f'static const char *const {kind}{suffix}_ref_ranges[] = {{' +
                   ', '.join(f'"{n}"' for n in ranges) + '};')
        out.append(f'static const struct {st} {kind}{suffix}_ref[] = {{')
        for n, xb, hi, lo, r, near in rows:
            out.append(f'    {{{n}, {h(xb)}, {h(hi)}, {h(lo)}, {r}, {near}}},')
        out.append('};')
        out.append('')
    with open(path, 'w') as f:
        f.write('\n'.join(out))
    print('wrote', os.path.basename(path), sum(len(r) for _, r in tables), 'rows')


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'tests', 'math')
    jobs = []
    for i, (name, _, _) in enumerate(FUNCS):
        jobs.append((name, D, 100, 2000 + i))
        jobs.append((name, F, 60, 3000 + i))
    kinds = ['j0', 'y0', 'j1', 'y1', 'jn', 'yn']
    bjobs = [(k, fmt, 4000 + i + (100 if fmt == F else 0)) for i, k in enumerate(kinds) for fmt in (D, F)]
    os.makedirs(outdir, exist_ok=True)
    with multiprocessing.Pool() as pool:
        results = pool.map(rows_for, jobs, chunksize=1)
        bresults = pool.map(bessel_rows, bjobs, chunksize=1)
    for fmt, fname in ((D, 'complex_ref.inc'), (F, 'complexf_ref.inc')):
        write_complex(os.path.join(outdir, fname), [(n, r) for n, f, r in results if f == fmt], fmt)
    for fmt, fname in ((D, 'bessel_ref.inc'), (F, 'besself_ref.inc')):
        write_bessel(os.path.join(outdir, fname), [(k, r) for k, f, r in bresults if f == fmt], fmt)


if __name__ == '__main__':
    main()
