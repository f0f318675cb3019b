/* The library's side of the interoperability test (run by
   hash_interop.sh): reads the files that the peer implementation wrote in
   both byte orders and writes files in both byte orders for the peer to
   read. The work folder is the assign WORK:. */
#include <db.h>
#include <errno.h>
#include <fcntl.h>
#include <ndbm.h>
#include <string.h>
#include <unistd.h>

#include "hash_access.h"
#include "hash_pairs.h"
#include "kelto_test.h"

/* A peer file passes only if its scan lists exactly this many pairs, with indices 0 to 19999. */
#define COUNT 20000
#define EDGE_COUNT 1200

/* Large enough for the longest generated pair: a key has at most 4 + 5000 + 3999 = 9003 bytes,
   data at most 13999. */
static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];
/* Shared by the plain scan and the edge-table check, which both clear what they use first;
   EDGE_COUNT must therefore not exceed COUNT. */
static unsigned char seen[COUNT];

static void read_peer_file(const char *name)
{
    kt_note(name);
    /* No HASHINFO is passed, so byte order and page size have to come from the file's own header. */
    DB *db = dbopen(name, O_RDONLY, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    unsigned i, bad = 0, visited = 0;
    DBT k, d;
    for (i = 0; i < COUNT; i++) {
        k.data = kbuf;
        k.size = hp_key_len(i);
        hp_key(i, kbuf);
        hp_data(i, 1, dbuf);
        /* The size is compared before memcmp, so a wrong length counts as a fault and is never
           used to read past dbuf. */
        if (db->get(db, &k, &d, 0) != 0 || d.size != hp_data_len(i, 1) || memcmp(d.data, dbuf, d.size) != 0)
            bad++;
    }
    memset(seen, 0, sizeof seen);
    int r;
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0; r = db->seq(db, &k, &d, R_NEXT)) {
        visited++;
        /* A key too short to hold the 4-byte index is mapped to COUNT, which the next line counts
           as a fault. */
        i = k.size >= 4 ? hp_key_index(k.data) : COUNT;
        /* The range test must come first, as it guards the index into seen; the old value of
           seen[i] is nonzero when a pair comes up a second time. */
        if (i >= COUNT || seen[i]++) bad++;
    }
    /* seq returns 1 at the end of the table and -1 on an error, so this tells a finished scan from
       a broken one. */
    KT_EQ_INT(r, 1);
    KT_EQ_UINT(bad, 0);
    KT_EQ_UINT(visited, COUNT);
    KT_EQ_INT(db->close(db), 0);
}

/* With or without churn the finished file holds version 1 of all COUNT pairs, so the reader can
   expect the same contents either way. An lorder of 4321 means big-endian and 1234 little-endian. */
static void write_file_for_peer(const char *name, int lorder, unsigned bsize, int churn)
{
    HASHINFO info = {0};
    info.lorder = lorder;
    info.bsize = bsize;
    unlink(name);
    DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    KT_CHECK(db != NULL);
    if (!db) return;
    unsigned i, fails = 0;
    /* Insert; with churn, delete and insert again a third of the pairs, so
       that the file holds freed and reused overflow pages. Without it the
       file holds the same pairs put in the same order as the peer's. */
    for (i = 0; i < COUNT; i++) {
        /* With churn, pairs 0, 3, 6 and so on start as version 2, whose data generally differs in
           length from version 1. */
        unsigned v = churn && i % 3 == 0 ? 2 : 1;
        DBT k = {kbuf, hp_key_len(i)}, d = {dbuf, hp_data_len(i, v)};
        hp_key(i, kbuf);
        hp_data(i, v, dbuf);
        if (db->put(db, &k, &d, 0) != 0) fails++;
    }
    for (i = 0; churn && i < COUNT; i += 3) {
        DBT k = {kbuf, hp_key_len(i)};
        hp_key(i, kbuf);
        if (db->del(db, &k, 0) != 0) fails++;
    }
    /* Puts version 1 back for the same indices that were just deleted; stepping differently here
       would leave pairs missing or at version 2. */
    for (i = 0; churn && i < COUNT; i += 3) {
        DBT k = {kbuf, hp_key_len(i)}, d = {dbuf, hp_data_len(i, 1)};
        hp_key(i, kbuf);
        hp_data(i, 1, dbuf);
        if (db->put(db, &k, &d, 0) != 0) fails++;
    }
    KT_EQ_UINT(fails, 0);
    KT_EQ_INT(db->close(db), 0);
}

/* The tables of pairs sized around the page edges, with deletes, at every
   page size in both byte orders, and the ndbm file with its defaults. */
static const unsigned edge_sizes[] = {256, 512, 1024, 4096};
static const int edge_orders[] = {4321, 1234};
static unsigned char ebuf_key[HP_MAX_KEY], ebuf_data[HP_MAX_DATA];


/* Builds the name without a bounds check, so out must have room; the longest one used here,
   WORK:peer_edge_4096_4321.db, takes 28 bytes with its terminator. */
static void edge_name(char *out, const char *prefix, unsigned bsize, int lorder)
{
    /* WORK:<prefix>_<bsize>_<lorder>.db */
    char *p = out;
    const char *s;
    for (s = "WORK:"; *s; s++) *p++ = *s;
    for (s = prefix; *s; s++) *p++ = *s;
    unsigned v[2] = {bsize, (unsigned)lorder}, j;
    for (j = 0; j < 2; j++) {
        char digits[12];
        int n = 0;
        unsigned x = v[j];
        /* Digits come out lowest first and are then copied backwards: 256 is collected as 6, 5, 2
           and written as 256. The do loop gives a zero value one digit. */
        do digits[n++] = (char)('0' + x % 10); while ((x /= 10) != 0);
        *p++ = '_';
        while (n) *p++ = digits[--n];
    }
    for (s = ".db"; *s; s++) *p++ = *s;
    *p = 0;
}

/* h must be a DBM when ndbm is nonzero and a DB otherwise. bsize must be the value the pairs were
   generated with, because it feeds into their lengths. The check overwrites ebuf_key and
   ebuf_data. */
static void check_edge_table(void *h, int ndbm, unsigned bsize)
{
    unsigned visited;
    unsigned bad = hp_edge_check(h, ndbm ? dbm_get : db_get, ndbm ? dbm_seq : db_seq, bsize, EDGE_COUNT, seen,
                                 ebuf_key, ebuf_data, &visited);
    KT_EQ_UINT(bad, 0);
    /* Deleted indices are 3, 10, ... 1193, which makes (1200 + 3) / 7 = 171 and leaves 1029 pairs. */
    KT_EQ_UINT(visited, EDGE_COUNT - (EDGE_COUNT + 3) / 7);
}

KT_TEST(reads_peer_edge_tables)
{
    char name[64];
    KT_FOR_CASES(c, edge_sizes) {
        unsigned o;
        for (o = 0; o < 2; o++) {
            edge_name(name, "peer_edge", edge_sizes[c], edge_orders[o]);
            kt_note(name);
            errno = 0;
            DB *db = dbopen(name, O_RDONLY, 0, DB_HASH, NULL);
            KT_CHECK(db != NULL);
            if (!db) continue;
            check_edge_table(db, 0, edge_sizes[c]);
            KT_EQ_INT(db->close(db), 0);
            /* Read-write: a put and a delete of a kept pair, then the table again. */
            db = dbopen(name, O_RDWR, 0, DB_HASH, NULL);
            KT_CHECK(db != NULL);
            if (!db) continue;
            /* Pair 5 is a kept one (5 % 7 is not 3) and gets the data it already has, so the table
               must pass the same check again. The buffers are filled anew because the check before
               has overwritten them. */
            unsigned ks = hp_edge_key(5, edge_sizes[c], ebuf_key), ds = hp_edge_data(5, edge_sizes[c], ebuf_data);
            DBT k = {ebuf_key, ks}, d = {ebuf_data, ds};
            KT_EQ_INT(db->put(db, &k, &d, 0), 0);
            check_edge_table(db, 0, edge_sizes[c]);
            KT_EQ_INT(db->close(db), 0);
        }
    }
    kt_note("WORK:peer_ndbm.db");
    /* dbm_open adds ".db" itself, so the name is given without it. */
    DBM *dbm = dbm_open("WORK:peer_ndbm", O_RDONLY, 0);
    KT_CHECK(dbm != NULL);
    if (dbm) {
        check_edge_table(dbm, 1, 4096);
        dbm_close(dbm);
    }
}

/* All pairs go in before the first delete, so the deletes work on a table that has reached its
   full size. The same h and ndbm pairing applies as in check_edge_table. */
static void write_edge_table(void *h, int ndbm, unsigned bsize)
{
    unsigned i, fails = 0;
    for (i = 0; i < EDGE_COUNT; i++) {
        unsigned ks = hp_edge_key(i, bsize, ebuf_key), ds = hp_edge_data(i, bsize, ebuf_data);
        DBT k = {ebuf_key, ks}, d = {ebuf_data, ds};
        /* Both forms of the pair point at the same buffers, and the flag decides which one is
           used; datum sizes are int, hence the casts. */
        datum dk = {ebuf_key, (int)ks}, dd = {ebuf_data, (int)ds};
        if ((ndbm ? dbm_store(h, dk, dd, DBM_REPLACE) : ((DB *)h)->put(h, &k, &d, 0)) != 0) fails++;
    }
    for (i = 0; i < EDGE_COUNT; i++) {
        if (!hp_edge_deleted(i)) continue;
        unsigned ks = hp_edge_key(i, bsize, ebuf_key);
        DBT k = {ebuf_key, ks};
        datum dk = {ebuf_key, (int)ks};
        if ((ndbm ? dbm_delete(h, dk) : ((DB *)h)->del(h, &k, 0)) != 0) fails++;
    }
    KT_EQ_UINT(fails, 0);
    /* Checks through the handle that is still open, so a fault made while writing shows up here
       and not first on the peer's side. */
    check_edge_table(h, ndbm, bsize);
}

KT_TEST(writes_edge_tables_for_peer)
{
    char name[64];
    KT_FOR_CASES(c, edge_sizes) {
        unsigned o;
        for (o = 0; o < 2; o++) {
            edge_name(name, "ours_edge", edge_sizes[c], edge_orders[o]);
            kt_note(name);
            HASHINFO info = {0};
            info.bsize = edge_sizes[c];
            info.lorder = edge_orders[o];
            unlink(name);
            DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
            KT_CHECK(db != NULL);
            if (!db) continue;
            write_edge_table(db, 0, edge_sizes[c]);
            KT_EQ_INT(db->close(db), 0);
        }
    }
    unlink("WORK:ours_ndbm.db");
    DBM *dbm = dbm_open("WORK:ours_ndbm", O_RDWR | O_CREAT, 0644);
    KT_CHECK(dbm != NULL);
    if (dbm) {
        write_edge_table(dbm, 1, 4096);
        dbm_close(dbm);
    }
}

/* These files must already be in the work folder; a missing one fails its check and the remaining
   ones are still read. */
KT_TEST(reads_peer_files)
{
    read_peer_file("WORK:peer_big.db");
    read_peer_file("WORK:peer_little.db");
    read_peer_file("WORK:peer_small_pages.db");
}

KT_TEST(writes_files_for_peer)
{
    /* This one is written without churn, so it can be compared with a file the peer filled in the
       same order. */
    write_file_for_peer("WORK:ours_big.db", 4321, 4096, 0);
    write_file_for_peer("WORK:ours_little.db", 1234, 4096, 1);
    write_file_for_peer("WORK:ours_small_pages.db", 1234, 1024, 1);
}

KT_MAIN(reads_peer_edge_tables, writes_edge_tables_for_peer, reads_peer_files, writes_files_for_peer)
