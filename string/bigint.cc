// Unbounded integers for the exact decimal parser: records, multiply-and-add,
// products, powers of five, shifts, comparison, difference, and the
// conversions between a record and a double.
//
// Words are 32 bits, least significant first. Every product is formed from
// 16-bit halves so that no intermediate value needs more than 32 bits.
//
// Every operation that makes a record takes a pool: a conversion passes the
// one on its stack, whose slots hold records of up to 64 words, and the
// records that do not fit it come from the heap (all of them with no pool).

#include "conversions_internal.h"

using namespace kelto::string;

namespace {

// Heap records are sized as this many 32-bit words of header plus 2^k value words.
constexpr int32 header_words = 4;

// Moves b into a record of the next size class and frees the old one. It frees b even when the
// allocation fails, so the caller must drop its old pointer either way.
inline bigint *grow(bigint_pool *pool, bigint *b)
{
    bigint *c = bigint_alloc(pool, b->size_class + 1);
    // The copy starts at sign and takes in used and the value words behind it, hence the two extra
    // words. The size_class and capacity of c stay as bigint_alloc set them.
    if (c != nullptr) memcpy(&c->sign, &b->sign, size_t(b->used + 2) * sizeof(uint32));
    bigint_free(pool, b);
    return c;
}

// c += y * a * 2^(16 * half_offset), for a 16-bit y: word by word, each
// word of a taken as its two halves, the carry kept in 16-bit steps.
void add_product(uint32 *c, const bigint *a, uint32 y, bool high_half)
{
    const uint32 *x = a->words;
    const uint32 *end = x + a->used;
    uint32 carry = 0;
    if (!high_half) {
        for (; x < end; x++, c++) {
            // With y at most 0xFFFF the largest sum is 0xFFFF * 0xFFFF + 0xFFFF + 0xFFFF =
            // 0xFFFFFFFF, so it just fits 32 bits.
            uint32 lo = (*x & 0xFFFFu) * y + (*c & 0xFFFFu) + carry;
            carry = lo >> 16;
            uint32 hi = (*x >> 16) * y + (*c >> 16) + carry;
            carry = hi >> 16;
            *c = (hi << 16) | (lo & 0xFFFFu);
        }
        // The carry may run on past the words of a, so c must have room above them; bigint_mul
        // provides it by sizing the product for both lengths.
        for (; carry != 0; c++) {
            uint32 lo = (*c & 0xFFFFu) + carry;
            carry = lo >> 16;
            uint32 hi = (*c >> 16) + carry;
            carry = hi >> 16;
            *c = (hi << 16) | (lo & 0xFFFFu);
        }
        return;
    }
    // Shifted by one half: the low half of each word of a lands in the
    // high half of a word of c, its high half in the low half of the next.
    uint32 keep = *c & 0xFFFFu;
    for (; x < end; x++, c++) {
        uint32 lo = (*x & 0xFFFFu) * y + (*c >> 16) + carry;
        carry = lo >> 16;
        *c = (lo << 16) | keep;
        uint32 hi = (*x >> 16) * y + (c[1] & 0xFFFFu) + carry;
        carry = hi >> 16;
        keep = hi & 0xFFFFu;
    }
    // The last high half still has to be stored with its carry.
    for (;;) {
        // This runs at least once even with no carry, because keep has not been stored yet.
        uint32 up = (*c >> 16) + carry;
        carry = up >> 16;
        *c = (up << 16) | keep;
        if (carry == 0) break;
        c++;
        uint32 lo = (*c & 0xFFFFu) + carry;
        carry = lo >> 16;
        keep = lo & 0xFFFFu;
    }
}

// Drops zero words from the top but leaves one, so zero stays a record with used 1. Comparison and
// conversion to double rely on a nonzero top word for nonzero values.
inline void trim(bigint *b)
{
    while (b->used > 1 && b->words[b->used - 1] == 0) b->used--;
}

} // namespace

namespace kelto::string {

bigint *bigint_alloc(bigint_pool *pool, int32 k)
{
    // A set bit in free_slots marks a free slot; the lowest one is taken and cleared. Larger
    // requests and an exhausted pool fall through to the heap.
    if (pool != nullptr && k <= bigint_pool::slot_class && pool->free_slots != 0) {
        int32 slot = __builtin_ctz(pool->free_slots);
        pool->free_slots &= pool->free_slots - 1;
        bigint *b = reinterpret_cast<bigint *>(pool->space[slot]);
        // The words of a pooled record are not cleared: every operation
        // writes the words it later reads, beginning with word 0.
        b->size_class = bigint_pool::slot_class;
        // A pooled record reports the full slot size whatever k was asked for, so callers must
        // look at capacity and size_class of the record, not at their own request.
        b->capacity = int32(1) << bigint_pool::slot_class;
        b->sign = 0;
        b->used = 0;
        b->words[0] = 0;
        return b;
    }
    size_t capacity = size_t(1) << k;
    // calloc also leaves sign and used at zero, matching what the pooled path sets by hand.
    bigint *b = static_cast<bigint *>(calloc(1, (capacity + header_words) * sizeof(uint32)));
    if (b == nullptr) return nullptr;
    b->size_class = k;
    b->capacity = int32(capacity);
    return b;
}

// Whether b is pooled is decided by its address alone, so it must be released with the pool it
// came from. The word offset divided by slot_words gives the slot whose bit is set again.
void bigint_free(bigint_pool *pool, bigint *b)
{
    if (b == nullptr) return;
    if (pool != nullptr) {
        uint32 *at = reinterpret_cast<uint32 *>(b);
        uint32 *first = pool->space[0];
        if (at >= first && at < first + sizeof pool->space / sizeof(uint32)) {
            pool->free_slots |= uint32(1) << ((at - first) / bigint_pool::slot_words);
            return;
        }
    }
    free(b);
}

// Computes b * m + a in place and returns the record to use from then on, which may be a new one.
// On failure b is already freed. Both m and a must fit 16 bits to keep the partial sums within 32
// bits.
bigint *bigint_mul_add(bigint_pool *pool, bigint *b, uint32 m, uint32 a)
{
    if (b == nullptr) return nullptr;
    // An empty record is treated as one zero word; bigint_alloc and __bigint_shift_right both
    // leave words[0] at zero for this.
    if (b->used == 0) b->used = 1;
    uint32 carry = a;
    for (int32 i = 0; i < b->used; i++) {
        uint32 x = b->words[i];
        uint32 lo = (x & 0xFFFFu) * m + carry;
        uint32 hi = (x >> 16) * m + (lo >> 16);
        carry = hi >> 16;
        b->words[i] = (hi << 16) | (lo & 0xFFFFu);
    }
    // For example, 0xFFFFFFFF * 10 + 5 leaves 0xFFFFFFFB in word 0 and a carry of 9, which becomes
    // word 1.
    if (carry != 0) {
        if (b->used >= b->capacity) {
            b = grow(pool, b);
            if (b == nullptr) return nullptr;
        }
        b->words[b->used++] = carry;
    }
    return b;
}

// Builds the integer from nd decimal digits, of which nd0 stand before the point; y9 already holds
// the value of the first nine, or of all if there are fewer. point_len is the number of characters
// to step over at the point.
bigint *bigint_from_digits(bigint_pool *pool, const char *s, int32 nd0, int32 nd, uint32 y9,
                           int32 point_len)
{
    // One word per nine digits is enough because 10^9 is below 2^32. Twenty digits give x = 3 and
    // so k = 2, a record of four words.
    int32 x = (nd + 8) / 9;
    int32 k = 0;
    while ((int32(1) << k) < x) k++;
    bigint *b = bigint_alloc(pool, k);
    if (b == nullptr) return nullptr;
    b->words[0] = y9;
    b->used = 1;

    // The digits after the first nine in groups of four, each run (before
    // and after the point) on its own: b = 10^4 b + group.
    static constexpr uint32 scale[4] = {1, 10, 100, 1000};
    auto take = [&](const char *p, int32 count) {
        for (; count >= 4 && b != nullptr; count -= 4, p += 4) {
            uint32 group = uint32(p[0] - '0') * 1000 + uint32(p[1] - '0') * 100 +
                           uint32(p[2] - '0') * 10 + uint32(p[3] - '0');
            b = bigint_mul_add(pool, b, 10000, group);
        }
        // One to three digits remain, and the multiplier is 10 to their count: for two digits, 10
        // * scale[1] = 100.
        if (count > 0 && b != nullptr) {
            uint32 group = 0;
            for (int32 j = 0; j < count; j++) group = group * 10 + uint32(p[j] - '0');
            b = bigint_mul_add(pool, b, 10 * scale[count - 1], group);
        }
    };
    if (nd0 > 9) {
        take(s + 9, nd0 - 9);
        take(s + nd0 + point_len, nd - nd0);
    } else {
        // The point lies within or right after the first nine digits, so the tenth digit is found
        // point_len characters further on. With nine digits or fewer the count is not positive and
        // nothing is taken.
        take(s + 9 + point_len, nd - 9);
    }
    return b;
}

bigint *bigint_from_int(bigint_pool *pool, uint32 i)
{
    bigint *b = bigint_alloc(pool, 1);
    if (b == nullptr) return nullptr;
    b->words[0] = i;
    b->used = 1;
    return b;
}

// Schoolbook product into a new record. The operands are only read and stay with the caller, so
// the same record may be passed twice, as the squaring in bigint_mul_pow5 does.
bigint *bigint_mul(bigint_pool *pool, bigint *a, bigint *b)
{
    if (a == nullptr || b == nullptr) return nullptr;
    if (a->used < b->used) {
        bigint *t = a;
        a = b;
        b = t;
    }
    int32 wc = a->used + b->used;
    // The longer operand is a, so wc is at most twice its length and one class up always suffices:
    // 3 words by 2 words need 5, and a capacity of 4 becomes 8.
    int32 k = a->size_class;
    if (a->capacity < wc) k++;
    bigint *c = bigint_alloc(pool, k);
    if (c == nullptr) return nullptr;
    // add_product accumulates into c, and a pooled record may still hold old words.
    for (int32 i = 0; i < wc; i++) c->words[i] = 0;
    for (int32 i = 0; i < b->used; i++) {
        uint32 w = b->words[i];
        if ((w & 0xFFFFu) != 0) add_product(c->words + i, a, w & 0xFFFFu, false);
        if ((w >> 16) != 0) add_product(c->words + i, a, w >> 16, true);
    }
    c->used = wc;
    trim(c);
    return c;
}

// Multiplies b by 5^k and takes b over: it is replaced or freed, also on failure.
bigint *bigint_mul_pow5(bigint_pool *pool, bigint *b, int32 k)
{
    static constexpr uint32 small[3] = {5, 25, 125};
    if (b == nullptr) return nullptr;
    if (k < 64) {
        // Small powers in place, six factors of five (15,625) at a time.
        static constexpr uint32 fives[6] = {1, 5, 25, 125, 625, 3125};
        // 5^6 is the largest power of five that fits the 16-bit multiplier. For k = 8 this
        // multiplies by 15625 once and then by 25.
        for (; k >= 6 && b != nullptr; k -= 6) b = bigint_mul_add(pool, b, 15625, 0);
        if (k > 0) b = bigint_mul_add(pool, b, fives[k], 0);
        return b;
    }
    if ((k & 3) != 0) {
        b = bigint_mul_add(pool, b, small[(k & 3) - 1], 0);
        if (b == nullptr) return nullptr;
    }
    k >>= 2;
    if (k == 0) return b;
    bigint *p = bigint_from_int(pool, 625);
    if (p == nullptr) {
        bigint_free(pool, b);
        return nullptr;
    }
    // p runs through 625, 625^2, 625^4 and so on, and b takes those whose bit is set in k. An
    // original k of 70 gives 25 first, then k = 17, so 625 and 625^16: 5^(2 + 4 + 64).
    for (;;) {
        if (k & 1) {
            bigint *product = bigint_mul(pool, b, p);
            bigint_free(pool, b);
            b = product;
            // Leaving the loop here, rather than returning, lets p be freed below while the null b
            // is returned.
            if (b == nullptr) break;
        }
        k >>= 1;
        if (k == 0) break;
        bigint *square = bigint_mul(pool, p, p);
        bigint_free(pool, p);
        p = square;
        if (p == nullptr) {
            bigint_free(pool, b);
            return nullptr;
        }
    }
    bigint_free(pool, p);
    return b;
}

// Returns b * 2^k in a new record and frees b, also on failure; b must not be null.
bigint *bigint_shift_left(bigint_pool *pool, bigint *b, int32 k)
{
    int32 n = k >> 5;
    // One word beyond the moved ones is reserved for the bits pushed out of the top word.
    int32 need = b->used + n + 1;
    int32 k1 = b->size_class;
    while ((int32(1) << k1) < need) k1++;
    bigint *c = bigint_alloc(pool, k1);
    if (c == nullptr) {
        bigint_free(pool, b);
        return nullptr;
    }
    for (int32 i = 0; i < n; i++) c->words[i] = 0;
    int32 s = k & 31;
    int32 used = n + b->used;
    // Whole-word shifts go the other way because a shift by 32 - 0 bits is undefined for a 32-bit
    // value.
    if (s != 0) {
        uint32 carry = 0;
        for (int32 i = 0; i < b->used; i++) {
            uint32 x = b->words[i];
            c->words[n + i] = (x << s) | carry;
            carry = x >> (32 - s);
        }
        c->words[used] = carry;
        if (carry != 0) used++;
    } else {
        for (int32 i = 0; i < b->used; i++) c->words[n + i] = b->words[i];
    }
    c->used = used;
    bigint_free(pool, b);
    return c;
}

} // namespace kelto::string

// Shifts in place and discards the low bits; callers that need to know about them must ask
// __bigint_any_low_bits first. A zero result has used 0, not 1.
KELTO_EXTERN void __bigint_shift_right(bigint *b, int32 k)
{
    int32 n = k >> 5;
    if (n >= b->used) {
        b->used = 0;
        b->words[0] = 0;
        return;
    }
    int32 s = k & 31;
    int32 count = b->used - n;
    if (s != 0) {
        for (int32 i = 0; i < count; i++) {
            uint32 next = i + 1 < count ? b->words[n + i + 1] << (32 - s) : 0;
            b->words[i] = (b->words[n + i] >> s) | next;
        }
    } else {
        for (int32 i = 0; i < count; i++) b->words[i] = b->words[n + i];
    }
    // At most one word can become empty, since the shift within words is under 32 bits and the top
    // word was nonzero.
    if (b->words[count - 1] == 0) count--;
    b->used = count;
    if (count == 0) b->words[0] = 0;
}

// Only the sign of the result counts, as it may be a difference of lengths. Comparing lengths
// first requires operands without zero top words; a zero with used 0 sorts below one with used 1.
KELTO_EXTERN int32 __bigint_compare(const bigint *a, const bigint *b)
{
    if (a->used != b->used) return a->used - b->used;
    for (int32 i = a->used - 1; i >= 0; i--)
        if (a->words[i] != b->words[i]) return a->words[i] < b->words[i] ? -1 : 1;
    return 0;
}

namespace kelto::string {

// Returns |a - b| in a new record, with sign 1 when a was the smaller. Both operands remain with
// the caller.
bigint *bigint_diff(bigint_pool *pool, const bigint *a, const bigint *b)
{
    int32 order = __bigint_compare(a, b);
    if (order == 0) {
        bigint *c = bigint_alloc(pool, 0);
        if (c == nullptr) return nullptr;
        c->used = 1;
        c->words[0] = 0;
        return c;
    }
    int32 sign = 0;
    if (order < 0) {
        const bigint *t = a;
        a = b;
        b = t;
        sign = 1;
    }
    bigint *c = bigint_alloc(pool, a->size_class);
    if (c == nullptr) return nullptr;
    c->sign = sign;
    uint32 borrow = 0;
    for (int32 i = 0; i < a->used; i++) {
        uint32 x = a->words[i];
        uint32 y = i < b->used ? b->words[i] : 0;
        // The two halves in turn, each with the borrow of the one below.
        uint32 lo = (x & 0xFFFFu) - (y & 0xFFFFu) - borrow;
        // A half that goes below zero wraps and sets bit 16. For 0x10000 - 1 the low half borrows,
        // the high half becomes 0, and the word is 0xFFFF. No borrow is left at the end because a
        // is the larger.
        borrow = (lo >> 16) & 1;
        uint32 hi = (x >> 16) - (y >> 16) - borrow;
        borrow = (hi >> 16) & 1;
        c->words[i] = (hi << 16) | (lo & 0xFFFFu);
    }
    c->used = a->used;
    trim(c);
    return c;
}

} // namespace kelto::string

// Tells whether any of the low k bits is set. For k = 35 it tests bits 0 to 2 of word 1 by
// shifting the rest out, then all of word 0.
KELTO_EXTERN int32 __bigint_any_low_bits(const bigint *b, int32 k)
{
    int32 n = k >> 5;
    if (n > b->used) {
        n = b->used;
    } else if (n < b->used && (k & 31) != 0) {
        int32 s = k & 31;
        uint32 w = b->words[n];
        if ((w << (32 - s)) != 0) return 1;
    }
    for (int32 i = 0; i < n; i++)
        if (b->words[i] != 0) return 1;
    return 0;
}

// Fills an n-bit field, 53 bits taking two words, with zeros above the value. All words of b are
// copied regardless of n, so c must have room for them.
KELTO_EXTERN void __bigint_copy_bits(uint32 *c, int32 n, const bigint *b)
{
    int32 words = ((n - 1) >> 5) + 1;
    int32 i = 0;
    for (; i < b->used; i++) c[i] = b->words[i];
    for (; i < words; i++) c[i] = 0;
}

KELTO_EXTERN int32 __leading_zero_bits(uint32 x)
{
    // __builtin_clz and __builtin_ctz are undefined for zero, so zero is answered separately here
    // and below.
    if (x == 0) return 32;
    return __builtin_clz(x);
}

// Also shifts the counted zeros out of *x, which double_to_bigint relies on; a zero *x stays as it
// is.
KELTO_EXTERN int32 __trailing_zero_bits(uint32 *x)
{
    if (*x == 0) return 32;
    int32 k = __builtin_ctz(*x);
    *x >>= k;
    return k;
}

KELTO_EXTERN double __double_ulp(double x)
{
    // Takes 52 from the exponent field in place: for 1.0, 0x3FF00000 becomes 0x3CB00000, which is
    // 2^-52.
    int32 l = int32(high_of(x) & 0x7FF00000u) - (52 << 20);
    if (l > 0) return from_words(uint32(l), 0);
    // The unit is now subnormal, a single fraction bit j places below the top one. The first 20
    // positions lie in the high word, the rest in the low word, stopping at its last bit.
    int32 j = (-l) >> 20;
    if (j < 20) return from_words(0x80000u >> j, 0);
    j -= 20;
    return from_words(0, j >= 31 ? 1u : 1u << (31 - j));
}

// Puts the leading 53 bits of a, cut off rather than rounded, into a double from 1 up to 2, and
// the bit length of the top word into *e. That word must be nonzero. For 5 this gives 1.25 and 3.
KELTO_EXTERN double __bigint_to_double(const bigint *a, int32 *e)
{
    int32 i = a->used - 1;
    uint32 y = a->words[i];
    int32 z = __leading_zero_bits(y);
    *e = 32 - z;
    auto next = [&]() -> uint32 { return i > 0 ? a->words[--i] : 0; };
    uint32 hi, lo;
    if (z < 11) {
        // The leading one lands on bit 20, which 0x3FF00000 already has set, so the OR makes it
        // the implicit bit.
        hi = 0x3FF00000u | (y >> (11 - z));
        uint32 w = next();
        lo = (y << (21 + z)) | (w >> (11 - z));
    } else {
        uint32 w = next();
        int32 s = z - 11;
        if (s != 0) {
            hi = 0x3FF00000u | (y << s) | (w >> (32 - s));
            uint32 v = next();
            lo = (w << s) | (v >> (32 - s));
        } else {
            hi = 0x3FF00000u | y;
            lo = w;
        }
    }
    return from_words(hi, lo);
}

namespace kelto::string {

// Splits |d| into an odd integer and a power of two, d = b * 2^*e, with *bits the length of b. A
// zero d gives one zero word and *bits 0.
bigint *double_to_bigint(bigint_pool *pool, double d, int32 *e, int32 *bits)
{
    bigint *b = bigint_alloc(pool, 1);
    if (b == nullptr) return nullptr;
    uint32 hi = high_of(d) & 0xFFFFFu;
    uint32 lo = low_of(d);
    int32 de = int32((high_of(d) >> 20) & 0x7FFu);
    if (de != 0) hi |= 0x100000u;

    int32 z;
    if (lo != 0) {
        z = __trailing_zero_bits(&lo);
        if (z != 0) {
            lo |= hi << (32 - z);
            hi >>= z;
        }
    } else {
        z = __trailing_zero_bits(&hi);
        lo = hi;
        hi = 0;
        z += 32;
    }
    b->words[0] = lo;
    b->words[1] = hi;
    b->used = hi != 0 ? 2 : 1;
    // For 6.0 the field is 1025 and 51 zeros were removed, leaving b = 3, *e = 1 and *bits = 2. A
    // subnormal has no implicit bit, so its length must be counted.
    if (de != 0) {
        *e = de - 1075 + z;
        *bits = 53 - z;
    } else {
        *e = z - 1074;
        *bits = 32 * b->used - __leading_zero_bits(b->words[b->used - 1]);
    }
    return b;
}

} // namespace kelto::string

// Approximates a / b from their leading bits. The difference in bit length goes into the exponent
// of whichever side it raises: 8 / 2 has k = 2, so 1.0 becomes 4.0. It must stay below 1024 to fit
// the exponent field.
KELTO_EXTERN double __bigint_ratio(const bigint *a, const bigint *b)
{
    int32 ka, kb;
    double da = __bigint_to_double(a, &ka);
    double db = __bigint_to_double(b, &kb);
    int32 k = ka - kb + 32 * (a->used - b->used);
    if (k > 0)
        da = from_words(high_of(da) + (uint32(k) << 20), low_of(da));
    else
        db = from_words(high_of(db) + (uint32(-k) << 20), low_of(db));
    return da / db;
}

// The operations as the library names them, with records from the heap.
KELTO_EXTERN bigint *__bigint_alloc(int32 k) { return bigint_alloc(nullptr, k); }

// Suits only heap records; with no pool given, a pooled one would be handed to free.
KELTO_EXTERN void __bigint_free(bigint *b) { bigint_free(nullptr, b); }

// The caller must continue with the returned pointer, since b may have been moved or freed.
KELTO_EXTERN bigint *__bigint_mul_add(bigint *b, uint32 m, uint32 a)
{
    return bigint_mul_add(nullptr, b, m, a);
}

KELTO_EXTERN bigint *__bigint_from_digits(const char *s, int32 nd0, int32 nd, uint32 y9,
                                          int32 point_len)
{
    return bigint_from_digits(nullptr, s, nd0, nd, y9, point_len);
}

KELTO_EXTERN bigint *__bigint_from_int(uint32 i)
{
    return bigint_from_int(nullptr, i);
}

KELTO_EXTERN bigint *__bigint_mul(bigint *a, bigint *b)
{
    return bigint_mul(nullptr, a, b);
}

KELTO_EXTERN bigint *__bigint_mul_pow5(bigint *b, int32 k)
{
    return bigint_mul_pow5(nullptr, b, k);
}

KELTO_EXTERN bigint *__bigint_shift_left(bigint *b, int32 k)
{
    return bigint_shift_left(nullptr, b, k);
}

KELTO_EXTERN bigint *__bigint_diff(const bigint *a, const bigint *b)
{
    return bigint_diff(nullptr, a, b);
}

KELTO_EXTERN bigint *__double_to_bigint(double d, int32 *e, int32 *bits)
{
    return double_to_bigint(nullptr, d, e, bits);
}
