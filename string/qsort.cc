// qsort: an engineered quicksort (median of three or of three medians,
// four-pointer partition that gathers the keys equal to the pivot, insertion
// sort for small ranges and, bounded to linear work, for ranges the
// partition found in order).
//
// qsort_r: smoothsort over a forest of Leonardo heaps, with the caller's
// argument passed as the third argument of every comparison.
//
// Neither sort is stable.

#include "conversions_internal.h"

namespace kelto::string {
namespace {

// ---------------------------------------------------------------------------
// qsort

// How elements are exchanged, fixed per call from the base address and size.
enum class swap_kind {
    one_word,  // es == 4 on an aligned base
    words,     // es and base multiples of 4
    bytes,     // anything else
};

swap_kind choose_swap(const char *base, size_t es)
{
    bool aligned = (uintptr(base) & 3) == 0;
    if (aligned && es == 4) return swap_kind::one_word;
    if (aligned && (es & 3) == 0) return swap_kind::words;
    return swap_kind::bytes;
}

// Exchanges n bytes at a and b, by words when the kind allows it.
inline void exchange(char *a, char *b, size_t n, swap_kind kind)
{
    if (kind == swap_kind::bytes) {
        for (size_t i = 0; i < n; i++) {
            char t = a[i];
            a[i] = b[i];
            b[i] = t;
        }
        return;
    }
    uint32 *wa = reinterpret_cast<uint32 *>(a);
    uint32 *wb = reinterpret_cast<uint32 *>(b);
    for (size_t i = 0; i < n / 4; i++) {
        uint32 t = wa[i];
        wa[i] = wb[i];
        wb[i] = t;
    }
}

// Exchanges two elements.
inline void swap_elements(char *a, char *b, size_t es, swap_kind kind)
{
    if (kind == swap_kind::one_word) {
        uint32 *wa = reinterpret_cast<uint32 *>(a);
        uint32 *wb = reinterpret_cast<uint32 *>(b);
        uint32 t = *wa;
        *wa = *wb;
        *wb = t;
        return;
    }
    exchange(a, b, es, kind);
}

// The median of three elements.
char *median_of_three(char *x, char *y, char *z, compare_fn cmp)
{
    if (cmp(x, y) < 0) {
        if (cmp(y, z) < 0) return y;
        return cmp(x, z) < 0 ? z : x;
    }
    if (cmp(y, z) > 0) return y;
    return cmp(x, z) < 0 ? x : z;
}

// Sorts n elements at a by swapping each one toward the front while its
// predecessor is greater.
void insertion_sort(char *a, size_t n, size_t es, compare_fn cmp, swap_kind kind)
{
    char *end = a + n * es;
    for (char *pm = a + es; pm < end; pm += es)
        for (char *pl = pm; pl > a && cmp(pl - es, pl) > 0; pl -= es)
            swap_elements(pl, pl - es, es, kind);
}

// Insertion sort that gives up once it has moved elements more places in
// all than the range holds elements, so that a range only looking ordered
// costs linear time before it is partitioned further. Returns whether the
// range is sorted; either way it holds the same elements.
bool bounded_insertion_sort(char *a, size_t n, size_t es, compare_fn cmp, swap_kind kind)
{
    size_t moves_left = n;
    char *end = a + n * es;
    for (char *pm = a + es; pm < end; pm += es) {
        for (char *pl = pm; pl > a && cmp(pl - es, pl) > 0; pl -= es) {
            if (moves_left == 0) return false;
            moves_left--;
            swap_elements(pl, pl - es, es, kind);
        }
    }
    return true;
}

void quicksort(char *a, size_t n, size_t es, compare_fn cmp);

// The partition found the range in order around the pivot at a: [a + es,
// pb) holds the smaller keys, [pb, a + n * es) the greater ones, and no key
// equals the pivot. Each side is tried with the bounded insertion sort; a
// sorted smaller side takes the pivot behind it one step at a time (the
// order a whole insertion sort of the range gives), otherwise the pivot is
// exchanged into place. A side still unsorted is sorted further (the
// smaller one by recursion); returns that range, or n = 0 when done.
void finish_ordered_range(char *&a, size_t &n, char *pb, size_t es, compare_fn cmp, swap_kind kind)
{
    size_t below = size_t(pb - a) / es - 1;
    size_t above = n - below - 1;
    char *pivot_place = a + below * es;
    bool below_sorted = bounded_insertion_sort(a + es, below, es, cmp, kind);
    if (below_sorted) {
        for (char *p = a; p < pivot_place; p += es) swap_elements(p, p + es, es, kind);
    } else {
        swap_elements(a, pivot_place, es, kind);
    }
    bool above_sorted = bounded_insertion_sort(pb, above, es, cmp, kind);
    if (below_sorted) {
        if (above_sorted) {
            n = 0;
            return;
        }
        a = pb;
        n = above;
        return;
    }
    if (above_sorted) {
        n = below;
        return;
    }
    if (below <= above) {
        quicksort(a, below, es, cmp);
        a = pb;
        n = above;
    } else {
        quicksort(pb, above, es, cmp);
        n = below;
    }
}

void quicksort(char *a, size_t n, size_t es, compare_fn cmp)
{
    for (;;) {
        swap_kind kind = choose_swap(a, es);
        if (n < 7) {
            insertion_sort(a, n, es, cmp, kind);
            return;
        }

        // Pivot: the middle element, or the median of the ends and the
        // middle, or (for large ranges) the median of three medians.
        char *pm = a + (n / 2) * es;
        if (n > 7) {
            char *pl = a;
            char *pn = a + (n - 1) * es;
            if (n > 40) {
                size_t d = (n / 8) * es;
                pl = median_of_three(pl, pl + d, pl + 2 * d, cmp);
                pm = median_of_three(pm - d, pm, pm + d, cmp);
                pn = median_of_three(pn - 2 * d, pn - d, pn, cmp);
            }
            pm = median_of_three(pl, pm, pn, cmp);
        }
        swap_elements(a, pm, es, kind);

        // Partition: [a, pa) and (pd, end) collect keys equal to the pivot,
        // [pa, pb) the smaller ones, (pc, pd] the greater ones.
        char *pa = a + es, *pb = pa;
        char *pc = a + (n - 1) * es, *pd = pc;
        bool swapped = false;
        for (;;) {
            int r;
            while (pb <= pc && (r = cmp(pb, a)) <= 0) {
                if (r == 0) {
                    swapped = true;
                    swap_elements(pa, pb, es, kind);
                    pa += es;
                }
                pb += es;
            }
            while (pb <= pc && (r = cmp(pc, a)) >= 0) {
                if (r == 0) {
                    swapped = true;
                    swap_elements(pc, pd, es, kind);
                    pd -= es;
                }
                pc -= es;
            }
            if (pb > pc) break;
            swap_elements(pb, pc, es, kind);
            swapped = true;
            pb += es;
            pc -= es;
        }

        // Nothing moved: the range may be in order already.
        if (!swapped) {
            finish_ordered_range(a, n, pb, es, cmp, kind);
            if (n == 0) return;
            continue;
        }

        // Bring the equal keys from both ends into the middle.
        char *pn = a + n * es;
        size_t r = size_t(pa - a) < size_t(pb - pa) ? size_t(pa - a) : size_t(pb - pa);
        exchange(a, pb - r, r, kind);
        size_t upper = size_t(pn - pd) - es;
        r = size_t(pd - pc) < upper ? size_t(pd - pc) : upper;
        exchange(pb, pn - r, r, kind);

        // Sort the smaller part by recursion and continue with the larger
        // one, so that the stack depth stays logarithmic whatever the input.
        size_t below = size_t(pb - pa);
        size_t above = size_t(pd - pc);
        char *above_start = pn - above;
        if (below <= above) {
            if (below > es) quicksort(a, below / es, es, cmp);
            if (above <= es) return;
            a = above_start;
            n = above / es;
        } else {
            if (above > es) quicksort(above_start, above / es, es, cmp);
            if (below <= es) return;
            n = below / es;
        }
    }
}

// ---------------------------------------------------------------------------
// qsort_r: smoothsort

constexpr int leonardo_entries = 48;
constexpr int chain_entries = 96;

// The Leonardo numbers L(0) = L(1) = 1, L(i) = L(i - 2) + L(i - 1) + 1,
// as far as they stay below 2^32.
constexpr uint32 leonardo[leonardo_entries] = {
    1u,         1u,         3u,         5u,         9u,          15u,        25u,
    41u,        67u,        109u,       177u,       287u,        465u,       753u,
    1219u,      1973u,      3193u,      5167u,      8361u,       13529u,     21891u,
    35421u,     57313u,     92735u,     150049u,    242785u,     392835u,    635621u,
    1028457u,   1664079u,   2692537u,   4356617u,   7049155u,    11405773u,  18454929u,
    29860703u,  48315633u,  78176337u,  126491971u, 204668309u,  331160281u, 535828591u,
    866988873u, 1402817465u, 2269806339u, 3672623805u, 0u, 0u};

// The bit set of Leonardo trees present (bit k: a tree of order pshift + k).
typedef uint64 tree_set;

// Trailing zero bits of p - 1, over both words.
inline int pntz(tree_set p)
{
    uint32 lo = uint32(p) - 1, hi = uint32(p >> 32);
    if (lo != 0) return __builtin_ctz(lo);
    if (hi == 0) return 0;
    return 32 + __builtin_ctz(hi);
}

// How the elements of one sort move: a single aligned word, aligned words,
// or bytes through the sliced rotation.
enum class move_kind { one_word, words, bytes };

} // namespace
} // namespace kelto::string

using namespace kelto::string;

// Moves the contents of a chain of elements one place back along it: the
// first element's content goes to the last one, every other one moves to its
// predecessor. The work goes in slices of at most 256 bytes through a buffer
// taken for the call; without memory a small buffer on the stack does the
// same in narrower slices, so the array is never left half moved.
KELTO_EXTERN void __smoothsort_rotate(size_t es, char **chain, int count)
{
    if (count < 2) return;
    char fallback[32];
    char *buffer = static_cast<char *>(malloc(256));
    size_t slice_max = buffer ? 256 : sizeof fallback;
    char *tmp = buffer ? buffer : fallback;
    for (size_t offset = 0; offset < es;) {
        size_t slice = es - offset < slice_max ? es - offset : slice_max;
        memcpy(tmp, chain[0] + offset, slice);
        for (int i = 0; i < count - 1; i++)
            memcpy(chain[i] + offset, chain[i + 1] + offset, slice);
        memcpy(chain[count - 1] + offset, tmp, slice);
        offset += slice;
    }
    free(buffer);
}

namespace {

// The same rotation; elements of whole aligned words move a word at a time
// through a register, without a buffer.
template <move_kind K> inline void rotate(size_t es, char **chain, int count)
{
    if constexpr (K == move_kind::bytes) {
        __smoothsort_rotate(es, chain, count);
    } else {
        if (count < 2) return;
        size_t words = K == move_kind::one_word ? 1 : es / 4;
        for (size_t w = 0; w < words; w++) {
            uint32 *first = reinterpret_cast<uint32 *>(chain[0]) + w;
            uint32 t = *first;
            uint32 *to = first;
            for (int i = 1; i < count; i++) {
                uint32 *from = reinterpret_cast<uint32 *>(chain[i]) + w;
                *to = *from;
                to = from;
            }
            *to = t;
        }
    }
}

// Restores the heap order of the tree of order pshift rooted at head: the
// root's content moves down the path of larger children while one of them
// is greater. lp holds the Leonardo numbers scaled by es.
template <move_kind K>
inline void sift(char *head, size_t es, compare_r_fn cmp, void *arg, int pshift, const size_t *lp)
{
    if constexpr (K == move_kind::one_word) es = 4;
    char *chain[chain_entries];
    char *root = head;
    chain[0] = head;
    int count = 1;
    while (pshift > 1) {
        char *rt = head - es;
        char *lf = rt - lp[pshift - 2];
        if (cmp(root, lf, arg) >= 0 && cmp(root, rt, arg) >= 0) break;
        if (cmp(lf, rt, arg) >= 0) {
            head = lf;
            pshift -= 1;
        } else {
            head = rt;
            pshift -= 2;
        }
        chain[count++] = head;
    }
    rotate<K>(es, chain, count);
}

// Moves the root at head to its place among the roots of the forest to its
// left, then sifts it into that tree.
template <move_kind K>
inline void trinkle(char *head, size_t es, compare_r_fn cmp, void *arg, tree_set p, int pshift,
                    bool trusted, const size_t *lp)
{
    if constexpr (K == move_kind::one_word) es = 4;
    char *chain[chain_entries];
    char *root = head;
    chain[0] = head;
    int count = 1;
    while (p != 1) {
        char *stepson = head - lp[pshift];
        if (cmp(stepson, root, arg) <= 0) break;
        if (!trusted && pshift > 1) {
            char *rt = head - es;
            char *lf = rt - lp[pshift - 2];
            if (cmp(rt, stepson, arg) >= 0 || cmp(lf, stepson, arg) >= 0) break;
        }
        chain[count++] = stepson;
        head = stepson;
        int t = pntz(p);
        p >>= t;
        pshift += t;
        trusted = false;
    }
    if (!trusted) {
        rotate<K>(es, chain, count);
        sift<K>(head, es, cmp, arg, pshift, lp);
    }
}

// Smoothsort of size bytes at base; lp holds the Leonardo numbers scaled by
// es up to the first one not below size.
template <move_kind K>
__attribute__((noinline)) void smoothsort(char *base, size_t size, size_t es, compare_r_fn cmp,
                                          void *arg, const size_t *lp)
{
    if constexpr (K == move_kind::one_word) es = 4;
    char *head = base;
    char *high = head + size - es;
    tree_set p = 1;
    int pshift = 1;

    // Build the forest from left to right.
    while (head < high) {
        if ((p & 3) == 3) {
            sift<K>(head, es, cmp, arg, pshift, lp);
            p >>= 2;
            pshift += 2;
        } else {
            if (lp[pshift - 1] >= size_t(high - head))
                trinkle<K>(head, es, cmp, arg, p, pshift, false, lp);
            else
                sift<K>(head, es, cmp, arg, pshift, lp);
            if (pshift == 1) {
                p <<= 1;
                pshift = 0;
            } else {
                p <<= pshift - 1;
                pshift = 1;
            }
        }
        p |= 1;
        head += es;
    }
    trinkle<K>(head, es, cmp, arg, p, pshift, false, lp);

    // Take the forest apart from the right, the largest root each time.
    while (pshift != 1 || p != 1) {
        if (pshift <= 1) {
            int t = pntz(p);
            p >>= t;
            pshift += t;
        } else {
            p <<= 2;
            pshift -= 2;
            p ^= 7;
            p >>= 1;
            trinkle<K>(head - lp[pshift] - es, es, cmp, arg, p, pshift + 1, true, lp);
            p <<= 1;
            p |= 1;
            trinkle<K>(head - es, es, cmp, arg, p, pshift, true, lp);
        }
        head -= es;
    }
}

} // namespace

// The general forms of the two steps, for elements moved by bytes. p is
// passed as the two words of the bit set, low word first.
KELTO_EXTERN void __smoothsort_sift(char *head, size_t es, compare_r_fn cmp, void *arg, int pshift,
                                    const size_t *lp)
{
    sift<move_kind::bytes>(head, es, cmp, arg, pshift, lp);
}

KELTO_EXTERN void __smoothsort_trinkle(char *head, size_t es, compare_r_fn cmp, void *arg,
                                       const uint32 p_words[2], int pshift, int trusted,
                                       const size_t *lp)
{
    tree_set p = (uint64(p_words[1]) << 32) | p_words[0];
    trinkle<move_kind::bytes>(head, es, cmp, arg, p, pshift, trusted != 0, lp);
}

KELTO_EXTERN void qsort(void *base, size_t n, size_t es, compare_fn cmp)
{
    quicksort(static_cast<char *>(base), n, es, cmp);
}

KELTO_EXTERN void qsort_r(void *base, size_t n, size_t es, compare_r_fn cmp, void *arg)
{
    size_t size = n * es;
    if (size == 0) return;

    // Leonardo numbers scaled by es, up to the first one not below the
    // array's size (saturated rather than wrapped near the top of memory).
    size_t lp[leonardo_entries];
    for (int i = 0; i < leonardo_entries; i++) {
        uint64 scaled = uint64(leonardo[i]) * es;
        lp[i] = leonardo[i] == 0 || scaled > ~size_t(0) ? ~size_t(0) : size_t(scaled);
        if (lp[i] >= size) break;
    }

    char *start = static_cast<char *>(base);
    bool aligned = (uintptr(start) & 3) == 0;
    if (aligned && es == 4)
        smoothsort<move_kind::one_word>(start, size, es, cmp, arg, lp);
    else if (aligned && (es & 3) == 0)
        smoothsort<move_kind::words>(start, size, es, cmp, arg, lp);
    else
        smoothsort<move_kind::bytes>(start, size, es, cmp, arg, lp);
}
