// The key operations of a hash DB handle (get, put, del) through one lookup
// that walks the key's bucket chain, and the sequential scan in bucket order.
#include "hash_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

using namespace kelto::hash;

namespace {

bool same_key(const uint8 *a, const void *b, uint32 n) { return n == 0 || memcmp(a, b, n) == 0; }

int flag_error(hash_table *t, int32 error)
{
    t->last_error = error;
    return kelto::hash::fail(t, error);
}

bool read_only(const hash_table *t) { return (t->open_flags & O_ACCMODE) == O_RDONLY; }

// Counts a page of the bucket's chain that the scan has entered. A chain
// holds each overflow page at most once, so a scan that enters more pages of
// one bucket than the file has overflow pages is going round a loop.
bool scan_entered_page(hash_table *t)
{
    if (++t->scan_pages <= t->hdr.spares[t->hdr.ovfl_point]) return true;
    kelto::hash::damaged(t);
    return false;
}

int walk(hash_table *t, int action, const DBT *key, const DBT *data, page_buffer *b)
{
    uint32 bsize = t->hdr.bsize;
    uint32 ks = static_cast<uint32>(key->size);
    const auto *kp = static_cast<const uint8 *>(key->data);
    uint32 off = bsize;
    uint32 i = 1;
    for (;;) {
        uint16 *w = words(b);
        uint32 n = w[0];
        if (i >= n) break;
        uint32 second = w[i + 1];
        if (second >= real_offset) {
            if (off - w[i] == ks && same_key(b->page + w[i], kp, ks)) goto found;
            off = second;
            i += 2;
            continue;
        }
        if (second == overflow_link) {
            b = __page_pool_get(t, w[i], b, 0);
            if (!b) return -1;
            off = bsize;
            i = 1;
            continue;
        }
        int r = __big_pair_match(t, b, static_cast<int32>(i), kp, ks);
        if (r > 0) goto found;
        if (r == -3) return -1;
        {
            page_buffer *last = b;
            uint16 next = 0;
            if (__big_pair_run_end(t, &last, &next) != 0) return -1;
            if (!next) {
                b = last;
                break;
            }
            b = __page_pool_get(t, next, last, 0);
            if (!b) return -1;
            off = bsize;
            i = 1;
        }
    }
    // Not found.
    if (action == hash_put || action == hash_put_new) return __bucket_add_pair(t, b, key, data) == 0 ? 0 : -1;
    return 1;

found:
    switch (action) {
    case hash_put_new:
        return 1;
    case hash_get: {
        uint16 *w = words(b);
        DBT *out = const_cast<DBT *>(data);
        if (w[i + 1] >= real_offset) {
            out->data = b->page + w[i + 1];
            out->size = static_cast<uint32>(w[i] - w[i + 1]);
            return 0;
        }
        return __big_pair_get_data(t, b, static_cast<int32>(i), out, 0) == 0 ? 0 : -1;
    }
    case hash_put: {
        // The new pair goes in before the old one goes, so that a put that
        // fails (for want of memory) leaves the old pair. The new pair lands
        // after the old one's entry, which keeps its index; a big old pair's
        // pages are all read first, so that deleting it needs nothing more.
        if (words(b)[i + 1] < real_offset) {
            page_buffer *last = b;
            uint16 next = 0;
            if (__big_pair_run_end(t, &last, &next) != 0) return -1;
        }
        bool overflowed;
        if (kelto::hash::chain_add_pair(t, b, key, data, &overflowed) != 0) return -1;
        if (__page_delete_pair(t, b, static_cast<int32>(i)) != 0) return -1;
        return kelto::hash::grow_after_add(t, overflowed);
    }
    default:
        return __page_delete_pair(t, b, static_cast<int32>(i)) == 0 ? 0 : -1;
    }
}

} // namespace

extern "C" int __hash_key_lookup(hash_table *t, int action, const DBT *key, const DBT *data)
{
    begin_operation(t);
    if (t->damaged && action != hash_get) return kelto::hash::fail(t, EFTYPE);
    uint32 bucket = __hash_key_bucket(t, key->data, static_cast<uint32>(key->size));
    page_buffer *b = __page_pool_get(t, bucket, nullptr, 0);
    if (!b) return -1;
    bool was_pinned = (b->flags & buf_pinned) != 0;
    b->flags |= buf_pinned;
    int r = walk(t, action, key, data, b);
    if (!was_pinned) b->flags = static_cast<uint8>(b->flags & ~buf_pinned);
    return r;
}

extern "C" int __hash_db_get(const DB *db, const DBT *key, DBT *data, unsigned flags)
{
    auto *t = static_cast<hash_table *>(db->internal);
    if (flags != 0) return flag_error(t, EINVAL);
    return __hash_key_lookup(t, hash_get, key, data);
}

extern "C" int __hash_db_put(const DB *db, DBT *key, const DBT *data, unsigned flags)
{
    auto *t = static_cast<hash_table *>(db->internal);
    if (flags != 0 && flags != R_NOOVERWRITE) return flag_error(t, EINVAL);
    if (read_only(t)) return flag_error(t, EPERM);
    return __hash_key_lookup(t, flags == R_NOOVERWRITE ? hash_put_new : hash_put, key, data);
}

extern "C" int __hash_db_del(const DB *db, const DBT *key, unsigned flags)
{
    auto *t = static_cast<hash_table *>(db->internal);
    if (flags > R_CURSOR) return flag_error(t, EINVAL);
    if (read_only(t)) return flag_error(t, EPERM);
    return __hash_key_lookup(t, hash_delete, key, nullptr);
}

extern "C" int __hash_db_seq(const DB *db, DBT *key, DBT *data, unsigned flags)
{
    auto *t = static_cast<hash_table *>(db->internal);
    if (flags != 0 && flags != R_FIRST && flags != R_NEXT) return flag_error(t, EINVAL);
    begin_operation(t);
    uint32 bsize = t->hdr.bsize;
    if (t->cursor_bucket < 0 || flags == R_FIRST) {
        t->cursor_bucket = 0;
        t->cursor_index = 1;
        t->cursor_page = nullptr;
    } else if (t->cursor_page) {
        t->cursor_index += 2;
        if (t->cursor_index >= words(t->cursor_page)[0]) {
            t->cursor_page = nullptr;
            t->cursor_bucket++;
            t->cursor_index = 1;
        }
    }
    for (;;) {
        if (!t->cursor_page) {
            for (; static_cast<uint32>(t->cursor_bucket) <= t->hdr.max_bucket; t->cursor_bucket++) {
                page_buffer *b = __page_pool_get(t, static_cast<uint32>(t->cursor_bucket), nullptr, 0);
                if (!b) return -1;
                t->cursor_page = b;
                t->cursor_index = 1;
                t->scan_pages = 0;
                if (words(b)[0] != 0) break;
            }
            if (static_cast<uint32>(t->cursor_bucket) > t->hdr.max_bucket) {
                t->cursor_bucket = -1;
                t->cursor_page = nullptr;
                return 1;
            }
        }
        uint16 *w = words(t->cursor_page);
        int32 i = t->cursor_index;
        if (i < 1 || i >= w[0]) {
            t->cursor_page = nullptr;
            t->cursor_bucket++;
            continue;
        }
        if (w[i + 1] == overflow_link) {
            if (!scan_entered_page(t)) return -1;
            page_buffer *b = __page_pool_get(t, w[i], t->cursor_page, 0);
            if (!b) return -1;
            t->cursor_page = b;
            t->cursor_index = 1;
            if (words(b)[0] == 0) {
                t->cursor_page = nullptr;
                t->cursor_bucket++;
            }
            continue;
        }
        if (w[i + 1] < real_offset) {
            // The scan goes on after the run, on the page that follows it.
            if (__big_pair_get_key(t, t->cursor_page, key, data, 1) != 0) return -1;
            return !t->cursor_page || scan_entered_page(t) ? 0 : -1;
        }
        key->data = t->cursor_page->page + w[i];
        key->size = static_cast<uint32>((i == 1 ? bsize : w[i - 1]) - w[i]);
        data->data = t->cursor_page->page + w[i + 1];
        data->size = static_cast<uint32>(w[i] - w[i + 1]);
        return 0;
    }
}
