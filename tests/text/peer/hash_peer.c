/* The peer of the interoperability test: a host program that writes and
   reads hash files through the 4.4BSD implementation of Debian's
   libdb1-compat (its dbopen is exported as __dbopen). The records are
   declared here from their documented layout, with the host's sizes.

     hash_peer write FILE LORDER BSIZE COUNT   pairs 0..COUNT-1, version 1
     hash_peer check FILE COUNT                every pair by get and by one scan
     hash_peer edge-write FILE LORDER BSIZE COUNT
                                               the edge set, then the deletes
     hash_peer edge-check FILE BSIZE COUNT     the edge set without the deleted
     hash_peer ndbm-write NAME COUNT           the same through dbm_open (NAME.db)
     hash_peer ndbm-check NAME COUNT

   Exit status 0 when every pair is equal, 1 with a message otherwise. */
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../hash_pairs.h"

/* Runs one mode per process, picked by main from argv[1] together with the exact argument count.
   Plain pairs are written and checked inside main; the edge and ndbm modes share edge_write and
   edge_check, whose ndbm flag selects the dbm_* calls or the DB function pointers. No expected
   contents are stored: both sides rebuild each pair from its index, so a check must be given the
   COUNT, and for the edge set the BSIZE, used for writing. */
typedef struct {
    void *data;
    size_t size;
} DBT;

/* The library fills this struct and calls go through its pointers by offset, so moving or resizing
   a member would make put or seq call the wrong function. */
typedef struct __db {
    int type;
    int (*close)(struct __db *);
    int (*del)(const struct __db *, const DBT *, unsigned);
    int (*get)(const struct __db *, const DBT *, DBT *, unsigned);
    int (*put)(const struct __db *, DBT *, const DBT *, unsigned);
    int (*seq)(const struct __db *, DBT *, DBT *, unsigned);
    int (*sync)(const struct __db *, unsigned);
    void *internal;
    int (*fd)(const struct __db *);
} DB;

typedef struct {
    unsigned bsize, ffactor, nelem, cachesize;
    uint32_t (*hash)(const void *, size_t);
    int lorder;
} HASHINFO;

typedef struct {
    void *dptr;
    int dsize;
} datum;

DB *__dbopen(const char *file, int flags, int mode, int type, const void *info);
void *dbm_open(const char *file, int flags, int mode);
void dbm_close(void *db);
datum dbm_fetch(void *db, datum key);
int dbm_store(void *db, datum key, datum content, int flags);
int dbm_delete(void *db, datum key);
datum dbm_firstkey(void *db);
datum dbm_nextkey(void *db);

/* Rewritten for each pair, so a DBT or datum pointing here describes only the current index. */
static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA], cbuf[HP_MAX_KEY], cdbuf[HP_MAX_DATA];

#include "../hash_access.h"

static int edge_write(const char *file, int lorder, unsigned bsize, unsigned count, int ndbm)
{
    /* Members left at zero ask dbopen for its defaults; a zero lorder means the host's byte order. */
    HASHINFO info = {0};
    info.lorder = lorder;
    info.bsize = bsize;
    /* One untyped handle serves both interfaces and may be cast to DB only when ndbm is 0.
       dbm_open receives no info, so in that mode bsize only shapes the generated pairs. Type 1 is
       the hash method. */
    void *h = ndbm ? dbm_open(file, O_RDWR | O_CREAT | O_TRUNC, 0644)
                   : (void *)__dbopen(file, O_RDWR | O_CREAT | O_TRUNC, 0644, 1, &info);
    if (!h) { perror("peer open"); return 1; }
    unsigned i;
    for (i = 0; i < count; i++) {
        unsigned ks = hp_edge_key(i, bsize, kbuf), ds = hp_edge_data(i, bsize, dbuf);
        DBT k = {kbuf, ks}, d = {dbuf, ds};
        datum dk = {kbuf, (int)ks}, dd = {dbuf, (int)ds};
        /* Flag 1 of dbm_store and flag 0 of put both replace an existing key. */
        int r = ndbm ? dbm_store(h, dk, dd, 1) : ((DB *)h)->put(h, &k, &d, 0);
        if (r != 0) { fprintf(stderr, "peer put %u failed\n", i); return 1; }
    }
    /* Deleting starts only after every put, so it works on the fully grown table. A key that is
       not found also gives a nonzero result and ends the run. */
    for (i = 0; i < count; i++) {
        if (!hp_edge_deleted(i)) continue;
        unsigned ks = hp_edge_key(i, bsize, kbuf);
        DBT k = {kbuf, ks};
        datum dk = {kbuf, (int)ks};
        int r = ndbm ? dbm_delete(h, dk) : ((DB *)h)->del(h, &k, 0);
        if (r != 0) { fprintf(stderr, "peer delete %u failed\n", i); return 1; }
    }
    if (ndbm) {
        dbm_close(h);
        return 0;
    }
    /* Closing writes out cached pages, so its failure counts as a failed write. */
    return ((DB *)h)->close(h) == 0 ? 0 : 1;
}

static int edge_check(const char *file, unsigned bsize, unsigned count, int ndbm)
{
    void *h = ndbm ? dbm_open(file, O_RDONLY, 0) : (void *)__dbopen(file, O_RDONLY, 0, 1, NULL);
    if (!h) { perror("peer open"); return 1; }
    /* At least one byte is requested because calloc may return NULL for a size of zero. */
    unsigned char *seen = calloc(count ? count : 1, 1);
    unsigned visited;
    unsigned bad = hp_edge_check(h, ndbm ? dbm_get : db_get, ndbm ? dbm_seq : db_seq, bsize, count, seen,
                                 cbuf, cdbuf, &visited);
    if (ndbm) dbm_close(h);
    else ((DB *)h)->close(h);
    free(seen);
    if (bad) {
        fprintf(stderr, "peer check of %s: %u faults, %u visited of %u\n", file, bad, visited, count);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 6 && strcmp(argv[1], "write") == 0) {
        HASHINFO info = {0};
        info.lorder = atoi(argv[3]);
        info.bsize = (unsigned)atoi(argv[4]);
        unsigned count = (unsigned)atoi(argv[5]), i;
        DB *db = __dbopen(argv[2], O_RDWR | O_CREAT | O_TRUNC, 0644, 1, &info);
        if (!db) { perror("peer dbopen"); return 1; }
        for (i = 0; i < count; i++) {
            DBT k = {kbuf, hp_key_len(i)}, d = {dbuf, hp_data_len(i, 1)};
            hp_key(i, kbuf);
            hp_data(i, 1, dbuf);
            if (db->put(db, &k, &d, 0) != 0) { fprintf(stderr, "peer put %u failed\n", i); return 1; }
        }
        return db->close(db) == 0 ? 0 : 1;
    }
    if (argc == 4 && strcmp(argv[1], "check") == 0) {
        unsigned count = (unsigned)atoi(argv[3]), i, bad = 0, visited = 0;
        DB *db = __dbopen(argv[2], O_RDONLY, 0, 1, NULL);
        if (!db) { perror("peer dbopen"); return 1; }
        unsigned char *seen = calloc(count ? count : 1, 1);
        DBT k, d;
        for (i = 0; i < count; i++) {
            k.data = kbuf;
            k.size = hp_key_len(i);
            hp_key(i, kbuf);
            hp_data(i, 1, dbuf);
            /* The size is compared first, so memcmp runs only when both lengths agree. */
            if (db->get(db, &k, &d, 0) != 0 || d.size != hp_data_len(i, 1) ||
                memcmp(d.data, dbuf, d.size) != 0)
                bad++;
        }
        int r;
        /* Flag 3 is R_FIRST and 7 is R_NEXT; seq returns 1 at the end and -1 on an error. */
        for (r = db->seq(db, &k, &d, 3); r == 0; r = db->seq(db, &k, &d, 7)) {
            visited++;
            /* A key too short to hold an index becomes count, which the next test rejects before
               seen is indexed. */
            i = k.size >= 4 ? hp_key_index(k.data) : count;
            if (i >= count || seen[i]++) bad++;
        }
        db->close(db);
        /* The tests complement each other: with count 3, a scan giving 0, 1, 1 visits three pairs
           but the repeat makes bad 1, while a scan giving 0, 1 is caught by visited alone. An r
           other than 1 means the scan broke off. */
        if (bad || visited != count || r != 1) {
            fprintf(stderr, "peer check of %s: %u bad pairs, %u visited of %u\n", argv[2], bad, visited, count);
            return 1;
        }
        return 0;
    }
    if (argc == 6 && strcmp(argv[1], "edge-write") == 0)
        return edge_write(argv[2], atoi(argv[3]), (unsigned)atoi(argv[4]), (unsigned)atoi(argv[5]), 0);
    if (argc == 5 && strcmp(argv[1], "edge-check") == 0)
        return edge_check(argv[2], (unsigned)atoi(argv[3]), (unsigned)atoi(argv[4]), 0);
    /* The ndbm modes take no BSIZE, so this 4096 and the one for ndbm-check must stay equal or the
       regenerated pairs could differ. */
    if (argc == 4 && strcmp(argv[1], "ndbm-write") == 0)
        return edge_write(argv[2], 0, 4096, (unsigned)atoi(argv[3]), 1);
    if (argc == 4 && strcmp(argv[1], "ndbm-check") == 0)
        return edge_check(argv[2], 4096, (unsigned)atoi(argv[3]), 1);
    fprintf(stderr, "usage: hash_peer write FILE LORDER BSIZE COUNT | check FILE COUNT | edge-write FILE LORDER BSIZE COUNT"
                    " | edge-check FILE BSIZE COUNT | ndbm-write NAME COUNT | ndbm-check NAME COUNT\n");
    /* A known mode with the wrong number of arguments also ends here. */
    return 2;
}
