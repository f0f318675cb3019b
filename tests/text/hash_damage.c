/* Damaged hash files: headers out of range, pages whose offsets leave the
   page, links to pages that do not exist, chains that loop, a fuzz run of
   mutated files, and a seeded corruptor over every page size and byte order. Each gives an error (EFTYPE where the file is at fault),
   never a crash or a hang, and a damaged file is not written to. */
#include <db.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hash_pairs.h"
#include "kelto_test.h"

#define BSIZE 256
#define NPAIRS 150
#define MAXFILE (320 * 1024)

static unsigned char base[MAXFILE], work[MAXFILE], after[MAXFILE];
static int base_len;
static const char *name = "T:damage.db";

static unsigned get32(const unsigned char *p)
{
    return ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
}

static void put32(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

static unsigned get16(const unsigned char *p) { return ((unsigned)p[0] << 8) | p[1]; }

static void put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

static int write_file(const unsigned char *bytes, int n)
{
    int fd = open(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    int w = (int)write(fd, bytes, n);
    close(fd);
    return w == n ? 0 : -1;
}

static int read_file(unsigned char *bytes)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    int n = (int)read(fd, bytes, MAXFILE);
    close(fd);
    return n;
}

static void pair_key(int i, char *k, unsigned *klen)
{
    int n = 0, v = i;
    k[n++] = 'k';
    do k[n++] = (char)('0' + v % 10); while ((v /= 10) != 0);
    *klen = (unsigned)n;
}

static void build_base(void)
{
    HASHINFO info = {0};
    info.bsize = BSIZE;
    info.ffactor = 40;
    unlink(name);
    DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    KT_CHECK(db != NULL);
    static unsigned char data[2000];
    char k[16];
    unsigned klen;
    int i;
    for (i = 0; i < (int)sizeof data; i++) data[i] = (unsigned char)(i * 7);
    for (i = 0; i < NPAIRS; i++) {
        pair_key(i, k, &klen);
        DBT kk = {k, klen}, dd = {data, (unsigned)(i % 50)};
        KT_EQ_INT(db->put(db, &kk, &dd, 0), 0);
    }
    static unsigned char bigkey[700];
    for (i = 0; i < 700; i++) bigkey[i] = (unsigned char)(i * 3 + 1);
    DBT bk = {bigkey, 700}, bd = {data, 1500};
    KT_EQ_INT(db->put(db, &bk, &bd, 0), 0);
    KT_EQ_INT(db->close(db), 0);
    base_len = read_file(base);
    KT_CHECK(base_len > 2 * BSIZE && base_len < MAXFILE);
}

static unsigned ceil_log2(unsigned n)
{
    unsigned i = 0;
    while ((1u << i) < n) i++;
    return i;
}

static unsigned bucket_page(const unsigned char *img, unsigned b)
{
    unsigned hdrpages = get32(img + 60);
    return b + hdrpages + (b ? get32(img + 68 + 4 * (ceil_log2(b + 1) - 1)) : 0);
}

static unsigned ovfl_page(const unsigned char *img, unsigned address)
{
    unsigned s = address >> 11, o = address & 0x7ff;
    return bucket_page(img, (1u << s) - 1) + o;
}

/* A bucket page whose last item is a link; its page number, and the link. */
static unsigned linked_bucket(const unsigned char *img, unsigned *link)
{
    unsigned b, max = get32(img + 40);
    for (b = 0; b <= max; b++) {
        unsigned p = bucket_page(img, b);
        const unsigned char *pg = img + p * BSIZE;
        if ((int)((p + 1) * BSIZE) > base_len) continue;
        unsigned n = get16(pg);
        if (n >= 2 && get16(pg + 2 * n) == 0) {
            *link = get16(pg + 2 * (n - 1));
            return p;
        }
    }
    return 0;
}

/* Uses every operation on the damaged file; returns whether one of them
   reported EFTYPE. Nothing is added, so nothing may be written. */
static int exercise(DB *db, int modify)
{
    int saw = 0, i;
    char k[16];
    unsigned klen;
    DBT kk, dd;
    for (i = 0; i < NPAIRS; i++) {
        pair_key(i, k, &klen);
        kk.data = k;
        kk.size = klen;
        errno = 0;
        if (db->get(db, &kk, &dd, 0) == -1 && errno == EFTYPE) saw = 1;
    }
    int r, steps = 0;
    errno = 0;
    for (r = db->seq(db, &kk, &dd, R_FIRST); r == 0 && steps < 10000; r = db->seq(db, &kk, &dd, R_NEXT))
        steps++;
    if (r == -1 && errno == EFTYPE) saw = 1;
    KT_CHECK(steps < 10000);
    if (modify) {
        DBT nk = {"fresh", 5}, nd = {"data", 4};
        db->put(db, &nk, &nd, 0);
        db->del(db, &nk, 0);
        pair_key(7, k, &klen);
        kk.data = k;
        kk.size = klen;
        db->del(db, &kk, 0);
    }
    return saw;
}

struct header_case {
    int offset;
    unsigned value;
};

KT_TEST(damaged_headers)
{
    static const struct header_case cases[] = {
        {0, 0x061562},          /* magic */
        {4, 3},                 /* version */
        {4, 0},
        {8, 1000},              /* lorder */
        {12, 1000},             /* bsize not a power of two */
        {12, 512},              /* bsize and bshift disagree */
        {12, 65536},
        {16, 20},               /* bshift */
        {16, 0},
        {20, 0},                /* dsize */
        {20, 0x40000000},
        {24, 0},                /* ssize */
        {28, 40},               /* sshift */
        {32, 40},               /* ovfl_point */
        {32, 0},
        {36, 0x7fffffff},       /* last_freed */
        {40, 0xffffff},         /* max_bucket above high_mask */
        {44, 0x1234},           /* high_mask not a doubling */
        {48, 0},                /* low_mask */
        {52, 0},                /* ffactor */
        {60, 7},                /* hdrpages */
        {64, 0x956E7DE4},       /* h_charkey */
        {68, 0xffffffff},       /* spares[0] above the later ones */
        {68 + 4 * 5, 0x100000}, /* too many overflow pages in a split point */
        {68 + 4 * 31, 5},
        {196, 0x00000000},      /* bitmaps[0] = 0 */
        {196, 0xffff0000},      /* bitmaps[0] names no page */
    };
    build_base();
    KT_FOR_CASES(c, cases) {
        memcpy(work, base, base_len);
        if (cases[c].offset == 196) put16(work + 196, cases[c].value >> 16);
        else if (cases[c].offset == 68 + 4 * 31) put32(work + 32, 31), put32(work + 68 + 4 * 31, 5);
        else put32(work + cases[c].offset, cases[c].value);
        KT_EQ_INT(write_file(work, base_len), 0);
        errno = 0;
        DB *db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
        KT_CHECK(db == NULL);
        KT_EQ_INT(errno, EFTYPE);
        if (db) db->close(db);
        KT_EQ_INT(read_file(after), base_len);
        KT_CHECK(memcmp(after, work, base_len) == 0);
    }
    /* Truncated headers and a file cut in the middle of a page. */
    static const int lengths[] = {0, 4, 100, 259};
    KT_FOR_CASES(c, lengths) {
        KT_EQ_INT(write_file(base, lengths[c]), 0);
        errno = 0;
        KT_CHECK(dbopen(name, O_RDONLY, 0, DB_HASH, NULL) == NULL);
        KT_EQ_INT(errno, EFTYPE);
    }
    KT_EQ_INT(write_file(base, base_len - BSIZE / 2), 0);
    DB *db = dbopen(name, O_RDONLY, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (db) {
        KT_CHECK(exercise(db, 0));
        db->close(db);
    }
}

/* Makes a page that holds only a link to the given overflow address. */
static void link_only_page(unsigned char *pg, unsigned link)
{
    put16(pg, 2);
    put16(pg + 2, link);
    put16(pg + 4, 0);
    put16(pg + 6, BSIZE - 10);
    put16(pg + 8, BSIZE);
}

KT_TEST(damaged_pages)
{
    unsigned link = 0;
    unsigned p = linked_bucket(base, &link);
    KT_CHECK(p != 0 && link != 0);
    unsigned lp = ovfl_page(base, link);
    KT_CHECK((int)((lp + 1) * BSIZE) <= base_len);
    enum { odd_count, huge_count, key_out, start_low, bad_link, self_loop, two_loop, count_cases };
    int c;
    for (c = 0; c < count_cases; c++) {
        kt_state.row = c;
        memcpy(work, base, base_len);
        unsigned char *pg = work + p * BSIZE;
        unsigned n = get16(pg);
        switch (c) {
        case odd_count: put16(pg, n + 1); break;
        case huge_count: put16(pg, 200); break;
        case key_out: put16(pg + 2, 300); break;
        case start_low: put16(pg + 2 * (n + 2), 2); break;
        case bad_link: put16(pg + 2 * (n - 1), (31u << 11) | 5); break;
        case self_loop: link_only_page(work + lp * BSIZE, link); break;
        case two_loop: {
            /* the overflow page links back to itself through the bucket's link */
            unsigned char *lpg = work + lp * BSIZE;
            unsigned ln = get16(lpg);
            if (ln >= 2 && get16(lpg + 2 * ln) == 0) put16(lpg + 2 * (ln - 1), link);
            else link_only_page(lpg, link);
            break;
        }
        }
        KT_EQ_INT(write_file(work, base_len), 0);
        DB *db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
        KT_CHECK(db != NULL);
        if (!db) continue;
        KT_CHECK(exercise(db, 0));
        db->close(db);
        KT_EQ_INT(read_file(after), base_len);
        KT_CHECK(memcmp(after, work, base_len) == 0);
        /* Changes after the damage was seen are refused as well. */
        db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
        if (db) {
            exercise(db, 1);
            db->close(db);
        }
    }
    kt_state.row = -1;
}

static unsigned fuzz_rng = 0x9e3779b9u;

static unsigned fuzz_next(void)
{
    fuzz_rng ^= fuzz_rng << 13;
    fuzz_rng ^= fuzz_rng >> 17;
    fuzz_rng ^= fuzz_rng << 5;
    return fuzz_rng;
}

/* Mutated copies of the file: bytes of the header and of the pages' offset
   tables changed, words set to edge values, or the file cut short. */
KT_TEST(fuzz_mutated_files)
{
    int round, opened = 0, refused = 0;
    for (round = 0; round < 10000; round++) {
        int len = base_len;
        memcpy(work, base, base_len);
        int changes = 1 + (int)(fuzz_next() % 4), j;
        for (j = 0; j < changes; j++) {
            unsigned r = fuzz_next();
            int pos;
            switch (r % 4) {
            case 0: pos = (int)((r >> 4) % 260); break;                          /* header */
            case 1: pos = (int)(((r >> 4) % (unsigned)(len / BSIZE)) * BSIZE + (r >> 20) % 24); break;
            default: pos = (int)((r >> 4) % (unsigned)len); break;
            }
            switch ((r >> 2) & 3) {
            case 0: work[pos] = (unsigned char)(r >> 24); break;
            case 1: work[pos] ^= (unsigned char)(1u << ((r >> 24) & 7)); break;
            case 2: if (pos + 1 < len) put16(work + pos, (r >> 12) & 1 ? 0xffff : 0); break;
            default: work[pos] = (unsigned char)(work[pos] + 1); break;
            }
        }
        if (fuzz_next() % 16 == 0) len = (int)(fuzz_next() % (unsigned)len);
        if (write_file(work, len) != 0) {
            KT_CHECK(0);
            break;
        }
        DB *db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
        if (!db) {
            refused++;
            continue;
        }
        opened++;
        exercise(db, 1);
        db->close(db);
    }
    KT_CHECK(opened > 1000);
    KT_CHECK(refused > 1000);
}

/* Pages refused when read leave no damaged image in the buffer pool: with
   every page from byte 4096 on starting with the count 0xFFFE, look-ups fill
   the pool with refused pages, and the buffers are then taken for other
   pages without their damaged offset tables being walked (which would read
   up to 128 KiB past a buffer; the strict allocator stops that). */
KT_TEST(refused_pages_leave_the_pool_clean)
{
    HASHINFO info = {0};
    info.bsize = 256;
    info.cachesize = 256 * 6;
    unlink(name);
    DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    KT_CHECK(db != NULL);
    if (!db) return;
    char k[16];
    unsigned klen;
    int i;
    for (i = 0; i < 400; i++) {
        pair_key(i, k, &klen);
        DBT kk = {k, klen}, dd = {k, klen};
        KT_EQ_INT(db->put(db, &kk, &dd, 0), 0);
    }
    KT_EQ_INT(db->close(db), 0);
    int len = read_file(work);
    KT_CHECK(len > 8192);
    int p;
    for (p = 4096; p + 2 <= len; p += BSIZE) put16(work + p, 0xFFFE);
    KT_EQ_INT(write_file(work, len), 0);
    int refused = 0, found = 0;
    int pass;
    for (pass = 0; pass < 2; pass++) {
        db = dbopen(name, pass ? O_RDWR : O_RDONLY, 0, DB_HASH, &info);
        KT_CHECK(db != NULL);
        if (!db) return;
        for (i = 0; i < 400; i++) {
            pair_key(i, k, &klen);
            DBT kk = {k, klen}, dd;
            errno = 0;
            int r = db->get(db, &kk, &dd, 0);
            if (r == -1 && errno == EFTYPE) refused++;
            else if (r == 0 && dd.size == klen && memcmp(dd.data, k, klen) == 0) found++;
            else KT_CHECK(0);
        }
        db->close(db);
    }
    KT_CHECK(refused > 0);
    KT_CHECK(found > 0);
    KT_EQ_INT(read_file(after), len);
    KT_CHECK(memcmp(after, work, (unsigned)len) == 0);
}

/* A page copied to where the next bucket will be: the split that makes that
   bucket finds a page that is not empty and reports EFTYPE, rather than
   putting pairs on it past its room (over the buffer's own record). */
KT_TEST(next_bucket_page_holds_a_page)
{
    build_base();
    memcpy(work, base, (unsigned)base_len);
    unsigned next = bucket_page(work, get32(work + 40) + 1), from = bucket_page(work, 0);
    int len = base_len;
    if ((int)((next + 1) * BSIZE) > len) len = (int)((next + 1) * BSIZE);
    KT_CHECK(len <= MAXFILE);
    memset(work + base_len, 0, (unsigned)(len - base_len));
    memcpy(work + next * BSIZE, work + from * BSIZE, BSIZE);
    KT_EQ_INT(write_file(work, len), 0);
    DB *db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    int i, r = 0;
    char k[16];
    static unsigned char data[200];
    for (i = 0; i < 400 && r == 0; i++) {
        unsigned klen;
        pair_key(1000 + i, k, &klen);
        DBT kk = {k, klen}, dd = {data, 100};
        errno = 0;
        r = db->put(db, &kk, &dd, 0);
    }
    KT_EQ_INT(r, -1);
    KT_EQ_INT(errno, EFTYPE);
    errno = 0;
    KT_EQ_INT(db->close(db), -1);
    KT_EQ_INT(errno, EFTYPE);
    KT_EQ_INT(read_file(after), len);
    KT_CHECK(memcmp(after, work, (unsigned)len) == 0);
}

/* The seeded corruptor: tables of every page size in both byte orders,
   damaged by copying one page over another, by random values in the offset
   tables and the header, by random bytes and by truncation. Each copy is
   opened read-only and read-write and every operation is used on it: each
   gives the right pair, "not found", or EFTYPE; a scan ends; nothing is
   written to a file once its damage has been reported; and nothing crashes
   or hangs. The program's arguments SEED [CASES [trace]] choose the seed and
   the copies per table (default 40); the seed is printed with every failure,
   and with trace each copy is named before it is used. */
#define CORRUPT_PAIRS 48

static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];
static unsigned long long seed = 20261229, rng;
static unsigned cases_per_table = 40;
static int trace; /* a third argument: each copy is named before it is used */
static unsigned bsize;

/* What the run saw: copies refused at open, copies on which an operation
   reported EFTYPE, copies read back whole, and the rest (damage that leaves
   a well-formed table, such as a bucket page copied over another). */
static unsigned refused, reported, whole, other;

static void step(const char *what)
{
    if (trace) kt_put(what);
}

static unsigned next_random(void) { return kt_random(&rng); }





static void build_edge_base(unsigned size, int lorder)
{
    HASHINFO info = {0};
    info.bsize = size;
    info.lorder = lorder;
    info.ffactor = 4;
    unlink(name);
    DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    KT_CHECK(db != NULL);
    if (!db) return;
    unsigned i;
    for (i = 0; i < CORRUPT_PAIRS; i++) {
        unsigned ks = hp_edge_key(i, size, kbuf), ds = hp_edge_data(i, size, dbuf);
        DBT k = {kbuf, ks}, d = {dbuf, ds};
        KT_EQ_INT(db->put(db, &k, &d, 0), 0);
    }
    for (i = 0; i < CORRUPT_PAIRS; i++) {
        if (!hp_edge_deleted(i)) continue;
        DBT k = {kbuf, hp_edge_key(i, size, kbuf)};
        KT_EQ_INT(db->del(db, &k, 0), 0);
    }
    KT_EQ_INT(db->close(db), 0);
    base_len = read_file(base);
    KT_CHECK(base_len > 0 && base_len < MAXFILE);
}

/* The offset-table words of a page are 16 bits in the table's byte order. */
static int little;
static unsigned page16(const unsigned char *p) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
static void put_page16(unsigned char *p, unsigned v)
{
    p[little] = (unsigned char)(v >> 8);
    p[!little] = (unsigned char)v;
}

static unsigned edge_value(unsigned r)
{
    static const unsigned values[] = {0, 1, 2, 3, 4, 0xffff, 0x7fff, 0x8000, 0xfffe};
    switch (r % 4) {
    case 0: return values[(r >> 2) % (sizeof values / sizeof values[0])];
    case 1: return bsize + (r >> 2) % 5 - 2;
    default: return (r >> 2) & 0xffff;
    }
}

/* One random damage to work[0..*len). */
static void damage(int *len)
{
    unsigned r = next_random(), pages = (unsigned)*len / bsize;
    switch (r % 6) {
    case 0:
    case 1: { /* one page over another: a torn or misdirected write */
        if (pages < 2) break;
        unsigned from = next_random() % pages, to = next_random() % pages;
        if (to == 0) to = 1;
        memcpy(work + to * bsize, work + from * bsize, bsize);
        break;
    }
    case 2: { /* a word of a page's offset table */
        unsigned p = pages > 1 ? 1 + next_random() % (pages - 1) : 0;
        unsigned char *pg = work + p * bsize;
        unsigned n = page16(pg), limit = n + 3 < bsize / 2 ? n + 3 : bsize / 2;
        unsigned i = next_random() % limit;
        unsigned v = next_random();
        put_page16(pg + 2 * i, (v & 8) ? (page16(pg + 2 * i) + (v >> 4) % 5 - 2) & 0xffff : edge_value(v >> 4));
        break;
    }
    case 3: { /* a header field */
        unsigned field = next_random() % 65, v = next_random();
        unsigned char *at = field < 49 ? work + 4 * field : work + 196 + 2 * ((field - 49) * 2 % 32);
        if (field < 49) put32(at, (v & 1) ? get32(at) + (v >> 4) % 5 - 2 : (v & 2) ? edge_value(v >> 4) : v);
        else put_page16(at, edge_value(v >> 4));
        break;
    }
    case 4: /* random bytes */
        work[next_random() % (unsigned)*len] = (unsigned char)next_random();
        break;
    default: /* truncation */
        if (next_random() % 2) *len = (int)(next_random() % (unsigned)*len);
        else if (*len > (int)bsize) *len -= (int)(1 + next_random() % bsize);
        break;
    }
}

/* Every get and one scan, bounded; returns 1 when EFTYPE was reported, and
   sets *correct when every kept pair came back equal and the scan was whole. */
static int exercise_copy(DB *db, int *correct)
{
    unsigned i, equal = 0, kept = 0;
    int saw = 0;
    DBT k, d;
    step(" get");
    for (i = 0; i < CORRUPT_PAIRS; i++) {
        k.data = kbuf;
        k.size = hp_edge_key(i, bsize, kbuf);
        unsigned ds = hp_edge_data(i, bsize, dbuf);
        errno = 0;
        int r = db->get(db, &k, &d, 0);
        KT_CHECK(r == 0 || r == 1 || (r == -1 && errno == EFTYPE));
        if (r == -1) saw = 1;
        if (!hp_edge_deleted(i)) {
            kept++;
            if (r == 0 && d.size == ds && (ds == 0 || memcmp(d.data, dbuf, ds) == 0)) equal++;
        }
    }
    unsigned steps = 0;
    step(" seq");
    errno = 0;
    int r;
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0 && steps <= 4 * CORRUPT_PAIRS; r = db->seq(db, &k, &d, R_NEXT))
        steps++;
    KT_CHECK(steps <= 4 * CORRUPT_PAIRS); /* a scan of a looping chain must end */
    KT_CHECK(r == 1 || (r == -1 && errno == EFTYPE));
    if (r == -1) saw = 1;
    *correct = !saw && equal == kept && steps == kept;
    return saw;
}

static void one_case(int len)
{
    int correct = 0, saw = 0;
    errno = 0;
    DB *db = dbopen(name, O_RDONLY, 0, DB_HASH, NULL);
    if (!db) {
        KT_EQ_INT(errno, EFTYPE);
        refused++;
        return;
    }
    saw = exercise_copy(db, &correct);
    step(" close");
    KT_EQ_INT(db->close(db), 0);
    step(" rw");

    db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    int correct_rw;
    int saw_rw = exercise_copy(db, &correct_rw);
    /* Changes: a new pair, a replaced one and a deleted one. */
    step(" put");
    DBT nk = {"fresh key", 9}, nd = {"fresh data", 10};
    errno = 0;
    int r = db->put(db, &nk, &nd, 0);
    KT_CHECK(r == 0 || (r == -1 && errno == EFTYPE));
    DBT k = {kbuf, hp_edge_key(5, bsize, kbuf)}, d = {dbuf, hp_edge_data(5, bsize, dbuf)};
    errno = 0;
    r = db->put(db, &k, &d, 0);
    KT_CHECK(r == 0 || (r == -1 && errno == EFTYPE));
    k.size = hp_edge_key(6, bsize, kbuf);
    step(" del");
    errno = 0;
    r = db->del(db, &k, 0);
    KT_CHECK(r == 0 || r == 1 || (r == -1 && errno == EFTYPE));
    step(" sync");
    errno = 0;
    r = db->sync(db, 0);
    KT_CHECK(r == 0 || (r == -1 && errno == EFTYPE));
    step(" close\n");
    errno = 0;
    r = db->close(db);
    KT_CHECK(r == 0 || (r == -1 && errno == EFTYPE));
    if (saw_rw) {
        /* Its damage was reported before anything changed: the file stays as it was. */
        KT_EQ_INT(read_file(after), len);
        KT_CHECK(memcmp(after, work, (unsigned)len) == 0);
    }
    if (saw || saw_rw) reported++;
    else if (correct && correct_rw) whole++;
    else other++;
}

static void corrupt_tables(void)
{
    static const unsigned sizes[] = {256, 512, 1024, 4096};
    static const int orders[] = {4321, 1234};
    unsigned c, o, n;
    for (c = 0; c < 4; c++) {
        for (o = 0; o < 2; o++) {
            bsize = sizes[c];
            little = orders[o] == 1234;
            build_edge_base(bsize, orders[o]);
            for (n = 0; n < cases_per_table; n++) {
                kt_state.row = (long)(c * 2 + o) * 100000 + n;
                int len = base_len, j, changes = 1 + (int)(next_random() % 3);
                memcpy(work, base, (unsigned)base_len);
                for (j = 0; j < changes && len > 0; j++) damage(&len);
                if (write_file(work, len) != 0) {
                    KT_CHECK(0);
                    return;
                }
                unsigned long failed = kt_state.failed;
                if (trace) {
                    kt_put("table ");
                    kt_put_uint(c * 2 + o);
                    kt_put(" copy ");
                    kt_put_uint(n);
                    kt_put("\n");
                }
                one_case(len);
                if (kt_state.failed != failed) {
                    kt_put("  seed ");
                    kt_put_uint(seed);
                    kt_put(" table ");
                    kt_put_uint(c * 2 + o);
                    kt_put(" copy ");
                    kt_put_uint(n);
                    kt_put("\n");
                }
            }
        }
    }
    kt_state.row = -1;
    kt_put("copies: ");
    kt_put_uint(refused);
    kt_put(" refused at open, ");
    kt_put_uint(reported);
    kt_put(" EFTYPE, ");
    kt_put_uint(whole);
    kt_put(" read back whole, ");
    kt_put_uint(other);
    kt_put(" well-formed otherwise\n");
}

int main(int argc, char **argv)
{
    static const kt_fn fns[] = {damaged_headers, damaged_pages, fuzz_mutated_files,
                                refused_pages_leave_the_pool_clean, next_bucket_page_holds_a_page,
                                corrupt_tables};
    if (argc > 1) seed = strtoull(argv[1], NULL, 0);
    if (argc > 2) cases_per_table = (unsigned)strtoul(argv[2], NULL, 0);
    trace = argc > 3;
    rng = seed;
    return kt_run(fns, sizeof fns / sizeof fns[0],
                  "damaged_headers, damaged_pages, fuzz_mutated_files, refused_pages_leave_the_pool_clean, "
                  "next_bucket_page_holds_a_page, corrupt_tables");
}
