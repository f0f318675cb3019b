#!/usr/bin/env python3
# Writes pow5_table.h, the table of the decimal fast path in strtod.cc.
# 128-bit powers of five for the decimal fast path: 5^q for q in [-342, 308],
# normalised so that the top bit is set.
out = []
for q in range(-342, 309):
    if q >= 0:
        v = 5 ** q
        while v < (1 << 127): v <<= 1
        while v >= (1 << 128): v >>= 1
    else:
        p = 5 ** -q
        z = 0
        while (1 << z) < p: z += 1
        if q >= -27:
            b = z + 127
            v = (1 << b) // p + 1
        else:
            b = 2 * z + 128
            v = (1 << b) // p + 1
            while v >= (1 << 128): v >>= 1
    assert (1 << 127) <= v < (1 << 128)
    out.append(v)
lines = []
lines.append("// 5^q for q = -342 ... 308 as 128-bit numbers with the top bit set (the")
lines.append("// high 64 bits first): truncated for q >= 0; for q < 0 the reciprocal,")
lines.append("// one unit above its floor, then truncated. Generated; do not edit.")
lines.append("constexpr int32 pow5_min_exp = -342;")
lines.append("constexpr int32 pow5_max_exp = 308;")
lines.append("constexpr uint64 pow5_128[651][2] = {")
for v in out:
    lines.append("    {0x%016Xull, 0x%016Xull}," % (v >> 64, v & ((1 << 64) - 1)))
lines.append("};")
open(__import__("os").path.join(__import__("os").path.dirname(__file__), "pow5_table.h"), "w").write("\n".join(lines) + "\n")
