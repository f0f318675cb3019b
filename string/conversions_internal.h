// Internal declarations of the number conversions, sorting and searching:
// the integer and floating-point parsers, the big integers of the exact
// decimal parser, the hexadecimal scanners, qsort/bsearch and the search
// tables and trees.
//
// The files of this group include this header, which brings in the public
// headers of what they define (stdlib.h, inttypes.h, search.h) so that every
// definition is checked against its declaration there.
#pragma once

#include <inttypes.h>
#include <math.h>
#include <search.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "../ground/context.h"

// The public division records keep their layout: 32-bit int and long,
// 64-bit long long and intmax_t.
static_assert(sizeof(div_t) == 8 && sizeof(ldiv_t) == 8, "32-bit division records");
static_assert(sizeof(lldiv_t) == 16 && sizeof(imaxdiv_t) == 16, "64-bit division records");

// A hash table that the caller owns (zeroed before the first hcreate_r):
// its buckets are chains of the nodes search_hash.cc defines.
typedef __kelto_hsearch_node hsearch_chain;
static_assert(sizeof(hsearch_data) == 8, "the table record is two words");

typedef int (*compare_fn)(const void *, const void *);
typedef int (*compare_r_fn)(const void *, const void *, void *);
typedef void (*walk_fn)(const void *node, VISIT order, int depth);
typedef void (*free_node_fn)(void *key);

// The string hash of the hash tables (no public header declares it).
KELTO_EXTERN uint32 __default_hash(const void *key, size_t len);

// The library-wide pointer through which the hash table and the hashed
// databases reach the string hash.
extern uint32 (*const __default_hash_ptr)(const void *key, size_t len);

// ---------------------------------------------------------------------------
// Big integers of the exact decimal parser (no operation is exported).
struct bigint {
    int32 size_class; // room for 2^size_class words
    int32 capacity;   // 2^size_class
    int32 sign;       // 1 only for a negative difference
    int32 used;       // words in use, least significant first
    uint32 words[];   // capacity words follow
};

KELTO_EXTERN {
    bigint *__bigint_alloc(int32 k);
    void __bigint_free(bigint *b);
    bigint *__bigint_mul_add(bigint *b, uint32 m, uint32 a);
    bigint *__bigint_from_digits(const char *s, int32 nd0, int32 nd, uint32 y9, int32 point_len);
    bigint *__bigint_from_int(uint32 i);
    bigint *__bigint_mul(bigint *a, bigint *b);
    bigint *__bigint_mul_pow5(bigint *b, int32 k);
    bigint *__bigint_shift_left(bigint *b, int32 k);
    void __bigint_shift_right(bigint *b, int32 k);
    int32 __bigint_compare(const bigint *a, const bigint *b);
    bigint *__bigint_diff(const bigint *a, const bigint *b);
    int32 __bigint_any_low_bits(const bigint *b, int32 k);
    void __bigint_copy_bits(uint32 *c, int32 n, const bigint *b);
    int32 __leading_zero_bits(uint32 x);
    int32 __trailing_zero_bits(uint32 *x);
    double __double_ulp(double x);
    double __bigint_to_double(const bigint *a, int32 *e);
    bigint *__double_to_bigint(double d, int32 *e, int32 *bits);
    double __bigint_ratio(const bigint *a, const bigint *b);
}

namespace kelto::string {

// Room for the records of one conversion, on its caller's stack: slots of
// 64 words, each free one marked in free_slots. A record that needs more
// room, or finds no slot free, comes from the heap.
struct bigint_pool {
    static constexpr int32 slot_class = 6;
    static constexpr int32 slot_count = 10;
    static constexpr int32 slot_words = 4 + (1 << slot_class);
    uint32 free_slots = (uint32(1) << slot_count) - 1;
    uint32 space[slot_count][slot_words];
};

// The operations that make records, taking them from a pool (null: from
// the heap, as the __bigint_ names do); bigint_free returns a record to
// the pool it came from or to the heap.
bigint *bigint_alloc(bigint_pool *pool, int32 k);
void bigint_free(bigint_pool *pool, bigint *b);
bigint *bigint_mul_add(bigint_pool *pool, bigint *b, uint32 m, uint32 a);
bigint *bigint_from_digits(bigint_pool *pool, const char *s, int32 nd0, int32 nd, uint32 y9,
                           int32 point_len);
bigint *bigint_from_int(bigint_pool *pool, uint32 i);
bigint *bigint_mul(bigint_pool *pool, bigint *a, bigint *b);
bigint *bigint_mul_pow5(bigint_pool *pool, bigint *b, int32 k);
bigint *bigint_shift_left(bigint_pool *pool, bigint *b, int32 k);
bigint *bigint_diff(bigint_pool *pool, const bigint *a, const bigint *b);
bigint *double_to_bigint(bigint_pool *pool, double d, int32 *e, int32 *bits);

} // namespace kelto::string

// ---------------------------------------------------------------------------
// Hexadecimal floating constants and NaN payloads.
struct float_format {
    int32 significand_bits;
    int32 min_exponent;
    int32 max_exponent;
    int32 rounding; // 0 toward zero, 1 to nearest, 2 upward, 3 downward
    int32 flush_subnormals;
};

KELTO_EXTERN {
    int32 __scan_hex_float(const char **s, const float_format *format, int32 *exp, bigint **bits,
                           int32 sign);
    int32 __scan_nan_payload(const char **s, const float_format *format, uint32 *words);
    void __init_hex_digit_table(void);
}

namespace kelto::string {

// errno values (BSD numbering).
constexpr int32 err_nomem = 12;
constexpr int32 err_fault = 14;
constexpr int32 err_inval = 22;
constexpr int32 err_range = 34;
constexpr int32 err_domain = 33;

// Result codes of the hexadecimal scanner, and the flags added to them.
enum scan_code : int32 {
    scan_zero = 0,
    scan_normal = 1,
    scan_subnormal = 2,
    scan_infinite = 3,
    scan_nan = 4,
    scan_nan_payload = 5,
    scan_no_number = 6,
    scan_kind_mask = 7,
    scan_inexact_below = 16,
    scan_inexact_above = 32,
    scan_underflow = 64,
    scan_overflow = 128,
};

// The two target formats of the scanners.
constexpr float_format double_format = {53, -1074, 971, 1, 0};
constexpr float_format nan_payload_format = {52, -1074, 971, 1, 0};

// The calling process's decimal point ("." without a numeric locale).
const char *decimal_point();

// The hexadecimal scanner without a record: as __scan_hex_float, with the
// rounded significand (at most 64 bits) in *significand (0 where the
// scanner gives no record) and the decimal point given by the caller.
int32 scan_hex_float_bits(const char **sp, const float_format *format, const char *point,
                          size_t point_len, int32 *exp, uint64 *significand, int32 sign);

// The character classes of the C locale, as the conversions need them.
inline bool is_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The value of a digit or letter (0-9, a-z/A-Z as 10-35), 99 for anything else.
inline uint32 digit_value(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

// The words of a double (big-endian: high word first in memory).
inline uint64 bits_of(double x)
{
    uint64 u;
    __builtin_memcpy(&u, &x, sizeof u);
    return u;
}
inline double double_of(uint64 u)
{
    double x;
    __builtin_memcpy(&x, &u, sizeof x);
    return x;
}
inline uint32 high_of(double x) { return uint32(bits_of(x) >> 32); }
inline uint32 low_of(double x) { return uint32(bits_of(x)); }
inline double from_words(uint32 hi, uint32 lo) { return double_of((uint64(hi) << 32) | lo); }
inline uint32 bits_of(float x)
{
    uint32 u;
    __builtin_memcpy(&u, &x, sizeof u);
    return u;
}

// The rounding field of the floating-point status and control register
// (0 nearest, 1 toward zero, 2 upward, 3 downward).
inline uint32 fpscr_rounding()
{
    double image;
    __asm__ volatile("mffs %0" : "=f"(image));
    return low_of(image) & 3u;
}

} // namespace kelto::string
