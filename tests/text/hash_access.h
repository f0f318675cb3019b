/* The access functions of hp_edge_check (hash_pairs.h) over a DB handle and
   over ndbm, shared by the library's side of the interoperability test and
   by the peer program; each includes this after its DB, DBT and datum
   declarations and the ndbm functions. */
#ifndef HASH_ACCESS_H
#define HASH_ACCESS_H

static int db_get(void *h, const void *key, unsigned ks, const void **data, unsigned *ds)
{
    DB *db = h;
    DBT k = {(void *)key, ks}, d = {NULL, 0};
    int r = db->get(db, &k, &d, 0);
    *data = d.data;
    *ds = (unsigned)d.size;
    return r;
}

static int db_seq(void *h, int first, const void **key, unsigned *ks)
{
    DB *db = h;
    DBT k = {NULL, 0}, d;
    int r = db->seq(db, &k, &d, first ? 3 : 7); /* R_FIRST, R_NEXT */
    *key = k.data;
    *ks = (unsigned)k.size;
    return r;
}

static int dbm_get(void *h, const void *key, unsigned ks, const void **data, unsigned *ds)
{
    datum k = {(void *)key, (int)ks}, d = dbm_fetch(h, k);
    *data = d.dptr;
    *ds = (unsigned)d.dsize;
    return d.dptr ? 0 : 1;
}

static int dbm_seq(void *h, int first, const void **key, unsigned *ks)
{
    datum k = first ? dbm_firstkey(h) : dbm_nextkey(h);
    *key = k.dptr;
    *ks = (unsigned)k.dsize;
    return k.dptr ? 0 : 1;
}

#endif
