/* The hashed database (dbopen's hash method): put of 100,000 pairs into a
   new table, get of all of them and a scan over them, per operation. The
   host's C library has no dbopen, so these cases have no ratio; the file
   size beside the peer implementation's is printed by the interoperability
   test (tests/text/hash_interop.sh). */
#include "bench.h"

#ifdef BENCH_GLIBC
int main(void)
{
    (void)bench_main; /* no cases: the host's C library has no dbopen */
    return 0;
}
#else
#include <db.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#define NPAIRS 100000

static unsigned char key[16], data[128];

static void make_pair(uint32_t i, DBT *k, DBT *d)
{
    for (int j = 0; j < 8; j++) key[3 + j] = (unsigned char)('0' + (i >> (j * 3) & 7));
    key[0] = 'k';
    key[1] = (unsigned char)(i >> 24);
    key[2] = (unsigned char)(i >> 16);
    key[11] = (unsigned char)(i >> 8);
    key[12] = (unsigned char)i;
    k->data = key;
    k->size = 13;
    d->data = data;
    d->size = 20 + (i * 37) % 80;
}

static DB *fill(const char *file, uint32_t cachesize)
{
    HASHINFO info = {0};
    info.bsize = 4096;
    info.cachesize = cachesize;
    if (file) unlink(file);
    DB *db = dbopen(file, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    DBT k, d;
    for (uint32_t i = 0; i < NPAIRS; i++) {
        make_pair(i, &k, &d);
        db->put(db, &k, &d, 0);
    }
    return db;
}

static void put_memory(uint32_t calls)
{
    for (uint32_t c = 0; c < calls; c++) {
        DB *db = fill(NULL, 0);
        db->close(db);
    }
}

static void put_file(uint32_t calls)
{
    for (uint32_t c = 0; c < calls; c++) {
        DB *db = fill("T:bench.db", 0);
        db->close(db);
    }
}

static DB *table, *cached;

/* Gets every pair from a table filled on first use with the given pool. */
static void get_from(DB **db, uint32_t cachesize, uint32_t calls)
{
    if (!*db) *db = fill(NULL, cachesize);
    DBT k, d, out;
    for (uint32_t c = 0; c < calls; c++)
        for (uint32_t i = 0; i < NPAIRS; i++) {
            make_pair(i, &k, &d);
            (*db)->get(*db, &k, &out, 0);
            BENCH_KEEP(out.data);
        }
}

static void get_all(uint32_t calls) { get_from(&table, 0, calls); }

/* The same with a pool that holds the whole table: the cost of the
   algorithm without the file transfers. */
static void get_all_cached(uint32_t calls) { get_from(&cached, 16u << 20, calls); }

static void put_cached(uint32_t calls)
{
    for (uint32_t c = 0; c < calls; c++) {
        DB *db = fill(NULL, 16u << 20);
        db->close(db);
    }
}

static void seq_all(uint32_t calls)
{
    if (!table) table = fill(NULL, 0);
    DBT k, d;
    for (uint32_t c = 0; c < calls; c++)
        for (int r = table->seq(table, &k, &d, R_FIRST); r == 0; r = table->seq(table, &k, &d, R_NEXT))
            BENCH_KEEP(k.data);
}

static const struct bench_case cases[] = {
    {"hash_put_100k_memory", put_memory, NPAIRS, 1},
    {"hash_put_100k_file", put_file, NPAIRS, 1},
    {"hash_put_100k_cached", put_cached, NPAIRS, 1},
    {"hash_get_100k", get_all, NPAIRS, 1},
    {"hash_get_100k_cached", get_all_cached, NPAIRS, 1},
    {"hash_seq_100k", seq_all, NPAIRS, 1},
};

BENCH_MAIN(cases)
#endif
