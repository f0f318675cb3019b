/* Database access methods (the hash method). */
#ifndef _DB_H
#define _DB_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <fcntl.h>

#define RET_ERROR (-1)
#define RET_SUCCESS 0
#define RET_SPECIAL 1

typedef struct {
    void *data;
    size_t size;
} DBT;

/* put flags */
#define R_CURSOR 1
#define R_FIRST 3
#define R_NEXT 7
#define R_NOOVERWRITE 8

/* dbopen flags beside the open flags (accepted, no effect) */
#define DB_LOCK 0x20000000
#define DB_SHMEM 0x40000000
#define DB_TXN 0x80000000

/* Only DB_HASH is served; the others fail with ENOSYS. */
typedef int DBTYPE;
enum { DB_BTREE = 0, DB_HASH = 1, DB_RECNO = 2 };

typedef struct __db {
    DBTYPE type;
    int (*close)(struct __db *db);
    int (*del)(const struct __db *db, const DBT *key, unsigned int flags);
    int (*get)(const struct __db *db, const DBT *key, DBT *data, unsigned int flags);
    int (*put)(const struct __db *db, DBT *key, const DBT *data, unsigned int flags);
    int (*seq)(const struct __db *db, DBT *key, DBT *data, unsigned int flags);
    int (*sync)(const struct __db *db, unsigned int flags);
    void *internal; /* the library's table */
    int (*fd)(const struct __db *db);
} DB;

/* Tuning of the hash method; 0 or NULL takes the default. */
typedef struct {
    unsigned int bsize;
    unsigned int ffactor;
    unsigned int nelem;
    unsigned int cachesize;
    __UINT32_TYPE__ (*hash)(const void *bytes, size_t length);
    int lorder;
} HASHINFO;

__KELTO_BEGIN_DECLS
DB *dbopen(const char *file, int flags, int mode, DBTYPE type, const void *openinfo);
__KELTO_END_DECLS

#endif
