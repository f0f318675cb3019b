// dbopen and the hash table's open, close, sync and descriptor query; the
// header checks of an existing file, the bucket directory and the spill file
// of a table without a name.
#include "hash_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds the table record behind a DB handle and takes it apart again. dbopen filters flags and
// type, then __hash_table_open fills the header with defaults or reads and checks an existing one,
// and sets up the directory, the page pool and the DB handle in that order. Sync and close both
// flush the page pool first and write the header and bitmap pages after it; close then releases
// everything. A table without a name starts with descriptor -1, and __hash_spill_open can give it
// a temporary file.
KELTO_EXTERN uint32 __default_hash(const void *key, size_t len);

namespace kelto::hash {

void copy_bytes(void *to, const void *from, uint32 count)
{
    if (count) memcpy(to, from, count);
}

void move_bytes(void *to, const void *from, uint32 count)
{
    if (count) memmove(to, from, count);
}

// Returns -1 so that a routine can set errno in the table's context and leave in one statement.
int32 fail(hash_table *t, int32 error)
{
    __set_errno_r(t->ctx, error);
    return -1;
}

// The mark stays set: __hash_write_meta then skips its writes and sync_op fails with EFTYPE.
int32 damaged(hash_table *t)
{
    t->damaged = 1;
    return fail(t, EFTYPE);
}

void begin_operation(hash_table *t)
{
    t->operation++;
    // A chain never holds more pages than the file has overflow pages; one
    // operation walks a chain only a few times.
    t->fetch_budget = 8 * (t->hdr.spares[t->hdr.ovfl_point < 32 ? t->hdr.ovfl_point : 31] + 8);
}

namespace {

// Its hash is stored in h_charkey and compared at open, which refuses a file made with a different
// hash function. All 12 bytes are hashed, the final zero included, so changing the content or the
// length would shut out existing files.
constexpr char check_string[12] = {'%', '$', 's', 'n', 'i', 'g', 'l', 'e', 't', '^', '&', 0};

int close_op(DB *db);
int sync_op(const DB *db, unsigned flags);
int fd_op(const DB *db);

bool power_of_two(uint32 v) { return v && (v & (v - 1)) == 0; }

// Checks every header field that addressing, allocation or a loop depends on.
bool valid_header(const hash_file_header &h)
{
    if (h.magic != hash_magic || (h.version != 1 && h.version != 2)) return false;
    if (h.lorder != order_big && h.lorder != order_little) return false;
    if (h.bshift < min_bshift || h.bshift > 15 || h.bsize != (1u << h.bshift)) return false;
    // The pages before the first bucket cover at least 512 bytes, enough for the header: 8 pages
    // of 64 bytes, or 1 page of 4096.
    if (h.hdrpages != (511u >> h.bshift) + 1) return false;
    if (h.sshift > 16 || h.ssize != (1u << h.sshift)) return false;
    if (h.ffactor == 0) return false;
    // A high_mask of 0xffffffff wraps to 0 here, which power_of_two refuses. Masks 7 and 3 pass,
    // for example, and max_bucket must then lie between 3 and 7.
    if (!power_of_two(h.high_mask + 1) || h.low_mask != h.high_mask >> 1 || h.low_mask == 0)
        return false;
    if (h.max_bucket < h.low_mask || h.max_bucket > h.high_mask) return false;
    uint32 segments = (h.max_bucket >> h.sshift) + 1;
    // dsize decides how much memory the directory takes, so it is bounded by need: 4 segments
    // allow up to 256 entries, 200 segments up to 400.
    uint32 dir_limit = 2 * segments > 256 ? 2 * segments : 256;
    if (h.dsize < segments || h.dsize > dir_limit) return false;
    if (h.ovfl_point > 31 || h.ovfl_point < __hash_ceil_log2(h.max_bucket + 1)) return false;
    // Cumulative counts of overflow pages: non-decreasing, at most 2047 per split point.
    uint32 before = 0;
    for (uint32 s = 0; s <= h.ovfl_point; s++) {
        // The first test must come first: the subtraction is unsigned and would wrap if the counts
        // fell.
        if (h.spares[s] < before || h.spares[s] - before > max_split_offset) return false;
        before = h.spares[s];
    }
    uint32 total = h.spares[h.ovfl_point];
    if (total == 0 || h.last_freed > total) return false;
    // One bit per overflow page, rounded up to whole bitmap pages: with 4096-byte pages a map
    // holds 32768 bits, so 40000 pages need 2 maps. The limit of 32 is the length of the bitmaps
    // and bitmap_pages arrays.
    uint32 maps = (total + h.bsize * 8 - 1) >> (h.bshift + 3);
    if (maps > 32) return false;
    return true;
}

} // namespace

} // namespace kelto::hash

using namespace kelto::hash;

// Smallest i with 2^i at least n: 0 and 1 give 0, 5 gives 3, and values above 2^31 give 32.
extern "C" uint32 __hash_ceil_log2(uint32 n)
{
    uint32 i = 0;
    while (i < 32 && (1ull << i) < n) i++;
    return i;
}

extern "C" int __hash_valid_address(const hash_table *t, uint32 address)
{
    // The upper 5 bits of an address are the split point, the lower 11 the page number within it,
    // counted from 1. With spares[0] = 0 and spares[1] = 2, addresses 2049 and 2050 are valid and
    // 2051 is not. The split point is checked before it indexes spares.
    uint32 s = address >> 11, o = address & 0x7ff;
    if (address > 0xffff || o == 0 || s > t->hdr.ovfl_point) return 0;
    uint32 base = s ? t->hdr.spares[s - 1] : 0;
    return o <= t->hdr.spares[s] - base;
}

// On failure the table is already destroyed and errno set, so the caller must return without
// touching t again.
extern "C" int __hash_alloc_directory(hash_table *t, int32 count)
{
    runtime_context *ctx = t->ctx;
    t->directory = static_cast<uint32 **>(__calloc_r(ctx, t->hdr.dsize, 4));
    if (!t->directory) {
        int32 e = ctx->errno_value;
        __hash_table_destroy(t);
        __set_errno_r(ctx, e);
        return -1;
    }
    // Set before the block exists: if that allocation fails, the destroy call finds a null
    // directory[0] from the zeroed directory.
    t->segment_count = count;
    if (count == 0) return 0;
    uint32 *block = static_cast<uint32 *>(__calloc_r(ctx, static_cast<uint32>(count) * t->hdr.ssize, 4));
    if (!block) {
        int32 e = ctx->errno_value;
        __hash_table_destroy(t);
        __set_errno_r(ctx, e);
        return -1;
    }
    // The initial segments share one block, and directory[0] is the pointer that frees it.
    for (int32 i = 0; i < count; i++) t->directory[i] = block + static_cast<uint32>(i) * t->hdr.ssize;
    return 0;
}

extern "C" int __hash_spill_open(hash_table *t)
{
    runtime_context *ctx = t->ctx;
    char name[1024];
    const char *dir = getenv("TMPDIR");
    int n = snprintf(name, sizeof name, "%s_hash.XXXXXX", dir ? dir : "T:");
    if (n < 0 || n > 1023) return fail(t, ENAMETOOLONG);

    sigset_t all, old;
    sigfillset(&all);
    // Signals stay blocked from the creation of the file to its deletion, so that a handler ending
    // the program in between cannot leave the file behind.
    sigprocmask(SIG_BLOCK, &all, &old);
    int fd = mkstemp(name);
    // Saved at once, because the calls that follow may change errno before the failure is
    // reported.
    int32 e = ctx->errno_value;
    if (fd >= 0 && unlink(name) != 0) {
        // The handler keeps an open file: it is deleted when the table closes.
        t->spill_name = static_cast<char *>(__malloc_r(ctx, static_cast<uint32>(n) + 1));
        if (t->spill_name) copy_bytes(t->spill_name, name, static_cast<uint32>(n) + 1);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) return fail(t, e);
    t->fd = fd;
    return 0;
}

extern "C" int __hash_write_meta(hash_table *t)
{
    // A table with nothing to save and a damaged one both count as success here, so close can
    // still finish its cleanup.
    if (!t->must_save || t->damaged) return 0;
    t->hdr.magic = hash_magic;
    t->hdr.version = hash_version;
    // Recomputed at each write, together with the version: a version 1 file becomes version 2 when
    // it is saved.
    t->hdr.h_charkey = t->hash_fn(check_string, sizeof check_string);
    ssize_t w = lseek(t->fd, 0, SEEK_SET) == -1 ? -1 : write(t->fd, &t->hdr, header_bytes);
    if (w > 0 && w > t->file_size) t->file_size = w;
    if (w == -1) return -1;
    // A short write sets no errno of its own, so it is reported as EFTYPE and also kept in
    // last_error.
    if (w != static_cast<ssize_t>(header_bytes)) {
        t->last_error = EFTYPE;
        return fail(t, EFTYPE);
    }
    for (int32 i = 0; i < 32; i++) {
        if (t->bitmap_pages[i] &&
            __page_write(t, reinterpret_cast<uint8 *>(t->bitmap_pages[i]), t->hdr.bitmaps[i], 0, 1) != 0)
            return -1;
    }
    return 0;
}

// Releases everything even when a write fails; t is gone on return in either case. The first error
// is the one reported.
extern "C" int __hash_table_destroy(hash_table *t)
{
    runtime_context *ctx = t->ctx;
    int32 error = 0;
    // Pages go out while the directory, the bitmap pages and the descriptor still exist; the
    // header and bitmap pages follow before those bitmaps are freed.
    if (__page_pool_flush(t, 1, t->must_save) != 0) error = ctx->errno_value;
    if (t->directory) {
        if (t->segment_count > 0) __free_r(ctx, t->directory[0]);
        int32 top = t->segment_count;
        // Segments added after opening were allocated singly and sit at the end. With
        // segment_count 5 and extra_segments 1, directory[4] is freed here, and entries 0 to 3
        // went with the shared block.
        for (int32 i = 0; i < t->extra_segments; i++) __free_r(ctx, t->directory[--top]);
        __free_r(ctx, t->directory);
    }
    if (__hash_write_meta(t) != 0 && !error) error = ctx->errno_value;
    for (int32 i = 0; i < 32; i++)
        if (t->bitmap_pages[i]) __free_r(ctx, t->bitmap_pages[i]);
    if (t->big_key_buf) __free_r(ctx, t->big_key_buf);
    if (t->big_data_buf) __free_r(ctx, t->big_data_buf);
    if (t->fd != -1) close(t->fd);
    // Deletion was refused while the file was open, so it is tried again after the close.
    if (t->spill_name) {
        unlink(t->spill_name);
        __free_r(ctx, t->spill_name);
    }
    __free_r(ctx, t);
    if (error) {
        __set_errno_r(ctx, error);
        return -1;
    }
    return 0;
}

extern "C" DB *__hash_table_open(const char *file, int flags, int mode, const HASHINFO *info,
                                 int dbflags)
{
    (void)dbflags; // locking, shared memory and transactions are not served
    runtime_context *ctx = get_runtime_context();
    // Write-only access cannot work, since existing pages have to be read back.
    if ((flags & O_ACCMODE) == O_WRONLY) {
        __set_errno_r(ctx, EINVAL);
        return nullptr;
    }
    auto *t = static_cast<hash_table *>(__calloc_r(ctx, 1, sizeof(hash_table)));
    if (!t) return nullptr;
    t->ctx = ctx;
    t->open_flags = flags;
    // The zeroed record would otherwise name descriptor 0, which is a real one.
    t->fd = -1;
    t->lru_head.next = t->lru_head.prev = &t->lru_head;

    // Frees only the record and the descriptor, so it serves only until a bitmap page or the
    // directory has been allocated; later failures go through __hash_table_destroy.
    auto give_up = [&](int32 error) -> DB * {
        if (t->fd != -1) close(t->fd);
        __free_r(ctx, t);
        __set_errno_r(ctx, error);
        return nullptr;
    };

    bool is_new = true;
    if (file) {
        t->fd = open(file, flags, mode);
        if (t->fd == -1) return give_up(ctx->errno_value);
        // A file whose size cannot be learnt is not taken for a damaged
        // table: the failure is reported as it is.
        struct stat st;
        if (fstat(t->fd, &st) != 0) return give_up(ctx->errno_value);
        t->file_size = st.st_size;
        // An empty file opened read-only is not new: the header read below gets 0 bytes and the
        // open fails with EFTYPE.
        is_new = st.st_size == 0 && (flags & O_ACCMODE) != O_RDONLY;
    }

    hash_file_header &h = t->hdr;
    if (is_new) {
        h.nkeys = 0;
        h.lorder = order_big;
        h.bsize = 4096;
        h.bshift = 12;
        h.ssize = 256;
        h.sshift = 8;
        h.dsize = 256;
        h.ffactor = 65536;
        t->hash_fn = __default_hash;
        if (file) {
            struct stat st;
            if (stat(file, &st) != 0) return give_up(ctx->errno_value);
            uint32 blk = st.st_blksize > 0 ? static_cast<uint32>(st.st_blksize) : 4096;
            h.bsize = blk > max_bsize ? max_bsize : blk;
            h.bshift = __hash_ceil_log2(h.bsize);
        }
        uint32 nelem = 1;
        if (info) {
            if (info->bsize) {
                // Rounded up to a power of two: 5000 gives shift 13 and 8192-byte pages. Sizes
                // above 32768 are refused.
                h.bshift = __hash_ceil_log2(info->bsize);
                if (h.bshift > 15) return give_up(EINVAL);
                h.bsize = 1u << h.bshift;
            }
            if (info->ffactor) h.ffactor = info->ffactor;
            if (info->hash) t->hash_fn = info->hash;
            if (info->nelem) nelem = info->nelem;
            if (info->lorder == order_big || info->lorder == order_little) h.lorder = info->lorder;
            else if (info->lorder != 0) return give_up(EINVAL);
        }
        // Pages too small for a pair, a link and a piece of a big pair are raised
        // to the smallest size the format works with.
        if (h.bshift < min_bshift) {
            h.bshift = min_bshift;
            h.bsize = 1u << min_bshift;
        } else if (h.bsize != (1u << h.bshift)) {
            // A block size that is not a power of two is rounded up to one.
            h.bsize = 1u << h.bshift;
        }
        // Buckets needed at ffactor pairs each, rounded up to a power of two: nelem 1000 with
        // ffactor 40 gives e = 25, l2 = 5 and 32 buckets, with masks 31 and 63. The minimum of two
        // buckets keeps low_mask nonzero, as valid_header demands.
        uint32 e = (nelem - 1) / h.ffactor + 1;
        uint32 l2 = __hash_ceil_log2(e < 2 ? 2 : e);
        if (l2 > 30) return give_up(EINVAL);
        uint32 nb = 1u << l2;
        h.spares[l2] = l2 + 1;
        // The counts are cumulative, so the next split point starts from the same total.
        if (l2 + 1 < 32) h.spares[l2 + 1] = l2 + 1;
        h.ovfl_point = l2;
        h.last_freed = 2;
        // The first bitmap page takes page 1 of split point l2; for l2 = 5 that is address 10241.
        if (__bitmap_page_init(t, (l2 << 11) | 1, l2 + 1, 0) != 0) return give_up(ctx->errno_value);
        h.max_bucket = h.low_mask = nb - 1;
        h.high_mask = 2 * nb - 1;
        h.hdrpages = (511u >> h.bshift) + 1;
        uint32 s = 1u << __hash_ceil_log2((nb - 1) / h.ssize + 1);
        if (s > h.dsize) h.dsize = s;
        // The bitmap page made above belongs to the record from here on.
        if (__hash_alloc_directory(t, static_cast<int32>(s)) != 0) return nullptr;
    } else {
        t->hash_fn = info && info->hash ? info->hash : __default_hash;
        ssize_t r = read(t->fd, &h, header_bytes);
        if (r == -1) return give_up(ctx->errno_value);
        // The order matters: the fields are checked only once all 260 bytes have arrived, and
        // nothing is sized from them until they pass.
        if (r != static_cast<ssize_t>(header_bytes) || !valid_header(h) ||
            t->hash_fn(check_string, sizeof check_string) != h.h_charkey)
            return give_up(EFTYPE);
        t->bitmap_page_count = static_cast<int32>((h.spares[h.ovfl_point] + h.bsize * 8 - 1) >> (h.bshift + 3));
        // Only the addresses are checked here.
        for (int32 i = 0; i < t->bitmap_page_count; i++)
            if (!__hash_valid_address(t, h.bitmaps[i])) return give_up(EFTYPE);
        // Rounds up to whole segments: with 256 buckets per segment, a max_bucket of 255 needs one
        // and 256 needs two.
        if (__hash_alloc_directory(t, static_cast<int32>((h.max_bucket + h.ssize) / h.ssize)) != 0)
            return nullptr;
    }

    __page_pool_init(t, info && info->cachesize ? info->cachesize : 65536);
    t->is_new_file = is_new ? 1 : 0;
    // Stays 0 for a read-only or nameless table, so closing it writes no header and flushes
    // nothing to disk.
    t->must_save = file && (flags & O_ACCMODE) == O_RDWR ? 1 : 0;
    t->cursor_bucket = -1;

    auto *db = static_cast<DB *>(__malloc_r(ctx, sizeof(DB)));
    if (!db) {
        int32 e = ctx->errno_value;
        // A failed open must leave the file as it was, so the destroy call is kept from writing.
        t->must_save = 0;
        __hash_table_destroy(t);
        __set_errno_r(ctx, e);
        return nullptr;
    }
    db->type = DB_HASH;
    db->close = close_op;
    db->del = __hash_db_del;
    db->get = __hash_db_get;
    db->put = __hash_db_put;
    db->seq = __hash_db_seq;
    db->sync = sync_op;
    db->internal = t;
    db->fd = fd_op;
    // The parameter block of the table is not printed: the program's standard
    // error stream is its own.
    return db;
}

namespace kelto::hash {
namespace {

int close_op(DB *db)
{
    if (!db) return -1;
    auto *t = static_cast<hash_table *>(db->internal);
    runtime_context *ctx = t->ctx;
    begin_operation(t);
    int r = __hash_table_destroy(t);
    // Kept across the free of the handle, so the caller sees the error of the close itself.
    int32 e = ctx->errno_value;
    __free_r(ctx, db);
    __set_errno_r(ctx, e);
    return r;
}

int sync_op(const DB *db, unsigned flags)
{
    if (flags != 0) {
        __set_errno(EINVAL);
        return -1;
    }
    if (!db) return -1;
    auto *t = static_cast<hash_table *>(db->internal);
    if (!t->must_save) return 0;
    if (t->damaged) return fail(t, EFTYPE);
    begin_operation(t);
    // The header is written only after the pages went out. Passing 0 for free_all keeps the pool
    // in use after the sync.
    if (__page_pool_flush(t, 0, 1) != 0 || __hash_write_meta(t) != 0) return -1;
    t->is_new_file = 0;
    return 0;
}

int fd_op(const DB *db)
{
    if (!db) return -1;
    auto *t = static_cast<hash_table *>(db->internal);
    // A nameless table has no descriptor until a spill file is opened; after that its descriptor
    // is returned.
    if (t->fd == -1) return fail(t, ENOENT);
    return t->fd;
}

} // namespace
} // namespace kelto::hash

extern "C" DB *dbopen(const char *file, int flags, int mode, DBTYPE type, const void *openinfo)
{
    // Leaves read-only and read-write as the accepted modes, so write-only is already refused here
    // with EINVAL.
    constexpr int allowed = O_ACCMODE & ~O_WRONLY;
    constexpr int open_bits = O_CREAT | O_EXCL | O_TRUNC | O_NONBLOCK | 0x800;
    constexpr int db_bits = static_cast<int>(DB_LOCK | DB_SHMEM | DB_TXN);
    if ((flags & ~(allowed | open_bits | db_bits)) != 0 || type < 0 || type > 2) {
        __set_errno(EINVAL);
        return nullptr;
    }
    // A known type other than hash gives ENOSYS, while a number outside the range gave EINVAL
    // above.
    if (type != DB_HASH) {
        __set_errno(ENOSYS);
        return nullptr;
    }
    return __hash_table_open(file, flags & 0x87a, mode, static_cast<const HASHINFO *>(openinfo),
                             flags & static_cast<int>(0xe0000000u));
}
