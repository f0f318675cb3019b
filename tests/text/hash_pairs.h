/* Deterministic key/data pairs for the hashed database tests, shared by the
   programs in the simulated system and by the host program that drives the
   peer implementation. Pair i's key starts with i as 4 big-endian bytes, so a
   scan can tell which pair it got; version v of its data is generated from
   (i, v). */
#ifndef HASH_PAIRS_H
#define HASH_PAIRS_H

#include <string.h>

static inline unsigned hp_mix(unsigned x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

/* Key lengths 4 to 43, with every 997th key big (over two 4096-byte pages). */
static inline unsigned hp_key_len(unsigned i)
{
    if (i % 997 == 3) return 4 + 5000 + hp_mix(i) % 4000;
    return 4 + hp_mix(i * 3 + 1) % 40;
}

/* Data lengths 0 to 299, every 89th of 4000 to 13999 bytes. */
static inline unsigned hp_data_len(unsigned i, unsigned v)
{
    unsigned h = hp_mix(i * 7919U + v * 104729U);
    if (h % 89 == 0) return 4000 + h % 10000;
    return (h >> 8) % 300;
}

static inline void hp_key(unsigned i, unsigned char *out)
{
    unsigned n = hp_key_len(i), j;
    out[0] = (unsigned char)(i >> 24);
    out[1] = (unsigned char)(i >> 16);
    out[2] = (unsigned char)(i >> 8);
    out[3] = (unsigned char)i;
    for (j = 4; j < n; j++) out[j] = (unsigned char)hp_mix(i ^ (j << 20));
}

static inline void hp_data(unsigned i, unsigned v, unsigned char *out)
{
    unsigned n = hp_data_len(i, v), j;
    for (j = 0; j < n; j++) out[j] = (unsigned char)hp_mix(i * 31U + v * 131U + j * 65537U);
}

static inline unsigned hp_key_index(const unsigned char *k)
{
    return ((unsigned)k[0] << 24) | ((unsigned)k[1] << 16) | ((unsigned)k[2] << 8) | k[3];
}

/* A xorshift step for the tests' random orders. */
static inline unsigned hp_xorshift(unsigned *state)
{
    unsigned x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

/* Pairs sized around the edges of a page of BSIZE bytes, for the tables
   exchanged with the peer: totals at the limit of a regular pair, keys that
   fill one or more big-pair pieces exactly, data of several pages, and small
   pairs between them. Keys are 0 to 630 bytes: pairs 0 to 3 have keys of 0
   to 3 bytes (told apart by their length), the others start with their index
   as 4 big-endian bytes. Pairs i % 7 == 3 are the ones deleted. */
#define HP_EDGE_MAX_KEY 630
static inline unsigned hp_edge_lengths(unsigned i, unsigned bsize, unsigned *data_len)
{
    unsigned h = hp_mix(i * 2654435761U + bsize), h2 = hp_mix(h + i);
    unsigned edge = bsize - 14;  /* the largest key + data of a regular pair */
    unsigned piece = bsize - 14; /* a big pair's key piece on an empty page */
    unsigned k, d, t;
    switch (h % 8) {
    case 0: /* key and data together at the regular pair's limit */
        t = edge - 3 + h2 % 7;
        k = 4 + (h2 >> 4) % (t / 2 < HP_EDGE_MAX_KEY ? t / 2 : HP_EDGE_MAX_KEY);
        d = t - k;
        break;
    case 1: /* a key near the limit alone */
        k = edge - 3 + h2 % 7;
        d = (h2 >> 4) % 3;
        break;
    case 2: /* big keys of whole pieces, one byte either side */
        k = piece * (1 + (h2 >> 3) % 2) - 1 + h2 % 3;
        d = (h2 >> 5) % 40;
        break;
    case 3: /* data of several pages */
        k = 4 + h2 % 60;
        d = (h2 >> 8) % (3 * bsize + 100);
        break;
    case 4: /* data that fills pieces exactly */
        k = 4 + h2 % 30;
        d = piece * (1 + (h2 >> 6) % 3) - k - 1 + (h2 >> 4) % 3;
        break;
    default: /* small pairs */
        k = 4 + h2 % 40;
        d = (h2 >> 8) % 100;
        break;
    }
    if (k > HP_EDGE_MAX_KEY) k = HP_EDGE_MAX_KEY - h2 % 5;
    if (k < 4) k = 4;
    if (i < 4) k = i;
    /* The peer implementation recurses without end on a key of more than one
       piece whose key and data together fill whole pieces: no such pair. */
    if (k > piece && (k + d) % piece == 0) d++;
    *data_len = d;
    return k;
}

static inline unsigned hp_edge_key(unsigned i, unsigned bsize, unsigned char *out)
{
    unsigned d, n = hp_edge_lengths(i, bsize, &d), j;
    for (j = 0; j < n; j++) out[j] = (unsigned char)hp_mix(i * 977U + j);
    if (n >= 4) {
        out[0] = (unsigned char)(i >> 24);
        out[1] = (unsigned char)(i >> 16);
        out[2] = (unsigned char)(i >> 8);
        out[3] = (unsigned char)i;
    }
    return n;
}

static inline unsigned hp_edge_data(unsigned i, unsigned bsize, unsigned char *out)
{
    unsigned d, j;
    hp_edge_lengths(i, bsize, &d);
    for (j = 0; j < d; j++) out[j] = (unsigned char)hp_mix(i * 131U + j * 65537U + 7);
    return d;
}

/* The pair a key of the edge set belongs to, or count when none. */
static inline unsigned hp_edge_index(const unsigned char *k, unsigned size, unsigned count)
{
    unsigned i = size < 4 ? size : hp_key_index(k);
    return i < count ? i : count;
}

static inline int hp_edge_deleted(unsigned i) { return i % 7 == 3; }

/* Checks a table that holds the edge set of COUNT pairs with the deleted
   ones gone, through the access functions of either side: get returns 0 and
   the data, or 1 when the key is missing; seq returns 0 and the next key (the
   first with first set), or 1 at the end. Every kept pair must be equal,
   every deleted one missing, and one scan must list each kept pair once.
   Returns the number of faults; *visited gets the scan's length. */
typedef int (*hp_get_fn)(void *db, const void *key, unsigned ksize, const void **data, unsigned *dsize);
typedef int (*hp_seq_fn)(void *db, int first, const void **key, unsigned *ksize);

static inline unsigned hp_edge_check(void *db, hp_get_fn get, hp_seq_fn seq, unsigned bsize, unsigned count,
                                     unsigned char *seen, unsigned char *kbuf, unsigned char *dbuf,
                                     unsigned *visited)
{
    unsigned i, bad = 0, kept = 0;
    const void *p;
    unsigned n;
    for (i = 0; i < count; i++) {
        unsigned ks = hp_edge_key(i, bsize, kbuf), ds = hp_edge_data(i, bsize, dbuf);
        int r = get(db, kbuf, ks, &p, &n);
        if (hp_edge_deleted(i)) {
            if (r != 1) bad++;
            continue;
        }
        kept++;
        if (r != 0 || n != ds || (ds && memcmp(p, dbuf, ds) != 0)) bad++;
    }
    for (i = 0; i < count; i++) seen[i] = 0;
    *visited = 0;
    int r;
    for (r = seq(db, 1, &p, &n); r == 0; r = seq(db, 0, &p, &n)) {
        if (++*visited > count) break;
        i = hp_edge_index((const unsigned char *)p, n, count);
        if (i >= count || hp_edge_deleted(i) || seen[i]++ || hp_edge_key(i, bsize, kbuf) != n ||
            (n && memcmp(p, kbuf, n) != 0))
            bad++;
    }
    if (r != 1 || *visited != kept) bad++;
    return bad;
}

#define HP_MAX_KEY 9100
#define HP_MAX_DATA 14100

#endif
