/* General utilities: memory, conversions, random numbers, the environment,
 * program termination, sorting and multibyte characters. */
#ifndef _STDLIB_H
#define _STDLIB_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#define __need_size_t
#define __need_wchar_t
#define __need_NULL
#include <stddef.h>

#ifndef __KELTO_DEF_locale_t
#define __KELTO_DEF_locale_t
typedef __kelto_locale_t locale_t;
#endif

/* Division truncates toward zero and quot * d + rem equals n: div(-7, 2) gives quot -3 and rem -1. */
typedef struct {
    int quot;
    int rem;
} div_t;

typedef struct {
    long quot;
    long rem;
} ldiv_t;

typedef struct {
    long long quot;
    long long rem;
} lldiv_t;

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
/* The largest int, so rand() + 1 can overflow. */
#define RAND_MAX 0x7FFFFFFF

__KELTO_BEGIN_DECLS

/* MB_CUR_MAX of the program's current LC_CTYPE. */
int *__locale_mb_cur_max(void);
/* A function call, not a constant: its value follows the locale, and it cannot size a static
   array. */
#define MB_CUR_MAX ((size_t)*__locale_mb_cur_max())

const char *getprogname(void);
const char *getexecname(void);

/* Multibyte characters. The _r forms take the caller's conversion state. */
int mblen(const char *s, size_t n);
int mbtowc(wchar_t *__KELTO_RESTRICT pwc, const char *__KELTO_RESTRICT s, size_t n);
int _mbtowc_r(wchar_t *__KELTO_RESTRICT pwc, const char *__KELTO_RESTRICT s, size_t n,
              __kelto_mbstate_t *state);
size_t _mbstowcs_r(wchar_t *__KELTO_RESTRICT pwcs, const char *__KELTO_RESTRICT s, size_t n,
                   __kelto_mbstate_t *state);
int wctomb(char *s, wchar_t wc);
int _wctomb_r(char *s, wchar_t wc, __kelto_mbstate_t *state);
/* When n wide characters are stored before the end of s is reached, the result has no terminator. */
size_t mbstowcs(wchar_t *__KELTO_RESTRICT pwcs, const char *__KELTO_RESTRICT s, size_t n);
size_t wcstombs(char *__KELTO_RESTRICT s, const wchar_t *__KELTO_RESTRICT pwcs, size_t n);
size_t _wcstombs_r(char *__KELTO_RESTRICT s, const wchar_t *__KELTO_RESTRICT pwcs, size_t n,
                   __kelto_mbstate_t *state);

/* Memory. Blocks are aligned to 16 bytes. */
void *malloc(size_t size);
void *calloc(size_t count, size_t size);
void free(void *block);
/* On failure the old block stays allocated, so assigning the result straight to the only pointer
   to it would leak it. */
void *realloc(void *block, size_t size);
/* Fails when count * size overflows. With a 32-bit size_t, 0x10000 * 0x10000 would otherwise wrap
   to 0 and give a block that is far too small. */
void *reallocarray(void *block, size_t count, size_t size);
void *valloc(size_t size);
void *aligned_alloc(size_t alignment, size_t size);
/* Returns the error number itself. alignment must be a power of two and a multiple of sizeof(void
   *). */
int posix_memalign(void **block, size_t alignment, size_t size);

/* Integer arithmetic. */
int abs(int x) __KELTO_CONST;
/* The most negative value has no positive counterpart, so its absolute value cannot be
   represented; the same holds for abs and llabs. */
long labs(long x) __KELTO_CONST;
long long llabs(long long x) __KELTO_CONST;
div_t div(int n, int d) __KELTO_CONST;
ldiv_t ldiv(long n, long d) __KELTO_CONST;
lldiv_t lldiv(long long n, long long d) __KELTO_CONST;

/* Pseudo-random numbers. */
int rand(void);
void srand(unsigned int seed);
int rand_r(unsigned int *seedp);
long random(void);
void srandom(unsigned int seed);
char *initstate(unsigned int seed, char *state, size_t size);
char *setstate(char *state);
double drand48(void);
/* The 48-bit state is the caller's three 16-bit words, updated by each call, so separate arrays
   give independent sequences. */
double erand48(unsigned short xsubi[3]);
long lrand48(void);
long nrand48(unsigned short xsubi[3]);
long mrand48(void);
long jrand48(unsigned short xsubi[3]);
void srand48(long seedval);
unsigned short *seed48(unsigned short seed16v[3]);
void lcong48(unsigned short param[7]);
__UINT32_TYPE__ arc4random(void);
void arc4random_buf(void *buf, size_t n);
/* Results are below upper and evenly spread, which arc4random() % upper is not unless upper
   divides 2^32. */
__UINT32_TYPE__ arc4random_uniform(__UINT32_TYPE__ upper);
void arc4random_stir(void);
void arc4random_addrandom(unsigned char *data, int len);

/* Radix-64 and legacy number formatting. */
char *l64a(long value);
long a64l(const char *s);
/* Returns digits without a decimal point and gives its place in *decpt: 3.14159 with ndigit 3
   gives "314" and 1. */
char *ecvt(double value, int ndigit, int *__KELTO_RESTRICT decpt, int *__KELTO_RESTRICT sign);
char *fcvt(double value, int ndigit, int *__KELTO_RESTRICT decpt, int *__KELTO_RESTRICT sign);
char *gcvt(double value, int ndigit, char *buf);
char *itoa(int value, char *buf, int base);
char *lltoa(long long value, char *buf, int radix);

/* DES key for encrypt (declared in <unistd.h>). */
void setkey(const char *key);

/* Commands, termination and the environment. */
int system(const char *command);
void exit(int status) __KELTO_NORETURN;
/* Ends the program without running the atexit handlers, which exit calls in reverse order of
   registration. */
void _exit(int status) __KELTO_NORETURN;
void _Exit(int status) __KELTO_NORETURN;
void abort(void) __KELTO_NORETURN;
int atexit(void (*handler)(void));
char *getenv(const char *name);
char *secure_getenv(const char *name);
int setenv(const char *name, const char *value, int overwrite);
int unsetenv(const char *name);
/* The string itself becomes part of the environment, so it must not be a local array that goes out
   of scope. */
int putenv(char *string);

/* Sorting and searching. */
void *bsearch(const void *key, const void *base, size_t n, size_t es,
              int (*cmp)(const void *, const void *));
void qsort(void *base, size_t n, size_t es, int (*cmp)(const void *, const void *));
/* arg is passed to cmp as its third argument, which spares the comparison a global variable. As
   with qsort, the order of equal elements is unspecified. */
void qsort_r(void *base, size_t n, size_t es, int (*cmp)(const void *, const void *, void *),
             void *arg);

/* Number conversions. */
double strtod(const char *__KELTO_RESTRICT nptr, char **__KELTO_RESTRICT endptr);
float strtof(const char *__KELTO_RESTRICT nptr, char **__KELTO_RESTRICT endptr);
long double strtold(const char *__KELTO_RESTRICT nptr, char **__KELTO_RESTRICT endptr);
double strtod_l(const char *__KELTO_RESTRICT nptr, char **__KELTO_RESTRICT endptr, locale_t loc);
float strtof_l(const char *__KELTO_RESTRICT nptr, char **__KELTO_RESTRICT endptr, locale_t loc);
/* Base 0 takes the base from the prefix: "0x1F" gives 31 and "017" gives 15. A result of 0 with
   *endptr equal to str means that no digits were found. */
long strtol(const char *__KELTO_RESTRICT str, char **__KELTO_RESTRICT endptr, int base);
unsigned long strtoul(const char *__KELTO_RESTRICT str, char **__KELTO_RESTRICT endptr, int base);
long long strtoll(const char *__KELTO_RESTRICT str, char **__KELTO_RESTRICT endptr, int base);
unsigned long long strtoull(const char *__KELTO_RESTRICT str, char **__KELTO_RESTRICT endptr,
                            int base);
__kelto_quad_t strtoq(const char *__KELTO_RESTRICT str, char **__KELTO_RESTRICT endptr, int base);
__kelto_u_quad_t strtouq(const char *__KELTO_RESTRICT str, char **__KELTO_RESTRICT endptr,
                         int base);
double atof(const char *str);
float atoff(const char *str);
/* Cannot report errors: "0" and "abc" both give 0. Use strtol where the difference matters. */
int atoi(const char *str);
long atol(const char *str);
long long atoll(const char *str);

/* Path names. */
char *realpath(const char *__KELTO_RESTRICT name, char *__KELTO_RESTRICT resolved);
/* The result is allocated, and the caller frees it. */
char *canonicalize_file_name(const char *name);

/* Temporary names. */
char *mktemp(char *template_name);
/* The six X characters ending the name are overwritten in place, so the argument must be a
   writable array, not a string literal. */
int mkstemp(char *template_name);
int mkostemp(char *template_name, int flags);
/* suffix_length counts the characters after the X run: 4 for "logXXXXXX.txt". */
int mkostemps(char *template_name, int suffix_length, int flags);
char *mkdtemp(char *template_name);

__KELTO_END_DECLS

#endif
