/* The library's side of the interoperability test (run by
   hash_interop.sh): reads the files that the peer implementation wrote in
   both byte orders and writes files in both byte orders for the peer to
   read. The work folder is the assign WORK:. */
#include <db.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "hash_pairs.h"
#include "kelto_test.h"

#define COUNT 20000

static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];
static unsigned char seen[COUNT];

static void read_peer_file(const char *name)
{
    kt_note(name);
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
        if (db->get(db, &k, &d, 0) != 0 || d.size != hp_data_len(i, 1) || memcmp(d.data, dbuf, d.size) != 0)
            bad++;
    }
    memset(seen, 0, sizeof seen);
    int r;
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0; r = db->seq(db, &k, &d, R_NEXT)) {
        visited++;
        i = k.size >= 4 ? hp_key_index(k.data) : COUNT;
        if (i >= COUNT || seen[i]++) bad++;
    }
    KT_EQ_INT(r, 1);
    KT_EQ_UINT(bad, 0);
    KT_EQ_UINT(visited, COUNT);
    KT_EQ_INT(db->close(db), 0);
}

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
    for (i = 0; churn && i < COUNT; i += 3) {
        DBT k = {kbuf, hp_key_len(i)}, d = {dbuf, hp_data_len(i, 1)};
        hp_key(i, kbuf);
        hp_data(i, 1, dbuf);
        if (db->put(db, &k, &d, 0) != 0) fails++;
    }
    KT_EQ_UINT(fails, 0);
    KT_EQ_INT(db->close(db), 0);
}

KT_TEST(reads_peer_files)
{
    read_peer_file("WORK:peer_big.db");
    read_peer_file("WORK:peer_little.db");
    read_peer_file("WORK:peer_small_pages.db");
}

KT_TEST(writes_files_for_peer)
{
    write_file_for_peer("WORK:ours_big.db", 4321, 4096, 0);
    write_file_for_peer("WORK:ours_little.db", 1234, 4096, 1);
    write_file_for_peer("WORK:ours_small_pages.db", 1234, 1024, 1);
}

KT_MAIN(reads_peer_files, writes_files_for_peer)
