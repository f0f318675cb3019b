// Absolute values and divisions of the stdlib and inttypes headers.

#include "conversions_internal.h"

namespace {

// |x| without a branch; the most negative value comes back unchanged.
template <typename T, typename U> inline T absolute(T x)
{
    T s = x >> (sizeof(T) * 8 - 1);
    return T((U(x) ^ U(s)) - U(s));
}

} // namespace

KELTO_EXTERN int abs(int x) { return absolute<int, unsigned>(x); }
KELTO_EXTERN long labs(long x) { return absolute<long, unsigned long>(x); }
KELTO_EXTERN long long llabs(long long x) { return absolute<long long, unsigned long long>(x); }
KELTO_EXTERN long long imaxabs(long long x) { return absolute<long long, unsigned long long>(x); }

KELTO_EXTERN div_t div(int n, int d)
{
    div_t r;
    r.quot = n / d;
    r.rem = n % d;
    return r;
}

KELTO_EXTERN ldiv_t ldiv(long n, long d)
{
    ldiv_t r;
    r.quot = n / d;
    r.rem = n % d;
    return r;
}

KELTO_EXTERN lldiv_t lldiv(long long n, long long d)
{
    lldiv_t r;
    r.quot = n / d;
    r.rem = n % d;
    return r;
}

KELTO_EXTERN imaxdiv_t imaxdiv(long long n, long long d)
{
    imaxdiv_t r;
    r.quot = n / d;
    r.rem = n % d;
    return r;
}
