/* The hashed database when memory runs out. The run has a memory limit and
   every block is its own piece of system memory (the simple allocator); a
   ballast block leaves the table a budget that is stepped from more than it
   needs down to nothing. Under each budget a table gets puts, replacements
   and deletes, some of which fail with ENOMEM; a failed operation must leave
   the table as it was, so after close and reopening (with the memory given
   back) it holds exactly the pairs of the operations that succeeded. Close
   runs under the budget on every other step: when it returns 0 nothing may
   be missing. */
#include <db.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hash_pairs.h"
#include "kelto_test.h"

#define BSIZE 256
#define PAIRS 120
#define TOP_BUDGET (14 * 1024)
#define STEP 32

static unsigned char kbuf[HP_MAX_KEY], dbuf[HP_MAX_DATA];
static unsigned char model[PAIRS], seen[PAIRS]; /* version held: 0 none, 1 or 2 */
static const char *name = "T:memory.db";
static void *ballast;

/* The largest block the system gives now. */
static unsigned largest_block(void)
{
    unsigned lo = 0, hi = 64u << 20;
    while (lo < hi) {
        unsigned mid = lo + (hi - lo + 1) / 2;
        void *p = malloc(mid);
        if (p) {
            free(p);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

/* Leaves about `budget` bytes to be allocated. */
static void leave(unsigned budget)
{
    unsigned m = largest_block();
    ballast = m > budget ? malloc(m - budget) : NULL;
}

static void give_back(void)
{
    free(ballast);
    ballast = NULL;
}

static unsigned key_of(unsigned i) { return hp_edge_key(i, BSIZE, kbuf); }

/* Version 2 of a pair's data is the data of another pair of the set. */
static unsigned data_of(unsigned i, unsigned v) { return hp_edge_data(v == 1 ? i : i + 1000, BSIZE, dbuf); }

static int op_put(DB *db, unsigned i, unsigned v)
{
    DBT k = {kbuf, key_of(i)}, d = {dbuf, data_of(i, v)};
    errno = 0;
    int r = db->put(db, &k, &d, 0);
    if (r == 0) model[i] = (unsigned char)v;
    else KT_EQ_INT(errno, ENOMEM);
    return r;
}

/* 0 deleted, 1 not there (its put failed), -1 failed */
static int op_del(DB *db, unsigned i)
{
    DBT k = {kbuf, key_of(i)};
    errno = 0;
    int r = db->del(db, &k, 0);
    if (r == 0 || r == 1) {
        KT_EQ_INT(r, model[i] ? 0 : 1);
        model[i] = 0;
        return 0;
    }
    KT_EQ_INT(errno, ENOMEM);
    return r;
}

/* The table against the model, by get and by one scan. */
static unsigned faults_against_model(DB *db)
{
    unsigned i, bad = 0, live = 0, visited = 0;
    DBT k, d;
    for (i = 0; i < PAIRS; i++) {
        k.data = kbuf;
        k.size = key_of(i);
        int r = db->get(db, &k, &d, 0);
        if (!model[i]) {
            if (r != 1) bad++;
            continue;
        }
        live++;
        unsigned ds = data_of(i, model[i]);
        if (r != 0 || d.size != ds || (ds && memcmp(d.data, dbuf, ds) != 0)) bad++;
    }
    memset(seen, 0, sizeof seen);
    int r;
    for (r = db->seq(db, &k, &d, R_FIRST); r == 0 && visited <= PAIRS; r = db->seq(db, &k, &d, R_NEXT)) {
        visited++;
        i = hp_edge_index(k.data, (unsigned)k.size, PAIRS);
        if (i >= PAIRS || !model[i] || seen[i]++) bad++;
    }
    if (r != 1 || visited != live) bad++;
    return bad;
}

KT_TEST(operations_under_stepped_budgets)
{
    unsigned budget, first_failure = 0, failed_ops = 0, failed_opens = 0, close_failures = 0, steps = 0;
    for (budget = TOP_BUDGET; budget + STEP > STEP; budget = budget >= STEP ? budget - STEP : 0) {
        kt_state.row = (long)budget;
        int close_under_limit = (steps++ & 1) == 0;
        unsigned i;
        unlink(name);
        memset(model, 0, sizeof model);
        HASHINFO info = {0};
        info.bsize = BSIZE;
        info.cachesize = BSIZE; /* the smallest pool: pages go to the file early */
        leave(budget);
        DB *db = dbopen(name, O_RDWR | O_CREAT, 0644, DB_HASH, &info);
        if (!db) {
            KT_EQ_INT(errno, ENOMEM);
            give_back();
            failed_opens++;
            if (budget == 0) break;
            continue;
        }
        for (i = 0; i < PAIRS; i++)
            if (op_put(db, i, 1) != 0) failed_ops++;
        for (i = 0; i < PAIRS; i += 5)
            if (op_put(db, i, 2) != 0) failed_ops++;
        for (i = 3; i < PAIRS; i += 7)
            if (op_del(db, i) != 0) failed_ops++;
        if (failed_ops && !first_failure) first_failure = budget;
        if (!close_under_limit) give_back();
        int closed = db->close(db);
        give_back();
        if (closed != 0) close_failures++;
        db = dbopen(name, O_RDONLY, 0, DB_HASH, NULL);
        KT_CHECK(db != NULL);
        if (db) {
            /* A close that returned 0 wrote every page. */
            if (closed == 0) KT_EQ_UINT(faults_against_model(db), 0);
            db->close(db);
        }
        if (budget == 0) break;
    }
    kt_state.row = -1;
    /* The budgets reached from above the table's whole need down to too little. */
    KT_CHECK(first_failure > 0 && first_failure + 1024 < TOP_BUDGET);
    KT_CHECK(failed_ops > 0);
    KT_CHECK(failed_opens > 0);
    kt_put("budget steps: ");
    kt_put_uint(steps);
    kt_put(", failed operations ");
    kt_put_uint(failed_ops);
    kt_put(", failed opens ");
    kt_put_uint(failed_opens);
    kt_put(", failed closes ");
    kt_put_uint(close_failures);
    kt_put(", first failure at ");
    kt_put_uint(first_failure);
    kt_put("\n");
}

KT_MAIN(operations_under_stepped_budgets)
