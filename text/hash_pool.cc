// The page buffer pool of a hash table (least recently used order) and the
// transfer of one page between a buffer and the file, with the byte-order
// conversion and the checks of every page read.
#include "hash_internal.h"

#include <errno.h>
#include <unistd.h>

using namespace kelto::hash;

namespace {

void list_remove(page_buffer *b)
{
    b->prev->next = b->next;
    b->next->prev = b->prev;
}

void insert_mru(hash_table *t, page_buffer *b)
{
    b->next = &t->lru_head;
    b->prev = t->lru_head.prev;
    t->lru_head.prev->next = b;
    t->lru_head.prev = b;
}

void insert_lru(hash_table *t, page_buffer *b)
{
    b->prev = &t->lru_head;
    b->next = t->lru_head.next;
    t->lru_head.next->prev = b;
    t->lru_head.next = b;
}

void to_mru(hash_table *t, page_buffer *b)
{
    list_remove(b);
    insert_mru(t, b);
}

// The overflow address the page links to, or 0.
uint32 page_link(page_buffer *b)
{
    uint16 *w = words(b);
    uint16 n = w[0];
    if (n < 2) return 0;
    if (w[n] == overflow_link || (n == 4 && w[2] < real_offset)) return w[n - 1];
    return 0;
}

bool holds_page(const page_buffer *b) { return b->address != 0 || (b->flags & buf_bucket); }

// A buffer that the operation in progress holds, that is pinned or that
// carries the scan cursor must stay where it is.
bool in_use(const hash_table *t, const page_buffer *b)
{
    return (b->flags & buf_pinned) || b == t->cursor_page || b->stamp == t->operation;
}

uint32 *bucket_word(hash_table *t, uint32 bucket)
{
    uint32 seg = bucket >> t->hdr.sshift;
    if (seg >= static_cast<uint32>(t->segment_count) || !t->directory[seg]) return nullptr;
    return &t->directory[seg][bucket & (t->hdr.ssize - 1)];
}

// Whether evicting the candidate (with the chain pages that go with it)
// would take a buffer that is in use.
bool evictable(hash_table *t, page_buffer *c)
{
    if (in_use(t, c)) return false;
    if (!holds_page(c)) return true;
    uint32 link = page_link(c);
    for (page_buffer *b = c->chain_next; b && !(b->flags & buf_bucket) && b->address == link && link;
         b = b->chain_next) {
        if (in_use(t, b)) return false;
        link = page_link(b);
    }
    return true;
}

int write_buffer(hash_table *t, page_buffer *b)
{
    if (!(b->flags & buf_modified)) return 0;
    if (__page_write(t, b->page, b->address, (b->flags & buf_bucket) != 0, 0) != 0) return -1;
    b->flags = static_cast<uint8>(b->flags & ~buf_modified);
    return 0;
}

int evict(hash_table *t, page_buffer *c)
{
    list_remove(c);
    if (holds_page(c)) {
        uint32 link = page_link(c);
        bool was_modified = (c->flags & buf_modified) != 0;
        if (write_buffer(t, c) != 0) {
            insert_lru(t, c);
            return -1;
        }
        if (c->flags & buf_bucket) {
            uint32 *word = bucket_word(t, c->address);
            if (word) {
                bool on_disk = (*word & word_on_disk) != 0;
                *word = t->is_new_file && (was_modified || on_disk) ? word_on_disk : 0;
            }
        }
        page_buffer *b = c->chain_next;
        c->chain_next = nullptr;
        while (b && !(b->flags & buf_bucket) && link && b->address == link) {
            uint32 next_link = page_link(b);
            if (write_buffer(t, b) != 0) {
                insert_lru(t, c);
                return -1;
            }
            page_buffer *following = b->chain_next;
            b->chain_next = nullptr;
            b->address = 0;
            b->flags = 0;
            list_remove(b);
            insert_lru(t, b);
            link = next_link;
            b = following;
        }
    }
    return 0;
}

void swap_page(hash_table *t, uint8 *page, int is_bitmap, int to_file)
{
    if (is_bitmap) {
        uint32 *w = reinterpret_cast<uint32 *>(page);
        for (uint32 i = 0; i < t->hdr.bsize / 4; i++) w[i] = __builtin_bswap32(w[i]);
        return;
    }
    uint16 *w = words(page);
    uint32 n = to_file ? w[0] : __builtin_bswap16(w[0]);
    uint32 limit = t->hdr.bsize / 2;
    if (n + 3 > limit) n = limit - 3; // a damaged count: convert what the page holds
    for (uint32 i = 0; i < n + 3; i++) w[i] = __builtin_bswap16(w[i]);
}

void make_empty(hash_table *t, uint8 *page)
{
    uint16 *w = words(page);
    w[0] = 0;
    w[1] = static_cast<uint16>(t->hdr.bsize - 6);
    w[2] = static_cast<uint16>(t->hdr.bsize);
}

// Checks the offset table of a bucket or overflow page: every offset inside
// the page, pairs in order, marks only where the format puts them.
bool valid_page(hash_table *t, uint8 *page)
{
    uint16 *w = words(page);
    uint32 bsize = t->hdr.bsize;
    uint32 n = w[0];
    if ((n & 1) || 2 * (n + 3) > bsize) return false;
    if (n == 2 && w[2] == overflow_link) {
        // A page that only links on (what is left of a deleted big pair)
        // stores no bytes: other writers leave its data start at bsize - 1
        // with the free space to match, so both words are set here as an
        // empty page has them.
        if (!__hash_valid_address(t, w[1])) return false;
        w[3] = static_cast<uint16>(bsize - 10);
        w[4] = static_cast<uint16>(bsize);
        return true;
    }
    uint32 free_space = w[n + 1], start = w[n + 2];
    if (start > bsize || start < 2 * (n + 3) || free_space != start - 2 * (n + 3)) return false;
    uint32 prev = bsize;
    for (uint32 i = 1; i < n; i += 2) {
        uint32 first = w[i], second = w[i + 1];
        if (second >= real_offset) {
            if (!(second <= first && first <= prev && second >= start)) return false;
            prev = second;
        } else if (second == overflow_link) {
            if (i + 1 != n || !__hash_valid_address(t, first)) return false;
        } else {
            if (i != 1 || first < start || first > bsize) return false;
            if (n == 2) {
                if (second != big_key_data_end) return false;
            } else if (n == 4) {
                if (!__hash_valid_address(t, w[3])) return false;
                if (w[4] != 0 && (w[4] < start || w[4] > first)) return false;
            } else {
                return false;
            }
            break;
        }
    }
    return true;
}

int64 page_number(hash_table *t, uint32 address, int is_bucket)
{
    auto bucket_page = [t](uint32 b) -> int64 {
        return static_cast<int64>(b) + t->hdr.hdrpages +
               (b ? t->hdr.spares[__hash_ceil_log2(b + 1) - 1] : 0);
    };
    if (is_bucket) return bucket_page(address);
    uint32 s = address >> 11;
    return bucket_page((1u << s) - 1) + (address & 0x7ff);
}

// The table's descriptor is its own and its position is never relied on, so
// a transfer is one seek and one read or write.
ssize_t read_at(hash_table *t, void *buffer, uint32 n, int64 pos)
{
    if (lseek(t->fd, pos, SEEK_SET) == -1) return -1;
    return read(t->fd, buffer, n);
}

ssize_t write_at(hash_table *t, const void *buffer, uint32 n, int64 pos)
{
    if (lseek(t->fd, pos, SEEK_SET) == -1) return -1;
    return write(t->fd, buffer, n);
}

// Writes zeros from the end of the file up to pos: pages in the gap read as
// empty pages, and no write has to seek past the end.
// (From constant zeros, so that a write needs no memory.)
constexpr uint8 zero_bytes[1024] = {};

int fill_to(hash_table *t, int64 pos)
{
    while (t->file_size < pos) {
        int64 n = pos - t->file_size;
        uint32 chunk = n < static_cast<int64>(sizeof zero_bytes) ? static_cast<uint32>(n) : sizeof zero_bytes;
        ssize_t w = write_at(t, zero_bytes, chunk, t->file_size);
        if (w <= 0) return w == 0 ? kelto::hash::fail(t, EIO) : -1;
        t->file_size += w;
    }
    return 0;
}

} // namespace

extern "C" void __page_pool_init(hash_table *t, uint32 nbytes)
{
    uint32 count = static_cast<uint32>((static_cast<uint64>(nbytes) + t->hdr.bsize - 1) >> t->hdr.bshift);
    t->buffers_left = static_cast<int32>(count < 6 ? 6 : count > 0x10000 ? 0x10000 : count);
    t->lru_head.next = t->lru_head.prev = &t->lru_head;
    t->pool_ready = 1;
}

extern "C" void __page_pool_reclaim(hash_table *t, page_buffer *b)
{
    // A free buffer holds no page: nothing of its last image (a refused
    // page's damaged offset table among them) is read again.
    make_empty(t, b->page);
    b->chain_next = nullptr;
    b->address = 0;
    b->flags = 0;
    list_remove(b);
    insert_lru(t, b);
}

extern "C" page_buffer *__page_pool_get(hash_table *t, uint32 address, page_buffer *prev, int newpage)
{
    runtime_context *ctx = t->ctx;
    bool read_it;
    uint32 keep_bit = 0;
    if (prev) {
        if (!newpage) {
            if (t->fetch_budget == 0) {
                kelto::hash::damaged(t);
                return nullptr;
            }
            t->fetch_budget--;
        } else {
            // A page made in this operation may be walked in it as well.
            t->fetch_budget += 8;
        }
        page_buffer *c = prev->chain_next;
        if (c && !(c->flags & buf_bucket) && c->address == address) {
            to_mru(t, c);
            c->stamp = t->operation;
            return c;
        }
        if (!newpage && !__hash_valid_address(t, address)) {
            kelto::hash::damaged(t);
            return nullptr;
        }
        read_it = !newpage;
    } else {
        uint32 *word = bucket_word(t, address);
        if (!word) {
            kelto::hash::damaged(t);
            return nullptr;
        }
        if (*word > 3) {
            auto *b = reinterpret_cast<page_buffer *>(static_cast<uintptr_t>(*word & ~3u));
            to_mru(t, b);
            b->stamp = t->operation;
            return b;
        }
        keep_bit = *word & word_on_disk;
        read_it = keep_bit || !t->is_new_file;
    }

    page_buffer *b = nullptr;
    page_buffer *c = t->lru_head.next;
    if (c != &t->lru_head && c == t->cursor_page) {
        to_mru(t, c);
        c = t->lru_head.next;
    }
    if (t->buffers_left == 0 && c != &t->lru_head && evictable(t, c)) {
        if (evict(t, c) != 0) return nullptr;
        b = c;
    } else {
        b = static_cast<page_buffer *>(__calloc_r(ctx, 1, sizeof(page_buffer) + t->hdr.bsize));
        if (!b) return nullptr;
        b->page = reinterpret_cast<uint8 *>(b + 1);
        if (t->buffers_left > 0) t->buffers_left--;
    }
    b->address = address;
    b->chain_next = nullptr;
    b->stamp = t->operation;
    if (prev) {
        prev->chain_next = b;
        b->flags = 0;
    } else {
        b->flags = buf_bucket;
    }
    insert_mru(t, b);
    if (__page_read(t, b->page, address, prev == nullptr, read_it, 0) != 0) {
        int32 e = ctx->errno_value;
        if (prev) prev->chain_next = nullptr;
        __page_pool_reclaim(t, b);
        __set_errno_r(ctx, e);
        return nullptr;
    }
    if (!prev) *bucket_word(t, address) = static_cast<uint32>(reinterpret_cast<uintptr_t>(b)) | keep_bit;
    return b;
}

extern "C" int __page_pool_flush(hash_table *t, int free_all, int to_disk)
{
    if (!t->pool_ready) return 0;
    // Every page that can be written is: a failed write does not keep the
    // pages after it from the file, and the first failure is reported.
    int32 error = 0;
    page_buffer *b = t->lru_head.next;
    while (b != &t->lru_head) {
        page_buffer *next = b->next;
        if (holds_page(b) && to_disk && write_buffer(t, b) != 0 && !error) error = t->ctx->errno_value;
        if (free_all) {
            list_remove(b);
            __free_r(t->ctx, b);
        }
        b = next;
    }
    if (free_all) t->cursor_page = nullptr;
    if (error) return kelto::hash::fail(t, error);
    return 0;
}

extern "C" int __page_read(hash_table *t, uint8 *page, uint32 address, int is_bucket, int is_disk,
                           int is_bitmap)
{
    if (t->fd == -1 || !is_disk) {
        make_empty(t, page);
        return 0;
    }
    int64 pos = page_number(t, address, is_bucket) << t->hdr.bshift;
    // A page wholly past the end of the file reads as nothing.
    ssize_t r = pos >= t->file_size ? 0 : read_at(t, page, t->hdr.bsize, pos);
    if (r == -1) return -1;
    if (r == 0) {
        words(page)[0] = 0;
        if (!is_bitmap) make_empty(t, page);
        return 0;
    }
    if (r != static_cast<ssize_t>(t->hdr.bsize)) return kelto::hash::damaged(t);
    if (t->hdr.lorder != kelto::hash::order_big) swap_page(t, page, is_bitmap, 0);
    if (is_bitmap) return 0;
    if (words(page)[0] == 0) {
        make_empty(t, page);
        return 0;
    }
    if (!valid_page(t, page)) return kelto::hash::damaged(t);
    return 0;
}

extern "C" int __page_write(hash_table *t, uint8 *page, uint32 address, int is_bucket, int is_bitmap)
{
    if (t->damaged && t->must_save) return kelto::hash::fail(t, EFTYPE);
    if (t->fd == -1 && __hash_spill_open(t) != 0) return -1;
    int64 pos = page_number(t, address, is_bucket) << t->hdr.bshift;
    if (pos > t->file_size && fill_to(t, pos) != 0) return -1;
    bool swap = t->hdr.lorder != kelto::hash::order_big;
    if (swap) swap_page(t, page, is_bitmap, 1);
    ssize_t w = write_at(t, page, t->hdr.bsize, pos);
    if (swap) swap_page(t, page, is_bitmap, 0);
    if (w == -1) return -1;
    if (w != static_cast<ssize_t>(t->hdr.bsize)) return kelto::hash::fail(t, EFTYPE);
    if (pos + w > t->file_size) t->file_size = pos + w;
    return 0;
}
