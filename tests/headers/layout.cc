// Compile-only check of the public headers from C++: every header inside
// the C++ language rules, the typed main interface, the fixed layouts and
// constants, and the types of the variables' macros and the classification
// overloads.
#include <kelto/all.h>
#include <interfaces/kelto.h>
#include <float.h>

#define KH_ASSERT(cond, what) static_assert(cond, what)
#include "layout.h"

namespace {

template <typename A, typename B> struct same {
    static constexpr bool value = false;
};
template <typename A> struct same<A, A> {
    static constexpr bool value = true;
};
template <typename T> T &lvalue();

#define KH_TYPE(expr, type) KH_ASSERT((same<decltype(expr), type>::value), #expr " has type " #type)
#define KH_SAME(a, b) KH_ASSERT((same<a, b>::value), #a " is " #b)

KH_SAME(off64_t, off_t);
KH_SAME(fpos64_t, fpos_t);
KH_SAME(sigjmp_buf, jmp_buf);
KH_SIZE(char16_t, 2);
KH_SIZE(char32_t, 4);

KH_TYPE(errno, int &);
KH_TYPE(h_errno, int &);
KH_TYPE(environ, char **&);
KH_TYPE(signgam, int &);
KH_TYPE(PC, char &);
KH_TYPE(ospeed, short &);
KH_TYPE(UP, char *&);
KH_TYPE(BC, char *&);
KH_TYPE(stdin, FILE *);
KH_TYPE(stdout, FILE *);
KH_TYPE(stderr, FILE *);
KH_TYPE(MB_CUR_MAX, size_t);
KH_TYPE(timezone, long);
KH_TYPE(daylight, int);
KH_TYPE(tzname, char **);

// The classification functions, chosen by the argument's type.
KH_TYPE(fpclassify(1.0f), int);
KH_TYPE(isnan(1.0), int);
KH_TYPE(isinf(1.0L), int);
KH_TYPE(isfinite(1), int);
KH_TYPE(isnormal(1.0f), int);
KH_TYPE(signbit(1.0L), int);
KH_TYPE(isless(1.0f, 2.0), bool);

int byte_macros(FILE *f)
{
    FILE *streams[1] = {f};
    int i = 0;
    int c = getc_unlocked(streams[i++]);
    c += putc_unlocked('x', streams[--i]);
    return c + getchar_unlocked() + putchar_unlocked('\n') + i;
}

KH_OFF(KeltoIFace, Obtain, 64);
KH_OFF(KeltoIFace, program_start, 64 + 4 * 4);
KH_OFF(KeltoIFace, __errno, 64 + 4 * 138);
KH_OFF(KeltoIFace, strlen, 64 + 4 * 636);
KH_OFF(KeltoIFace, __get_stdin, 64 + 4 * 1067);
KH_OFF(KeltoIFace, canonicalize_file_name, 64 + 4 * 1100);
KH_SIZE(KeltoIFace, 64 + 4 * 1101);
KH_TYPE(lvalue<KeltoIFace>().program_start,
        int (*)(unsigned long, unsigned long, int (*)(int, char **), void (**)(void),
                void (**)(void), void *));
KH_TYPE(lvalue<KeltoIFace>().argz_count, size_t (*)(const char *, size_t));

} // namespace

int headers_layout_cxx_anchor(FILE *f) { return byte_macros(f); }
