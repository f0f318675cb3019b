// Filling and emptying the pages of a hash table: regular pairs, the chain
// of a bucket, overflow pages with their bitmaps, and growth by one bucket
// with the split of the bucket that the new one takes keys from.
#include "hash_internal.h"

#include <errno.h>
#include <unistd.h>

using namespace kelto::hash;

namespace {

bool fits(page_buffer *b, uint32 key_size, uint32 data_size)
{
    uint16 *w = words(b);
    if (w[2] < real_offset) return false;
    uint32 n = w[0];
    return static_cast<uint64>(key_size) + data_size + 8 <= w[n + 1];
}

uint16 out_of_pages(hash_table *t)
{
    static constexpr char message[] = "HASH: Out of overflow pages.  Increase page size\n";
    static_assert(sizeof message - 1 == 49);
    write(2, message, sizeof message - 1);
    __set_errno_r(t->ctx, EFBIG);
    return 0;
}

// Moves to the next split point for a page that no longer fits the current one.
bool next_split_point(hash_table *t, uint32 &s, uint32 &o)
{
    hash_file_header &h = t->hdr;
    if (++s >= 32) return false;
    h.ovfl_point = s;
    h.spares[s] = h.spares[s - 1];
    h.spares[s - 1]--;
    o = 1;
    return true;
}

// Appends the link item to an overflow page.
void link_page(page_buffer *b, uint16 address)
{
    uint16 *w = words(b);
    uint32 n = w[0];
    uint32 free_space = w[n + 1], start = w[n + 2];
    w[n + 1] = address;
    w[n + 2] = overflow_link;
    w[n + 4] = static_cast<uint16>(start);
    w[n + 3] = static_cast<uint16>(free_space - 4);
    w[0] = static_cast<uint16>(n + 2);
}

// Clears an overflow page's bit in the map (the page is free again).
void release_address(hash_table *t, uint32 address)
{
    hash_file_header &h = t->hdr;
    uint32 s = address >> 11, o = address & 0x7ff;
    uint32 k = (s ? h.spares[s - 1] : 0) + o - 1;
    if (k < h.last_freed) h.last_freed = k;
    uint32 *map = __bitmap_page_load(t, static_cast<int32>(k >> (h.bshift + 3)));
    if (map) {
        uint32 bit = k & (h.bsize * 8 - 1);
        map[bit >> 5] &= ~(1u << (bit & 31));
    }
}

} // namespace

extern "C" uint32 __hash_key_bucket(hash_table *t, const void *key, uint32 length)
{
    uint32 h = t->hash_fn(key, length);
    uint32 b = h & t->hdr.high_mask;
    if (b > t->hdr.max_bucket) b &= t->hdr.low_mask;
    return b;
}

extern "C" void __page_put_pair(uint8 *page, const DBT *key, const DBT *data)
{
    uint16 *w = words(page);
    uint32 n = w[0];
    uint32 ko = w[n + 2] - static_cast<uint32>(key->size);
    copy_bytes(page + ko, key->data, static_cast<uint32>(key->size));
    uint32 doff = ko - static_cast<uint32>(data->size);
    copy_bytes(page + doff, data->data, static_cast<uint32>(data->size));
    w[n + 1] = static_cast<uint16>(ko);
    w[n + 2] = static_cast<uint16>(doff);
    n += 2;
    w[0] = static_cast<uint16>(n);
    w[n + 1] = static_cast<uint16>(doff - 2 * (n + 3));
    w[n + 2] = static_cast<uint16>(doff);
}

extern "C" int __page_delete_pair(hash_table *t, page_buffer *b, int32 index)
{
    uint16 *w = words(b);
    if (w[index + 1] < real_offset) return __big_pair_delete(t, b);
    uint32 n = w[0];
    uint32 bsize = t->hdr.bsize;
    uint32 free_space = w[n + 1], start = w[n + 2];
    uint32 len = (index == 1 ? bsize : w[index - 1]) - w[index + 1];
    if (static_cast<uint32>(index) != n - 1) {
        move_bytes(b->page + start + len, b->page + start, w[index + 1] - start);
        for (uint32 i = static_cast<uint32>(index); i < n - 1; i += 2) {
            if (w[i + 3] == overflow_link) {
                w[i] = w[i + 2];
                w[i + 1] = overflow_link;
            } else {
                w[i] = static_cast<uint16>(w[i + 2] + len);
                w[i + 1] = static_cast<uint16>(w[i + 3] + len);
            }
        }
    }
    // A scan on this page keeps its place: the pairs after the deleted one moved down.
    if (b == t->cursor_page && index <= t->cursor_index) t->cursor_index -= 2;
    n -= 2;
    w[0] = static_cast<uint16>(n);
    w[n + 1] = static_cast<uint16>(free_space + len + 4);
    w[n + 2] = static_cast<uint16>(start + len);
    t->hdr.nkeys--;
    b->flags |= buf_modified;
    return 0;
}

namespace kelto::hash {

// Adds a pair to the chain that starts at b without growing the table; sets
// *overflowed when a new overflow page took it. A failure leaves the chain
// as it was (an overflow page taken for it is given back).
int chain_add_pair(hash_table *t, page_buffer *b, const DBT *key, const DBT *data, bool *overflowed)
{
    uint32 ks = static_cast<uint32>(key->size), ds = static_cast<uint32>(data->size);
    *overflowed = false;
    for (;;) {
        uint16 *w = words(b);
        uint32 n = w[0];
        if (n == 0) break;
        if (w[2] < real_offset) {
            // The last page of a big pair with nothing after it: a new page follows it.
            if (w[2] == big_key_data_end && n == 2) goto add_page;
        } else if (w[n] != overflow_link) {
            break;
        } else if (static_cast<uint64>(ks) + ds + 4 <= w[n + 1]) {
            // Room before the link: the pair goes in below the stored bytes.
            uint32 free_space = w[n + 1], start = w[n + 2];
            uint32 ko = start - ks, doff = ko - ds;
            copy_bytes(b->page + ko, key->data, ks);
            copy_bytes(b->page + doff, data->data, ds);
            w[n + 1] = w[n - 1];
            w[n + 2] = overflow_link;
            w[n - 1] = static_cast<uint16>(ko);
            w[n] = static_cast<uint16>(doff);
            n += 2;
            w[0] = static_cast<uint16>(n);
            w[n + 1] = static_cast<uint16>(free_space - (ks + ds + 4));
            w[n + 2] = static_cast<uint16>(doff);
            goto added;
        }
        b = __page_pool_get(t, w[n - 1], b, 0);
        if (!b) return -1;
    }
    if (fits(b, ks, ds)) {
        __page_put_pair(b->page, key, data);
        goto added;
    }
add_page: {
    uint16 *w = words(b);
    uint32 n = w[0];
    uint16 free_space = w[n + 1], start = w[n + 2];
    uint32 ffactor = t->hdr.ffactor;
    page_buffer *after = b->chain_next;
    page_buffer *nb = __ovfl_page_add(t, b);
    if (!nb) {
        t->hdr.ffactor = ffactor;
        return -1;
    }
    if (fits(nb, ks, ds)) {
        __page_put_pair(nb->page, key, data);
    } else if (__big_pair_insert(t, nb, key, data) != 0) {
        // Give back the pages of the run begun and take the link off again.
        int32 e = t->ctx->errno_value;
        for (page_buffer *p = nb; p;) {
            page_buffer *next = p->chain_next;
            __ovfl_page_free(t, p);
            p = next;
        }
        w[0] = static_cast<uint16>(n);
        w[n + 1] = free_space;
        w[n + 2] = start;
        b->chain_next = after;
        t->hdr.ffactor = ffactor;
        __set_errno_r(t->ctx, e);
        return -1;
    }
    nb->flags |= buf_modified;
    t->hdr.nkeys++;
    *overflowed = true;
    return 0;
}
added:
    b->flags |= buf_modified;
    t->hdr.nkeys++;
    return 0;
}

// Grows the table after an add when it overflowed or is fuller than its
// fill factor. Growth that cannot be had (for want of memory) leaves the
// table as it was and the pair stored: it is tried again by a later add.
int grow_after_add(hash_table *t, bool overflowed)
{
    if (!overflowed && t->hdr.ffactor >= t->hdr.nkeys / (t->hdr.max_bucket + 1)) return 0;
    // Damage found on the way means that nothing reaches the file any more.
    return __table_expand(t) != 0 && t->damaged ? -1 : 0;
}

} // namespace kelto::hash

extern "C" int __bucket_add_pair(hash_table *t, page_buffer *b, const DBT *key, const DBT *data)
{
    bool overflowed;
    if (kelto::hash::chain_add_pair(t, b, key, data, &overflowed) != 0) return -1;
    return kelto::hash::grow_after_add(t, overflowed);
}

extern "C" page_buffer *__ovfl_page_add(hash_table *t, page_buffer *b)
{
    uint16 *w = words(b);
    uint32 n = w[0];
    if (t->hdr.ffactor == 65536) t->hdr.ffactor = n / 2 < 4 ? 4 : n / 2;
    b->flags |= buf_modified;
    if (page_buffer *nb = t->reserved) {
        // A page set aside for the split in progress.
        t->reserved = nb->chain_next;
        nb->chain_next = nullptr;
        b->chain_next = nb;
        nb->flags |= buf_modified;
        link_page(b, static_cast<uint16>(nb->address));
        return nb;
    }
    uint16 address = __ovfl_page_alloc(t);
    if (!address) return nullptr;
    page_buffer *nb = __page_pool_get(t, address, b, 1);
    if (!nb) {
        int32 e = t->ctx->errno_value;
        release_address(t, address);
        __set_errno_r(t->ctx, e);
        return nullptr;
    }
    nb->flags |= buf_modified;
    link_page(b, address);
    return nb;
}

extern "C" uint32 *__bitmap_page_load(hash_table *t, int32 index)
{
    if (index < 0 || index >= t->bitmap_page_count || index >= 32) return nullptr;
    if (t->bitmap_pages[index]) return t->bitmap_pages[index];
    auto *map = static_cast<uint32 *>(__calloc_r(t->ctx, 1, t->hdr.bsize));
    if (!map) return nullptr;
    if (__page_read(t, reinterpret_cast<uint8 *>(map), t->hdr.bitmaps[index], 0, 1, 1) != 0) {
        __free_r(t->ctx, map);
        return nullptr;
    }
    t->bitmap_pages[index] = map;
    return map;
}

extern "C" int __bitmap_page_init(hash_table *t, uint32 address, uint32 nbits, int32 slot)
{
    auto *map = static_cast<uint32 *>(__calloc_r(t->ctx, 1, t->hdr.bsize));
    if (!map) return 1;
    t->bitmap_page_count++;
    uint32 c = ((nbits - 1) >> 5) + 1;
    for (uint32 i = c; i < t->hdr.bsize / 4; i++) map[i] = 0xffffffffu;
    map[c - 1] = 0xffffffffu << (nbits & 31);
    map[0] |= 1;
    t->hdr.bitmaps[slot] = static_cast<uint16>(address);
    t->bitmap_pages[slot] = map;
    return 0;
}

extern "C" uint16 __ovfl_page_alloc(hash_table *t)
{
    hash_file_header &h = t->hdr;
    uint32 shift = h.bshift + 3;
    uint32 bits = h.bsize * 8;
    uint32 s = h.ovfl_point;
    uint32 m = h.spares[s];
    uint32 last_bit = m - 1;
    uint32 last_page = last_bit >> shift;
    uint32 last_in_page = last_bit & (bits - 1);
    uint32 start_page = h.last_freed >> shift;

    for (uint32 i = start_page; i <= last_page; i++) {
        uint32 *map = __bitmap_page_load(t, static_cast<int32>(i));
        if (!map) return 0;
        uint32 first = i == start_page ? (h.last_freed & (bits - 1)) >> 5 : 0;
        uint32 end = i == last_page ? last_in_page >> 5 : bits / 32 - 1;
        for (uint32 j = first; j <= end; j++) {
            if (map[j] == 0xffffffffu) continue;
            uint32 k = static_cast<uint32>(__builtin_ctz(~map[j]));
            uint32 p = 1 + j * 32 + k + i * bits;
            if (p > m) {
                // A clear bit past the pages in use: the map is damaged.
                kelto::hash::damaged(t);
                return 0;
            }
            map[j] |= 1u << k;
            if (p >= h.last_freed) h.last_freed = p - 1;
            uint32 split = s;
            for (uint32 q = 0; q < s; q++) {
                if (p <= h.spares[q]) {
                    split = q;
                    break;
                }
            }
            uint32 o = p - (split ? h.spares[split - 1] : 0);
            if (o >= max_split_offset) return out_of_pages(t);
            return static_cast<uint16>((split << 11) + o);
        }
    }

    // No free page: take a new one at the end of the current split point.
    h.last_freed = h.spares[s];
    h.spares[s]++;
    uint32 o = h.spares[s] - (s ? h.spares[s - 1] : 0);
    if (o > max_split_offset && !next_split_point(t, s, o)) return out_of_pages(t);
    if (last_in_page == bits - 1) {
        uint32 index = last_page + 1;
        if (index >= 32) return out_of_pages(t);
        if (__bitmap_page_init(t, (s << 11) + o, 1, static_cast<int32>(index)) != 0) return 0;
        h.spares[s]++;
        o++;
        if (o > max_split_offset && !next_split_point(t, s, o)) return out_of_pages(t);
    } else {
        uint32 *map = __bitmap_page_load(t, static_cast<int32>(last_page));
        if (!map) return 0;
        uint32 bit = last_in_page + 1;
        map[bit >> 5] |= 1u << (bit & 31);
    }
    return static_cast<uint16>((s << 11) + o);
}

extern "C" void __ovfl_page_free(hash_table *t, page_buffer *b)
{
    release_address(t, b->address);
    if (b == t->cursor_page) {
        // The scan's page went away during a change: the bucket is walked again.
        t->cursor_page = nullptr;
        t->cursor_index = 1;
    }
    __page_pool_reclaim(t, b);
}

extern "C" int __table_expand(hash_table *t)
{
    hash_file_header &h = t->hdr;
    runtime_context *ctx = t->ctx;
    uint32 new_bucket = h.max_bucket + 1;
    uint32 old_bucket = new_bucket & h.low_mask;
    uint32 seg = new_bucket >> h.sshift;
    if (seg >= static_cast<uint32>(t->segment_count)) {
        if (seg >= h.dsize) {
            auto **dir = static_cast<uint32 **>(__calloc_r(ctx, 2 * h.dsize, 4));
            if (!dir) return -1;
            copy_bytes(dir, t->directory, h.dsize * 4);
            __free_r(ctx, t->directory);
            t->directory = dir;
            h.dsize *= 2;
        }
        auto *segment = static_cast<uint32 *>(__calloc_r(ctx, h.ssize, 4));
        if (!segment) return -1;
        t->directory[seg] = segment;
        t->extra_segments++;
        t->segment_count++;
    }
    uint32 max_bucket = h.max_bucket, high_mask = h.high_mask, low_mask = h.low_mask;
    h.max_bucket = new_bucket;
    uint32 j = __hash_ceil_log2(h.max_bucket + 1);
    if (j > h.ovfl_point) {
        h.spares[j] = h.spares[h.ovfl_point];
        h.ovfl_point = j;
    }
    if (new_bucket > h.high_mask) {
        h.low_mask = h.high_mask;
        h.high_mask = new_bucket | h.low_mask;
    }
    if (__hash_split_bucket(t, old_bucket, new_bucket) == 0) return 0;
    // The split gathered what it needs before it changed anything: without
    // it the table keeps its buckets (the new split point, if one was begun,
    // stays: it holds no page yet).
    h.max_bucket = max_bucket;
    h.high_mask = high_mask;
    h.low_mask = low_mask;
    return -1;
}

namespace {

// Puts a pair on a side of a split, adding an overflow page to that side
// when its current page is full.
int put_on_side(hash_table *t, page_buffer **side, const DBT *key, const DBT *data)
{
    if (!fits(*side, static_cast<uint32>(key->size), static_cast<uint32>(data->size))) {
        page_buffer *nb = __ovfl_page_add(t, *side);
        if (!nb) return -1;
        *side = nb;
    }
    __page_put_pair((*side)->page, key, data);
    (*side)->flags |= buf_modified;
    return 0;
}

// Distributes the rest of the old bucket's chain, from the page that the
// bucket page linked to, between the two sides; the old chain's pages are
// freed as the walk leaves them, big pairs are relinked whole.
int split_chain(hash_table *t, uint32 old_bucket, page_buffer *old_side, page_buffer *new_side,
                page_buffer *cur)
{
    uint32 bsize = t->hdr.bsize;
    page_buffer *last = cur;
    for (;;) {
        uint16 *w = words(cur);
        uint32 n = w[0];
        if (n >= 2 && w[2] >= big_key_part && w[2] <= big_key_data_end) {
            big_split_result r;
            if (__big_pair_split(t, old_side, new_side, cur, static_cast<uint16>(cur->address),
                                 old_bucket, &r) != 0)
                return -1;
            if (!r.old_side || !r.new_side) return -1;
            old_side = r.old_side;
            new_side = r.new_side;
            if (!r.next_page) return 0;
            cur = last = r.next_page;
            continue;
        }
        uint32 off = bsize;
        uint32 i = 1;
        for (; i < n && w[i + 1] >= real_offset; i += 2) {
            DBT key = {cur->page + w[i], off - w[i]};
            DBT data = {cur->page + w[i + 1], static_cast<uint32>(w[i] - w[i + 1])};
            bool stays = __hash_key_bucket(t, key.data, static_cast<uint32>(key.size)) == old_bucket;
            if (put_on_side(t, stays ? &old_side : &new_side, &key, &data) != 0) return -1;
            off = w[i + 1];
        }
        if (i < n && w[i + 1] == overflow_link) {
            page_buffer *next = __page_pool_get(t, w[i], cur, 0);
            if (!next) return -1;
            __ovfl_page_free(t, last);
            cur = last = next;
            continue;
        }
        break;
    }
    __ovfl_page_free(t, last);
    return 0;
}

} // namespace

namespace {

// One side of a split as the dry run sees it: the free space of its current
// page, whether a pair may go there, and the overflow pages it will add.
struct side_room {
    uint32 free_space;
    bool takes_pairs;
    uint32 pages;
};

void room_for_pair(hash_table *t, side_room &side, uint32 size)
{
    if (side.takes_pairs && size + 8 <= side.free_space) {
        side.free_space -= size + 4;
        return;
    }
    side.pages++;
    side.free_space = t->hdr.bsize - 6 - (size + 4);
    side.takes_pairs = true;
}

// The split's dry run: reads every page of the old bucket's chain (they stay
// in the pool for the rest of the operation), sees where each pair and big
// pair goes, and counts the overflow pages the two sides will add. Nothing
// is changed. -1 when a page or a big key cannot be read.
int count_split_pages(hash_table *t, uint32 old_bucket, page_buffer *ob, page_buffer *nb, uint32 *count)
{
    uint32 bsize = t->hdr.bsize;
    uint16 *w = words(ob);
    uint32 n = w[0], off = bsize, stayed = 0, stayed_bytes = 0, i = 1;
    uint16 *nw = words(nb);
    side_room old_side = {0, true, 0}, new_side = {nw[nw[0] + 1], nw[0] == 0 || nw[2] >= real_offset, 0};
    for (; i < n && w[i + 1] >= real_offset; i += 2) {
        uint32 size = off - w[i + 1];
        if (__hash_key_bucket(t, ob->page + w[i], off - w[i]) == old_bucket) {
            stayed += 2;
            stayed_bytes += size;
        } else {
            new_side.free_space -= size + 4;
        }
        off = w[i + 1];
    }
    old_side.free_space = bsize - stayed_bytes - 2 * (stayed + 3);
    page_buffer *cur = ob;
    uint16 link = i < n ? w[i] : 0;
    while (link) {
        cur = __page_pool_get(t, link, cur, 0);
        if (!cur) return -1;
        w = words(cur);
        n = w[0];
        link = 0;
        if (n >= 2 && w[2] >= big_key_part && w[2] <= big_key_data_end) {
            DBT key;
            page_buffer *key_end = cur;
            if (kelto::hash::big_pair_key(t, &key_end, &key) != 0) return -1;
            side_room &side =
                __hash_key_bucket(t, key.data, static_cast<uint32>(key.size)) == old_bucket ? old_side : new_side;
            page_buffer *last = cur;
            if (__big_pair_run_end(t, &last, &link) != 0) return -1;
            if (words(last)[0] > 2) {
                side.pages++;
                side.free_space = bsize - 6;
                side.takes_pairs = true;
            } else {
                side.takes_pairs = false;
            }
            cur = last;
            continue;
        }
        off = bsize;
        for (i = 1; i < n && w[i + 1] >= real_offset; i += 2) {
            uint32 size = off - w[i + 1];
            bool stays = __hash_key_bucket(t, cur->page + w[i], off - w[i]) == old_bucket;
            room_for_pair(t, stays ? old_side : new_side, size);
            off = w[i + 1];
        }
        if (i < n && w[i + 1] == overflow_link) link = w[i];
    }
    *count = old_side.pages + new_side.pages;
    return 0;
}

// Gives back the pages set aside for a split and not used by it.
void release_reserved(hash_table *t)
{
    while (page_buffer *b = t->reserved) {
        t->reserved = b->chain_next;
        b->chain_next = nullptr;
        __ovfl_page_free(t, b);
    }
}

// Sets aside the overflow pages (addresses and buffers) that a split will
// add, so that the split itself cannot fail half done.
int reserve_pages(hash_table *t, uint32 count)
{
    page_buffer holder = {};
    page_buffer *prev = &holder;
    for (uint32 k = 0; k < count; k++) {
        uint16 address = __ovfl_page_alloc(t);
        page_buffer *b = address ? __page_pool_get(t, address, prev, 1) : nullptr;
        if (!b) {
            int32 e = t->ctx->errno_value;
            if (address) release_address(t, address);
            prev->chain_next = nullptr;
            t->reserved = holder.chain_next;
            release_reserved(t);
            __set_errno_r(t->ctx, e);
            return -1;
        }
        prev = b;
    }
    t->reserved = holder.chain_next;
    return 0;
}

} // namespace

extern "C" int __hash_split_bucket(hash_table *t, uint32 old_bucket, uint32 new_bucket)
{
    page_buffer *ob = __page_pool_get(t, old_bucket, nullptr, 0);
    if (!ob) return -1;
    bool ob_pinned = (ob->flags & buf_pinned) != 0;
    ob->flags |= buf_pinned;
    page_buffer *nb = __page_pool_get(t, new_bucket, nullptr, 0);
    // The new bucket's page has never held a bucket: pairs are put on it
    // without a test of room, so a file that has something there is damaged.
    if (nb && words(nb)[0] != 0) {
        kelto::hash::damaged(t);
        nb = nullptr;
    }
    uint32 pages = 0;
    if (!nb || count_split_pages(t, old_bucket, ob, nb, &pages) != 0 || reserve_pages(t, pages) != 0) {
        if (!ob_pinned) ob->flags = static_cast<uint8>(ob->flags & ~buf_pinned);
        return -1;
    }
    ob->flags |= buf_modified;
    nb->flags |= buf_modified | buf_pinned;
    uint32 bsize = t->hdr.bsize;
    uint16 *w = words(ob);
    uint32 n = w[0];
    uint32 copyto = bsize, off = bsize, moved = 0, wi = 1;
    int result = 0;
    uint32 i = 1;
    for (; i < n; i += 2) {
        uint32 ko = w[i], doff = w[i + 1];
        if (doff < real_offset) break;
        DBT key = {ob->page + ko, off - ko};
        if (__hash_key_bucket(t, key.data, static_cast<uint32>(key.size)) == old_bucket) {
            uint32 delta = copyto - off;
            move_bytes(ob->page + doff + delta, ob->page + doff, off - doff);
            w[wi] = static_cast<uint16>(ko + delta);
            w[wi + 1] = static_cast<uint16>(doff + delta);
            copyto = doff + delta;
            wi += 2;
        } else {
            DBT data = {ob->page + doff, ko - doff};
            __page_put_pair(nb->page, &key, &data);
            moved += 2;
        }
        off = doff;
    }
    bool chained = i < n;
    // The next page of the chain is at hand before the bucket page is cut
    // after the pairs that stayed (and before its link).
    page_buffer *next = chained ? __page_pool_get(t, w[i], ob, 0) : nullptr;
    if (chained && !next) result = -1;
    else {
        n -= moved + (chained ? 2 : 0);
        w[0] = static_cast<uint16>(n);
        w[n + 1] = static_cast<uint16>(copyto - 2 * (n + 3));
        w[n + 2] = static_cast<uint16>(copyto);
        if (chained) {
            ob->chain_next = nullptr;
            result = split_chain(t, old_bucket, ob, nb, next);
        }
    }
    release_reserved(t);
    if (!ob_pinned) ob->flags = static_cast<uint8>(ob->flags & ~buf_pinned);
    nb->flags = static_cast<uint8>(nb->flags & ~buf_pinned);
    return result;
}
