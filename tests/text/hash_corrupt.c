/* A seeded corruptor of hash files: tables of every page size in both byte
   orders, damaged by copying one page over another, by random values in the
   offset tables and the header, by random bytes and by truncation. Each copy
   is opened read-only and read-write and every operation is used on it: each
   gives the right pair, "not found", or EFTYPE; a scan ends; nothing is
   written to a file once its damage has been reported; and nothing crashes
   or hangs.

     hash_corrupt [SEED [CASES [trace]]]   CASES copies per table (default
                                           40); the seed is printed with every
                                           failure; with trace each copy is
                                           named before it is used */
#include <db.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hash_pairs.h"
#include "kelto_test.h"

#define MAXFILE (320 * 1024)
#define PAIRS 48

static unsigned char base[MAXFILE], work[MAXFILE], after[MAXFILE];
static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];
static int base_len;
static unsigned long long seed = 20261229, rng;
static unsigned cases_per_table = 40;
static int trace; /* a third argument: each copy is named before it is used */
static unsigned bsize;
static const char *name = "T:corrupt.db";

/* What the run saw: copies refused at open, copies on which an operation
   reported EFTYPE, copies read back whole, and the rest (damage that leaves
   a well-formed table, such as a bucket page copied over another). */
static unsigned refused, reported, whole, other;

static void step(const char *what)
{
    if (trace) kt_put(what);
}

static unsigned next(void) { return kt_random(&rng); }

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

static void build_base(unsigned size, int lorder)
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
    for (i = 0; i < PAIRS; i++) {
        unsigned ks = hp_edge_key(i, size, kbuf), ds = hp_edge_data(i, size, dbuf);
        DBT k = {kbuf, ks}, d = {dbuf, ds};
        KT_EQ_INT(db->put(db, &k, &d, 0), 0);
    }
    for (i = 0; i < PAIRS; i++) {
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
static unsigned get16(const unsigned char *p) { return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1]; }
static void put16(unsigned char *p, unsigned v)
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
    unsigned r = next(), pages = (unsigned)*len / bsize;
    switch (r % 6) {
    case 0:
    case 1: { /* one page over another: a torn or misdirected write */
        if (pages < 2) break;
        unsigned from = next() % pages, to = next() % pages;
        if (to == 0) to = 1;
        memcpy(work + to * bsize, work + from * bsize, bsize);
        break;
    }
    case 2: { /* a word of a page's offset table */
        unsigned p = pages > 1 ? 1 + next() % (pages - 1) : 0;
        unsigned char *pg = work + p * bsize;
        unsigned n = get16(pg), limit = n + 3 < bsize / 2 ? n + 3 : bsize / 2;
        unsigned i = next() % limit;
        unsigned v = next();
        put16(pg + 2 * i, (v & 8) ? (get16(pg + 2 * i) + (v >> 4) % 5 - 2) & 0xffff : edge_value(v >> 4));
        break;
    }
    case 3: { /* a header field */
        unsigned field = next() % 65, v = next();
        unsigned char *at = field < 49 ? work + 4 * field : work + 196 + 2 * ((field - 49) * 2 % 32);
        if (field < 49) put32(at, (v & 1) ? get32(at) + (v >> 4) % 5 - 2 : (v & 2) ? edge_value(v >> 4) : v);
        else put16(at, edge_value(v >> 4));
        break;
    }
    case 4: /* random bytes */
        work[next() % (unsigned)*len] = (unsigned char)next();
        break;
    default: /* truncation */
        if (next() % 2) *len = (int)(next() % (unsigned)*len);
        else if (*len > (int)bsize) *len -= (int)(1 + next() % bsize);
        break;
    }
}

/* Every get and one scan, bounded; returns 1 when EFTYPE was reported, and
   sets *correct when every kept pair came back equal and the scan was whole. */
static int exercise(DB *db, int *correct)
{
    unsigned i, equal = 0, kept = 0;
    int saw = 0;
    DBT k, d;
    step(" get");
    for (i = 0; i < PAIRS; i++) {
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
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0 && steps <= 4 * PAIRS; r = db->seq(db, &k, &d, R_NEXT))
        steps++;
    KT_CHECK(steps <= 4 * PAIRS); /* a scan of a looping chain must end */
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
    saw = exercise(db, &correct);
    step(" close");
    KT_EQ_INT(db->close(db), 0);
    step(" rw");

    db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    int correct_rw;
    int saw_rw = exercise(db, &correct_rw);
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
            build_base(bsize, orders[o]);
            for (n = 0; n < cases_per_table; n++) {
                kt_state.row = (long)(c * 2 + o) * 100000 + n;
                int len = base_len, j, changes = 1 + (int)(next() % 3);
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
    static const kt_fn fns[] = {corrupt_tables};
    if (argc > 1) seed = strtoull(argv[1], NULL, 0);
    if (argc > 2) cases_per_table = (unsigned)strtoul(argv[2], NULL, 0);
    trace = argc > 3;
    rng = seed;
    return kt_run(fns, 1, "corrupt_tables");
}
