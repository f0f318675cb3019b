/* The hash access method of dbopen: key operations, scans, growth, big
   pairs, byte orders, files closed and reopened, checked after each phase
   against a model of which version of each pair the table must hold. */
#include <db.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hash_pairs.h"
#include "kelto_test.h"

#define NPAIRS 100000

static unsigned short model[NPAIRS]; /* version held, 0 = absent */
static unsigned char seen[NPAIRS];
static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];
static unsigned rng = 12345;

static unsigned next_rand(void) { return hp_xorshift(&rng); }

static int put_pair(DB *db, unsigned i, unsigned v, unsigned flags)
{
    DBT k = {kbuf, hp_key_len(i)}, d = {dbuf, hp_data_len(i, v)};
    hp_key(i, kbuf);
    hp_data(i, v, dbuf);
    return db->put(db, &k, &d, flags);
}

/* Every pair against the model, by get and by one scan. */
static void check_table(DB *db, unsigned count, const char *phase)
{
    unsigned i, live = 0, bad = 0, dup = 0, stray = 0;
    DBT k, d;
    kt_note(phase);
    for (i = 0; i < count; i++) {
        k.data = kbuf;
        k.size = hp_key_len(i);
        hp_key(i, kbuf);
        int r = db->get(db, &k, &d, 0);
        if (model[i]) {
            live++;
            hp_data(i, model[i], dbuf);
            if (r != 0 || d.size != hp_data_len(i, model[i]) || memcmp(d.data, dbuf, d.size) != 0)
                bad++;
        } else if (r != 1) {
            bad++;
        }
    }
    KT_EQ_UINT(bad, 0);
    memset(seen, 0, sizeof seen);
    unsigned visited = 0;
    int r;
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0; r = db->seq(db, &k, &d, R_NEXT)) {
        visited++;
        if (k.size < 4) { stray++; continue; }
        i = hp_key_index(k.data);
        if (i >= count || !model[i] || k.size != hp_key_len(i)) { stray++; continue; }
        if (seen[i]++) dup++;
        hp_data(i, model[i], dbuf);
        if (d.size != hp_data_len(i, model[i]) || memcmp(d.data, dbuf, d.size) != 0) bad++;
    }
    KT_EQ_INT(r, 1);
    KT_EQ_UINT(visited, live);
    KT_EQ_UINT(dup, 0);
    KT_EQ_UINT(stray, 0);
    KT_EQ_UINT(bad, 0);
}

/* Inserts, replaces and deletes in random order, with checks after each
   phase and after close and reopen. */
static void random_phases(const char *file, const HASHINFO *info, unsigned count)
{
    unsigned i, n, fails = 0;
    memset(model, 0, sizeof model);
    if (file) unlink(file);
    DB *db = dbopen(file, O_RDWR | O_CREAT, 0644, DB_HASH, info);
    KT_CHECK(db != NULL);
    if (!db) return;
    for (n = 0; n < count; n++) {
        i = next_rand() % count;
        unsigned v = model[i] + 1;
        if (put_pair(db, i, v, R_NOOVERWRITE) != (model[i] ? 1 : 0)) fails++;
        if (!model[i]) model[i] = (unsigned short)v;
    }
    KT_EQ_UINT(fails, 0);
    check_table(db, count, "after inserts");
    for (n = 0; n < count / 2; n++) {
        i = next_rand() % count;
        unsigned v = model[i] + 1;
        if (put_pair(db, i, v, 0) != 0) fails++;
        model[i] = (unsigned short)v;
    }
    for (n = 0; n < count / 3; n++) {
        i = next_rand() % count;
        DBT k = {kbuf, hp_key_len(i)};
        hp_key(i, kbuf);
        if (db->del(db, &k, 0) != (model[i] ? 0 : 1)) fails++;
        model[i] = 0;
    }
    KT_EQ_UINT(fails, 0);
    check_table(db, count, "after replacements and deletions");
    if (!file) {
        KT_EQ_INT(db->close(db), 0);
        return;
    }
    KT_EQ_INT(db->close(db), 0);
    db = dbopen(file, O_RDONLY, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    check_table(db, count, "reopened read-only");
    KT_EQ_INT(put_pair(db, 0, 1, 0), -1);
    KT_EQ_INT(errno, EPERM);
    KT_EQ_INT(db->close(db), 0);
    db = dbopen(file, O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    /* Deleting during a scan: every pair the scan returns is deleted. */
    DBT k, d;
    unsigned deleted = 0;
    int r;
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0; r = db->seq(db, &k, &d, R_NEXT)) {
        i = hp_key_index(k.data);
        if (i % 3 == 0 && i < count && model[i]) {
            DBT dk = {kbuf, k.size};
            memcpy(kbuf, k.data, k.size);
            if (db->del(db, &dk, 0) != 0) fails++;
            model[i] = 0;
            deleted++;
        }
    }
    KT_EQ_UINT(fails, 0);
    KT_CHECK(deleted > 0);
    KT_EQ_INT(db->sync(db, 0), 0);
    check_table(db, count, "after deleting during a scan and sync");
    KT_EQ_INT(db->close(db), 0);
    db = dbopen(file, O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (!db) return;
    check_table(db, count, "reopened after sync");
    KT_EQ_INT(db->close(db), 0);
}

KT_TEST(memory_table_large)
{
    HASHINFO info = {0};
    info.cachesize = 1000; /* the smallest pool: pages spill to the nameless file */
    random_phases(NULL, &info, NPAIRS);
}

KT_TEST(file_table_grows_from_one_bucket)
{
    HASHINFO info = {0};
    info.bsize = 4096;
    info.nelem = 1;
    random_phases("T:grow.db", &info, 30000);
}

KT_TEST(file_table_little_endian_small_pages)
{
    HASHINFO info = {0};
    info.bsize = 512;
    info.ffactor = 8;
    info.lorder = 1234;
    info.cachesize = 4096;
    random_phases("T:little.db", &info, 6000);
}

KT_TEST(default_file_parameters)
{
    random_phases("T:plain.db", NULL, 3000);
}

/* A 64 KiB key with 1 MiB of data, beside small pairs on the same chain. */
KT_TEST(big_pairs)
{
    unsigned klen = 65536, dlen = 1 << 20, i;
    unsigned char *key = malloc(klen), *data = malloc(dlen);
    for (i = 0; i < klen; i++) key[i] = (unsigned char)(i * 7 + 3);
    for (i = 0; i < dlen; i++) data[i] = (unsigned char)(i * 13 + (i >> 9));
    HASHINFO info = {0};
    info.bsize = 4096;
    unlink("T:big.db");
    DB *db = dbopen("T:big.db", O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    KT_CHECK(db != NULL);
    DBT k = {key, klen}, d = {data, dlen}, out;
    KT_EQ_INT(db->put(db, &k, &d, 0), 0);
    for (i = 0; i < 200; i++) KT_EQ_INT(put_pair(db, i, 1, 0), 0);
    KT_EQ_INT(db->get(db, &k, &out, 0), 0);
    KT_EQ_UINT(out.size, dlen);
    KT_CHECK(out.size == dlen && memcmp(out.data, data, dlen) == 0);
    /* A key that matches the first pieces only. */
    key[klen - 1] ^= 1;
    KT_EQ_INT(db->get(db, &k, &out, 0), 1);
    DBT shorter = {key, klen - 1};
    KT_EQ_INT(db->get(db, &shorter, &out, 0), 1);
    key[klen - 1] ^= 1;
    KT_EQ_INT(db->close(db), 0);

    db = dbopen("T:big.db", O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    KT_EQ_INT(db->get(db, &k, &out, 0), 0);
    KT_CHECK(out.size == dlen && memcmp(out.data, data, dlen) == 0);
    /* The scan returns the big pair whole and every small pair once. */
    unsigned seen_big = 0, small = 0;
    DBT sk, sd;
    int r;
    for (r = db->seq(db, &sk, &sd, R_FIRST); r == 0; r = db->seq(db, &sk, &sd, R_NEXT)) {
        if (sk.size == klen) {
            seen_big++;
            KT_CHECK(memcmp(sk.data, key, klen) == 0 && sd.size == dlen &&
                     memcmp(sd.data, data, dlen) == 0);
        } else {
            small++;
        }
    }
    KT_EQ_UINT(seen_big, 1);
    KT_EQ_UINT(small, 200);
    /* Replace with smaller data, then delete; the small pairs stay. */
    d.size = 5000;
    KT_EQ_INT(db->put(db, &k, &d, 0), 0);
    KT_EQ_INT(db->get(db, &k, &out, 0), 0);
    KT_CHECK(out.size == 5000 && memcmp(out.data, data, 5000) == 0);
    KT_EQ_INT(db->del(db, &k, 0), 0);
    KT_EQ_INT(db->get(db, &k, &out, 0), 1);
    memset(model, 0, sizeof model);
    for (i = 0; i < 200; i++) model[i] = 1;
    check_table(db, 200, "small pairs after the big pair went");
    KT_EQ_INT(db->close(db), 0);
    free(key);
    free(data);
}

/* Pairs at the edges of the page: empty keys and data, a pair that just
   fits, and one byte more (which makes it a big pair). */
KT_TEST(pair_sizes_at_page_edges)
{
    static const unsigned sizes[][2] = {
        {0, 0}, {1, 0}, {0, 1}, {0, 5000}, {242, 0}, {0, 242}, {121, 121}, {243, 0},
        {122, 121}, {250, 250}, {500, 3}, {3, 500}, {256, 0}, {0, 256}, {1000, 1000},
    };
    HASHINFO info = {0};
    info.bsize = 256;
    DB *db = dbopen(NULL, O_RDWR, 0, DB_HASH, &info);
    KT_CHECK(db != NULL);
    unsigned char key[1100], data[5100];
    KT_FOR_CASES(c, sizes) {
        unsigned j;
        DBT k = {key, sizes[c][0]}, d = {data, sizes[c][1]}, out;
        for (j = 0; j < sizes[c][0]; j++) key[j] = (unsigned char)(c * 17 + j);
        for (j = 0; j < sizes[c][1]; j++) data[j] = (unsigned char)(c * 5 + j * 3);
        KT_EQ_INT(db->put(db, &k, &d, 0), 0);
        KT_EQ_INT(db->get(db, &k, &out, 0), 0);
        KT_CHECK(out.size == sizes[c][1] && (out.size == 0 || memcmp(out.data, data, out.size) == 0));
    }
    KT_EQ_INT(db->close(db), 0);
}

KT_TEST(flags_and_errors)
{
    DB *db;
    errno = 0;
    KT_CHECK(dbopen(NULL, O_RDWR, 0, DB_BTREE, NULL) == NULL);
    KT_EQ_INT(errno, ENOSYS);
    KT_CHECK(dbopen(NULL, O_RDWR, 0, DB_RECNO, NULL) == NULL);
    KT_EQ_INT(errno, ENOSYS);
    KT_CHECK(dbopen(NULL, O_RDWR | O_APPEND, 0, DB_HASH, NULL) == NULL);
    KT_EQ_INT(errno, EINVAL);
    KT_CHECK(dbopen(NULL, O_WRONLY, 0, DB_HASH, NULL) == NULL);
    KT_EQ_INT(errno, EINVAL);
    KT_CHECK(dbopen(NULL, O_RDWR, 0, 3, NULL) == NULL);
    KT_EQ_INT(errno, EINVAL);
    HASHINFO info = {0};
    info.bsize = 40000;
    KT_CHECK(dbopen(NULL, O_RDWR, 0, DB_HASH, &info) == NULL);
    KT_EQ_INT(errno, EINVAL);
    info.bsize = 0;
    info.lorder = 1000;
    KT_CHECK(dbopen(NULL, O_RDWR, 0, DB_HASH, &info) == NULL);
    KT_EQ_INT(errno, EINVAL);

    db = dbopen(NULL, O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    KT_EQ_INT(db->type, DB_HASH);
    DBT k = {"ab", 2}, d = {"xyz", 3}, out, sk;
    KT_EQ_INT(db->seq(db, &sk, &out, R_FIRST), 1);
    KT_EQ_INT(db->seq(db, &sk, &out, 0), 1);
    KT_EQ_INT(db->put(db, &k, &d, 0), 0);
    DBT d2 = {"other", 5};
    KT_EQ_INT(db->put(db, &k, &d2, R_NOOVERWRITE), 1);
    KT_EQ_INT(db->get(db, &k, &out, 0), 0);
    KT_CHECK(out.size == 3 && memcmp(out.data, "xyz", 3) == 0);
    KT_EQ_INT(db->put(db, &k, &d2, 0), 0);
    KT_EQ_INT(db->get(db, &k, &out, 0), 0);
    KT_CHECK(out.size == 5 && memcmp(out.data, "other", 5) == 0);
    KT_EQ_INT(db->put(db, &k, &d2, R_CURSOR), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(db->get(db, &k, &out, 1), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(db->del(db, &k, 2), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(db->seq(db, &sk, &out, R_NOOVERWRITE), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(db->sync(db, 1), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(db->sync(db, 0), 0);
    KT_EQ_INT(db->fd(db), -1);
    KT_EQ_INT(errno, ENOENT);
    DBT missing = {"zz", 2};
    KT_EQ_INT(db->get(db, &missing, &out, 0), 1);
    KT_EQ_INT(db->del(db, &missing, 0), 1);
    KT_EQ_INT(db->del(db, &k, R_CURSOR), 0);
    KT_EQ_INT(db->get(db, &k, &out, 0), 1);
    KT_EQ_INT(db->close(db), 0);

    /* An empty existing file opened read-only is not a hash file. */
    int fd = open("T:empty.db", O_RDWR | O_CREAT | O_TRUNC, 0644);
    close(fd);
    errno = 0;
    KT_CHECK(dbopen("T:empty.db", O_RDONLY, 0, DB_HASH, NULL) == NULL);
    KT_EQ_INT(errno, EFTYPE);
    KT_CHECK(dbopen("T:no_such_dir/x.db", O_RDONLY, 0, DB_HASH, NULL) == NULL);
    KT_EQ_INT(errno, ENOENT);
}

/* The layout of a fresh file: the worked example of a 256-byte page, the
   header fields of a 128-bucket table, and the two byte orders. */
static unsigned be32(const unsigned char *p)
{
    return ((unsigned)p[0] << 24) | ((unsigned)p[1] << 16) | ((unsigned)p[2] << 8) | p[3];
}

static int read_file(const char *name, unsigned char *buf, int max)
{
    int fd = open(name, O_RDONLY);
    if (fd < 0) return -1;
    int n = (int)read(fd, buf, max);
    close(fd);
    return n;
}

KT_TEST(file_layout)
{
    static unsigned char img[2][4096];
    static const int orders[2] = {4321, 1234};
    int o;
    for (o = 0; o < 2; o++) {
        const char *name = o ? "T:lay_le.db" : "T:lay_be.db";
        unlink(name);
        HASHINFO info = {0};
        info.bsize = 256;
        info.lorder = orders[o];
        DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
        KT_CHECK(db != NULL);
        DBT k = {"ab", 2}, d = {"xyz", 3};
        KT_EQ_INT(db->put(db, &k, &d, 0), 0);
        KT_EQ_INT(db->close(db), 0);
        KT_CHECK(read_file(name, img[o], 4096) > 0);
    }
    /* The header is the same in both orders. */
    KT_EQ_HEX(be32(img[0]), 0x061561);
    KT_EQ_UINT(be32(img[0] + 4), 2);
    KT_EQ_UINT(be32(img[0] + 8), 4321);
    KT_EQ_UINT(be32(img[1] + 8), 1234);
    KT_CHECK(memcmp(img[0] + 12, img[1] + 12, 248) == 0);
    KT_EQ_UINT(be32(img[0] + 12), 256);
    KT_EQ_UINT(be32(img[0] + 60), 2);           /* hdrpages */
    KT_EQ_HEX(be32(img[0] + 64), 0x956E7DE3);    /* h_charkey */
    /* Find the page that holds the pair: buckets start at page 2. */
    int found = 0, p;
    for (p = 2; p < 4; p++) {
        const unsigned char *pg = img[0] + p * 256;
        if (pg[0] == 0 && pg[1] == 2) {
            found = 1;
            KT_EQ_UINT((pg[2] << 8) | pg[3], 254);
            KT_EQ_UINT((pg[4] << 8) | pg[5], 251);
            KT_EQ_UINT((pg[6] << 8) | pg[7], 241);
            KT_EQ_UINT((pg[8] << 8) | pg[9], 251);
            KT_CHECK(memcmp(pg + 254, "ab", 2) == 0 && memcmp(pg + 251, "xyz", 3) == 0);
            const unsigned char *le = img[1] + p * 256;
            KT_EQ_UINT((le[3] << 8) | le[2], 254);
            KT_EQ_UINT((le[5] << 8) | le[4], 251);
            KT_CHECK(memcmp(le + 251, "xyz", 3) == 0);
        }
    }
    KT_CHECK(found);

    HASHINFO info = {0};
    info.nelem = 1000;
    info.ffactor = 8;
    info.bsize = 5000;
    unlink("T:sized.db");
    DB *db = dbopen("T:sized.db", O_RDWR | O_CREAT, 0644, DB_HASH, &info);
    KT_CHECK(db != NULL);
    KT_EQ_INT(db->close(db), 0);
    KT_CHECK(read_file("T:sized.db", img[0], 260) == 260);
    KT_EQ_UINT(be32(img[0] + 12), 8192);
    KT_EQ_UINT(be32(img[0] + 16), 13);
    KT_EQ_UINT(be32(img[0] + 40), 127);  /* max_bucket */
    KT_EQ_UINT(be32(img[0] + 44), 255);  /* high_mask */
    KT_EQ_UINT(be32(img[0] + 48), 127);  /* low_mask */
    KT_EQ_UINT(be32(img[0] + 32), 7);    /* ovfl_point */
    KT_EQ_UINT(be32(img[0] + 68 + 7 * 4), 8);

    /* A version-1 file is read, and written back as version 2. */
    img[0][7] = 1;
    int fd = open("T:sized.db", O_RDWR);
    KT_EQ_INT(write(fd, img[0], 260), 260);
    close(fd);
    db = dbopen("T:sized.db", O_RDWR, 0, DB_HASH, NULL);
    KT_CHECK(db != NULL);
    if (db) KT_EQ_INT(db->close(db), 0);
    KT_CHECK(read_file("T:sized.db", img[0], 260) == 260);
    KT_EQ_UINT(be32(img[0] + 4), 2);
}

static int entries_in(const char *dir)
{
    DIR *d = opendir(dir);
    if (!d) return -1;
    int n = 0;
    struct dirent *e;
    while ((e = readdir(d)) != NULL)
        if (e->d_name[0] != '.') n++;
    closedir(d);
    return n;
}

/* A memory table's pages go to a nameless file in TMPDIR once the pool is
   full; nothing is left there after close. A TMPDIR too long for the name
   makes the first spill fail with ENAMETOOLONG. */
KT_TEST(spill_file)
{
    KT_EQ_INT(mkdir("T:spill", 0755), 0);
    KT_EQ_INT(setenv("TMPDIR", "T:spill/", 1), 0);
    HASHINFO info = {0};
    info.bsize = 512;
    info.cachesize = 512;
    DB *db = dbopen(NULL, O_RDWR, 0, DB_HASH, &info);
    KT_CHECK(db != NULL);
    unsigned i, fails = 0;
    KT_EQ_INT(db->fd(db), -1);
    memset(model, 0, sizeof model);
    for (i = 0; i < 2000; i++) {
        if (put_pair(db, i, 1, 0) != 0) fails++;
        model[i] = 1;
    }
    KT_EQ_UINT(fails, 0);
    KT_CHECK(db->fd(db) >= 0);
    check_table(db, 2000, "spilled memory table");
    KT_EQ_INT(db->close(db), 0);
    KT_EQ_INT(entries_in("T:spill"), 0);

    static char longdir[1100];
    memset(longdir, 'd', 1020);
    KT_EQ_INT(setenv("TMPDIR", longdir, 1), 0);
    db = dbopen(NULL, O_RDWR, 0, DB_HASH, &info);
    KT_CHECK(db != NULL);
    int r = 0;
    for (i = 0; i < 2000 && r == 0; i++) r = put_pair(db, i, 1, 0);
    KT_EQ_INT(r, -1);
    KT_EQ_INT(errno, ENAMETOOLONG);
    db->close(db);
    unsetenv("TMPDIR");
}

/* Keys that are prefixes of stored keys, all in one bucket (the table's hash
   puts every key in bucket 0): a look-up, a put and a delete of the shorter
   key touch neither the longer one nor its data. Also for a big key and the
   prefixes of it that end inside its first piece, at its end, and at a
   piece's edge. */
static uint32_t one_bucket(const void *key, size_t len)
{
    (void)key;
    (void)len;
    return 0;
}

static int holds(DB *db, const void *key, unsigned klen, const void *data, unsigned dlen)
{
    DBT k = {(void *)key, klen}, d;
    return db->get(db, &k, &d, 0) == 0 && d.size == dlen && (dlen == 0 || memcmp(d.data, data, dlen) == 0);
}

KT_TEST(prefix_keys_in_one_bucket)
{
    static unsigned char big[700], bigdata[300];
    unsigned j;
    for (j = 0; j < sizeof big; j++) big[j] = (unsigned char)(j * 11 + 5);
    for (j = 0; j < sizeof bigdata; j++) bigdata[j] = (unsigned char)(j * 3);
    struct {
        const void *stored;
        unsigned stored_len;
        const void *data;
        unsigned data_len;
        unsigned prefix_len;
    } cases[] = {
        {"key10", 5, "ten", 3, 4},
        {"user:alice", 10, "alice's data", 12, 5},
        {"ab", 2, "", 0, 0},
        {big, 700, bigdata, 300, 699},
        {big, 700, bigdata, 300, 242},
        {big, 700, bigdata, 300, 100},
        {big, 700, bigdata, 300, 484},
    };
    HASHINFO info = {0};
    info.bsize = 256;
    info.hash = one_bucket;
    KT_FOR_CASES(c, cases) {
        DB *db = dbopen(NULL, O_RDWR, 0, DB_HASH, &info);
        KT_CHECK(db != NULL);
        if (!db) continue;
        DBT sk = {(void *)cases[c].stored, cases[c].stored_len}, sd = {(void *)cases[c].data, cases[c].data_len};
        KT_EQ_INT(db->put(db, &sk, &sd, 0), 0);
        /* The longer key with more pairs behind it in the bucket's chain. */
        for (j = 0; j < 30; j++) KT_EQ_INT(put_pair(db, j, 1, 0), 0);
        DBT pk = {(void *)cases[c].stored, cases[c].prefix_len}, pd = {"short", 5}, out;
        KT_EQ_INT(db->get(db, &pk, &out, 0), 1);
        KT_EQ_INT(db->del(db, &pk, 0), 1);
        KT_EQ_INT(db->put(db, &pk, &pd, R_NOOVERWRITE), 0);
        KT_CHECK(holds(db, cases[c].stored, cases[c].stored_len, cases[c].data, cases[c].data_len));
        KT_CHECK(holds(db, cases[c].stored, cases[c].prefix_len, "short", 5));
        KT_EQ_INT(db->put(db, &pk, &sd, 0), 0);
        KT_CHECK(holds(db, cases[c].stored, cases[c].stored_len, cases[c].data, cases[c].data_len));
        KT_EQ_INT(db->del(db, &pk, 0), 0);
        KT_EQ_INT(db->get(db, &pk, &out, 0), 1);
        KT_CHECK(holds(db, cases[c].stored, cases[c].stored_len, cases[c].data, cases[c].data_len));
        /* And the other way round: the longer key goes, the prefix stays. */
        KT_EQ_INT(db->put(db, &pk, &pd, 0), 0);
        KT_EQ_INT(db->del(db, &sk, 0), 0);
        KT_EQ_INT(db->get(db, &sk, &out, 0), 1);
        KT_CHECK(holds(db, cases[c].stored, cases[c].prefix_len, "short", 5));
        KT_EQ_INT(db->del(db, &pk, 0), 0);
        memset(model, 0, sizeof model);
        for (j = 0; j < 30; j++) model[j] = 1;
        check_table(db, 30, "the other pairs of the bucket");
        KT_EQ_INT(db->close(db), 0);
    }
}

KT_MAIN(prefix_keys_in_one_bucket, flags_and_errors, spill_file, file_layout, pair_sizes_at_page_edges, big_pairs,
        default_file_parameters, file_table_little_endian_small_pages,
        file_table_grows_from_one_bucket, memory_table_large)
