// The ndbm functions over a hash DB handle opened on the name with ".db".
#include "hash_internal.h"

#include <errno.h>
#include <ndbm.h>
#include <string.h>

namespace {

// Carries each ndbm call over to the hash table behind the handle. A datum and a DBT are converted
// by copying only the pointer and the length, so the bytes themselves stay where they are. Store,
// fetch, delete and the key scan go through the function pointers of the DB handle, while the
// error calls and dbm_dirfno read the table record in its internal field directly.
hash_table *table_of(DBM *db) { return static_cast<hash_table *>(db->internal); }

DBT to_dbt(datum d) { return DBT{d.dptr, static_cast<size_t>(d.dsize)}; }

datum to_datum(const DBT &d) { return datum{d.data, static_cast<int>(d.size)}; }

} // namespace

extern "C" DBM *dbm_open(const char *file, int flags, mode_t mode)
{
    char name[1024];
    size_t n = file ? strlen(file) : 0;
    if (!file) {
        __set_errno(EFAULT);
        return nullptr;
    }
    // The name with ".db" and its NUL must fit the name buffer.
    if (n > sizeof name - 4) {
        __set_errno(ENAMETOOLONG);
        return nullptr;
    }
    memcpy(name, file, n);
    memcpy(name + n, ".db", 4);
    HASHINFO info = {};
    // These sizes shape a new or empty file only; an existing file brings its own in its header.
    // With nelem 1 the table starts at the minimum of two buckets.
    info.bsize = 4096;
    info.ffactor = 40;
    info.nelem = 1;
    return __hash_table_open(name, flags, static_cast<int>(mode), &info, 0);
}

extern "C" void dbm_close(DBM *db)
{
    if (db) db->close(db);
}

extern "C" datum dbm_fetch(DBM *db, datum key)
{
    DBT k = to_dbt(key), d = {nullptr, 0};
    // A missing key and a failed read both come back as a null pointer.
    if (db->get(db, &k, &d, 0) != 0) return datum{nullptr, 0};
    return to_datum(d);
}

extern "C" int dbm_store(DBM *db, datum key, datum content, int flags)
{
    DBT k = to_dbt(key), d = to_dbt(content);
    return db->put(db, &k, &d, flags == DBM_INSERT ? R_NOOVERWRITE : 0);
}

extern "C" int dbm_delete(DBM *db, datum key)
{
    DBT k = to_dbt(key);
    // Folds every nonzero result into -1, so a key that was not found also counts as failure.
    return db->del(db, &k, 0) == 0 ? 0 : -1;
}

extern "C" datum dbm_firstkey(DBM *db)
{
    DBT k = {nullptr, 0}, d = {nullptr, 0};
    if (db->seq(db, &k, &d, R_FIRST) != 0) return datum{nullptr, 0};
    return to_datum(k);
}

extern "C" datum dbm_nextkey(DBM *db)
{
    DBT k = {nullptr, 0}, d = {nullptr, 0};
    if (db->seq(db, &k, &d, R_NEXT) != 0) return datum{nullptr, 0};
    return to_datum(k);
}

extern "C" int dbm_error(DBM *db) { return table_of(db)->last_error; }

extern "C" int dbm_clearerr(DBM *db)
{
    table_of(db)->last_error = 0;
    return 0;
}

extern "C" int dbm_dirfno(DBM *db) { return table_of(db)->fd; }
