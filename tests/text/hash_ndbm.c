/* The ndbm functions over the hash method: the ".db" name and its
   parameters, store modes, fetch, delete, key scans and the error state,
   and random pairs against a model through close and reopen. */
#include <errno.h>
#include <fcntl.h>
#include <ndbm.h>
#include <string.h>
#include <unistd.h>

#include "hash_pairs.h"
#include "kelto_test.h"

#define NPAIRS 5000

/* Version of each pair now stored, 0 when absent. A version grows by one per store, so the 15000
   operations of random_pairs cannot overflow it. */
static unsigned short model[NPAIRS];
static unsigned char seen[NPAIRS];
static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];

/* Reads a header field; the fields are big-endian whatever the byte order of the machine running
   the test. */
static unsigned be32(const unsigned char *p)
{
    return ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
}

/* The datum borrows the string and leaves out its terminator, so "555-1234" has size 8 and "" has
   size 0. */
static datum dt(const char *s) { datum d = {(void *)s, (int)strlen(s)}; return d; }

KT_TEST(phones)
{
    unlink("T:phones.db");
    DBM *db = dbm_open("T:phones", O_RDWR | O_CREAT, 0644);
    KT_CHECK(db != NULL);
    if (!db) return;
    KT_CHECK(dbm_dirfno(db) >= 0);
    KT_EQ_INT(dbm_store(db, dt("anna"), dt("555-1234"), DBM_INSERT), 0);
    /* DBM_INSERT on an existing key returns 1 and must leave the old value, which the fetch below
       confirms. */
    KT_EQ_INT(dbm_store(db, dt("anna"), dt("555-9999"), DBM_INSERT), 1);
    datum v = dbm_fetch(db, dt("anna"));
    KT_CHECK(v.dsize == 8 && memcmp(v.dptr, "555-1234", 8) == 0);
    KT_EQ_INT(dbm_store(db, dt("anna"), dt("555-9999"), DBM_REPLACE), 0);
    v = dbm_fetch(db, dt("anna"));
    KT_CHECK(v.dsize == 8 && memcmp(v.dptr, "555-9999", 8) == 0);
    KT_EQ_INT(dbm_store(db, dt("bert"), dt(""), 7), 0); /* any nonzero mode replaces */
    v = dbm_fetch(db, dt("nobody"));
    KT_CHECK(v.dptr == NULL);
    KT_EQ_INT(v.dsize, 0);
    /* A missing key gives -1 here, where the del function of dbopen gives 1; it must not set the
       error state, as dbm_error is still 0 further down. */
    KT_EQ_INT(dbm_delete(db, dt("nobody")), -1);
    KT_EQ_INT(dbm_delete(db, dt("bert")), 0);
    KT_EQ_INT(dbm_store(db, dt("carl"), dt("1"), DBM_INSERT), 0);
    int keys = 0;
    datum k;
    for (k = dbm_firstkey(db); k.dptr; k = dbm_nextkey(db)) keys++;
    /* anna and carl remain, since bert was deleted and nobody was never stored. */
    KT_EQ_INT(keys, 2);
    KT_EQ_INT(dbm_error(db), 0);
    dbm_close(db);

    /* The file is phones.db with 4096-byte pages and fill factor 40. */
    unsigned char hdr[260];
    /* The header is read after dbm_close so that the library has written it out. */
    int fd = open("T:phones.db", O_RDONLY);
    KT_CHECK(fd >= 0);
    KT_EQ_INT(read(fd, hdr, 260), 260);
    close(fd);
    KT_EQ_UINT(be32(hdr + 12), 4096);
    KT_EQ_UINT(be32(hdr + 52), 40);
    /* The count of stored pairs, again anna and carl. */
    KT_EQ_UINT(be32(hdr + 56), 2);

    db = dbm_open("T:phones", O_RDONLY, 0);
    KT_CHECK(db != NULL);
    if (!db) return;
    KT_EQ_INT(dbm_store(db, dt("dora"), dt("2"), DBM_INSERT), -1);
    KT_EQ_INT(errno, EPERM);
    /* The failed store also leaves its error in the handle, where it stays until dbm_clearerr
       resets it. */
    KT_EQ_INT(dbm_error(db), EPERM);
    KT_EQ_INT(dbm_clearerr(db), 0);
    KT_EQ_INT(dbm_error(db), 0);
    dbm_close(db);

    KT_CHECK(dbm_open("T:phones", O_WRONLY, 0) == NULL);
    KT_EQ_INT(errno, EINVAL);
    static char longname[1100];
    /* The static array is zeroed, so the name ends after 1021 characters; ".db" would bring it to
       1024, which must be refused. */
    memset(longname, 'a', 1021);
    longname[0] = 'T';
    longname[1] = ':';
    KT_CHECK(dbm_open(longname, O_RDWR | O_CREAT, 0644) == NULL);
    KT_EQ_INT(errno, ENAMETOOLONG);
}

/* A fixed seed repeats the same operations on each run. It must not be 0, because a xorshift step
   maps 0 to 0. */
static unsigned rng = 777;

static unsigned next_rand(void) { return hp_xorshift(&rng); }

static void check(DBM *db)
{
    unsigned i, bad = 0, live = 0, visited = 0;
    for (i = 0; i < NPAIRS; i++) {
        datum key = {kbuf, (int)hp_key_len(i)};
        hp_key(i, kbuf);
        datum v = dbm_fetch(db, key);
        if (model[i]) {
            live++;
            hp_data(i, model[i], dbuf);
            /* Data may be 0 bytes long, so presence is judged by dptr; an empty value must still
               come back with a pointer that is not NULL. */
            if (!v.dptr || v.dsize != (int)hp_data_len(i, model[i]) || memcmp(v.dptr, dbuf, v.dsize) != 0)
                bad++;
        } else if (v.dptr) {
            bad++;
        }
    }
    KT_EQ_UINT(bad, 0);
    memset(seen, 0, sizeof seen);
    datum k;
    for (k = dbm_firstkey(db); k.dptr; k = dbm_nextkey(db)) {
        visited++;
        i = hp_key_index(k.dptr);
        if (i >= NPAIRS || !model[i] || seen[i]++) bad++;
    }
    /* With no faults counted, equal totals mean that the scan listed each live pair exactly once. */
    KT_EQ_UINT(visited, live);
    KT_EQ_UINT(bad, 0);
}

KT_TEST(random_pairs)
{
    unsigned n, i, fails = 0;
    unlink("T:model.db");
    DBM *db = dbm_open("T:model", O_RDWR | O_CREAT, 0644);
    KT_CHECK(db != NULL);
    if (!db) return;
    for (n = 0; n < 3 * NPAIRS; n++) {
        i = next_rand() % NPAIRS;
        datum key = {kbuf, (int)hp_key_len(i)};
        hp_key(i, kbuf);
        /* One operation in four, on average, is a delete; the others store. */
        unsigned op = next_rand() % 4;
        if (op == 3) {
            /* The expected result depends on the model, so it is compared before the entry is
               cleared. */
            if (dbm_delete(db, key) != (model[i] ? 0 : -1)) fails++;
            model[i] = 0;
        } else {
            /* An absent pair starts at version 1 again, while a present one moves to the next
               version, which usually changes its data length and so tests replacement by a
               different size. */
            unsigned v = model[i] + 1;
            hp_data(i, v, dbuf);
            datum d = {dbuf, (int)hp_data_len(i, v)};
            if (dbm_store(db, key, d, DBM_REPLACE) != 0) fails++;
            model[i] = (unsigned short)v;
        }
    }
    KT_EQ_UINT(fails, 0);
    check(db);
    dbm_close(db);
    /* The second check sees what reached the file, not pages held by the first handle. */
    db = dbm_open("T:model", O_RDONLY, 0);
    KT_CHECK(db != NULL);
    if (!db) return;
    check(db);
    dbm_close(db);
}

KT_MAIN(phones, random_pairs)
