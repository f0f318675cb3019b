"""IEEE 754 binary32/binary64 helpers over mpmath, shared by the table and
reference generators of the mathematics subsystem.

Everything here is exact: values are rounded from mpmath numbers computed
at a working precision far above 53 bits, with round-to-nearest-even and
gradual underflow done in integer arithmetic.
"""
import struct

import mpmath

WORK_PREC = 320

DOUBLE = (53, -1074, 1024)  # precision, smallest exponent of an ulp, emax+1
FLOAT = (24, -149, 128)


def bits_to_double(u):
    return struct.unpack('>d', struct.pack('>Q', u))[0]


def double_to_bits(x):
    return struct.unpack('>Q', struct.pack('>d', x))[0]


def bits_to_float(u):
    return struct.unpack('>f', struct.pack('>I', u))[0]


def float_to_bits(x):
    return struct.unpack('>I', struct.pack('>f', x))[0]


def exact(x):
    """The exact mpmath value of a Python float (a double)."""
    return mpmath.mpf(x)


def round_to_format(v, fmt=DOUBLE):
    """Rounds an mpmath number to nearest-even in the given format; returns
    the bit pattern. Overflow gives infinity."""
    prec, emin_ulp, emax = fmt
    total_bits = 64 if fmt == DOUBLE else 32
    sign_bit = 1 << (total_bits - 1)
    expbits = 11 if fmt == DOUBLE else 8
    fracbits = prec - 1
    if mpmath.isnan(v):
        return (0x7FF8000000000000 if fmt == DOUBLE else 0x7FC00000)
    sign = 0
    if v < 0:
        sign = sign_bit
        v = -v
    if mpmath.isinf(v):
        return sign | (((1 << expbits) - 1) << fracbits)
    if v == 0:
        return sign
    man, exp = mpmath.mpf(v).man_exp  # v = man * 2^exp exactly
    man = int(man)
    # exponent of the leading bit
    lead = exp + man.bit_length() - 1
    ulp_exp = max(lead - fracbits, emin_ulp)
    shift = ulp_exp - exp
    if shift > 0:
        q = man >> shift
        rem = man - (q << shift)
        half = 1 << (shift - 1)
        if rem > half or (rem == half and (q & 1)):
            q += 1
    else:
        q = man << (-shift)
    # q * 2^ulp_exp is the rounded value
    if q == 0:
        return sign
    if q.bit_length() > prec:  # carried into the next binade
        q >>= 1
        ulp_exp += 1
    lead = ulp_exp + q.bit_length() - 1
    if lead >= emax:
        return sign | (((1 << expbits) - 1) << fracbits)
    if q.bit_length() < prec:  # subnormal
        return sign | q
    biased = lead + (1 << (expbits - 1)) - 1
    return sign | (biased << fracbits) | (q - (1 << fracbits))


def to_double(v):
    return bits_to_double(round_to_format(v, DOUBLE))


def to_float_bits(v):
    return round_to_format(v, FLOAT)


def ulp_of_bits(u, fmt=DOUBLE):
    """The ulp (as an mpmath number) of the finite value with pattern u,
    measured in its own binade (the spacing above it)."""
    prec, emin_ulp, _ = fmt
    if fmt == DOUBLE:
        e = (u >> 52) & 0x7FF
        return mpmath.ldexp(1, max(e, 1) - 1023 - 52)
    e = (u >> 23) & 0xFF
    return mpmath.ldexp(1, max(e, 1) - 127 - 23)


def value_of_bits(u, fmt=DOUBLE):
    if fmt == DOUBLE:
        return mpmath.mpf(bits_to_double(u))
    return mpmath.mpf(bits_to_float(u))


def hex64(u):
    return '0x%016X' % u


def hex32(u):
    return '0x%08X' % u


def splitmix64(state):
    """One step of the splitmix64 generator: returns (new state, output).
    The test programs run the same generator in C."""
    state = (state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
    z = z ^ (z >> 31)
    return state, z
