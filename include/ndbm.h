/* The ndbm database interface (files get ".db"). */
#ifndef _NDBM_H
#define _NDBM_H

#include <kelto/cdefs.h>
#include <db.h>

/* Declares the ndbm calls on top of the DB handle of <db.h>. Keys and contents travel as a pointer
   with a byte count, so they need no terminating zero. */
typedef struct {
    void *dptr;
    int dsize;
} datum;

#define DBM_INSERT 0
#define DBM_REPLACE 1

typedef DB DBM;

__KELTO_BEGIN_DECLS
DBM *dbm_open(const char *file, int flags, mode_t mode);
void dbm_close(DBM *db);
datum dbm_fetch(DBM *db, datum key);
int dbm_store(DBM *db, datum key, datum content, int flags);
int dbm_delete(DBM *db, datum key);
datum dbm_firstkey(DBM *db);
datum dbm_nextkey(DBM *db);
int dbm_error(DBM *db);
int dbm_clearerr(DBM *db);
int dbm_dirfno(DBM *db);
__KELTO_END_DECLS

#endif
