// Internal declarations of the hashed database: the table record, the page
// buffers, and the routines of the open/close, page pool, page filling, big
// pair and key operation files.
//
// File layout: a 260-byte big-endian header at offset 0, then pages of bsize
// bytes. Buckets and overflow pages begin with a table of 16-bit words in the
// table's byte order (count n, n entries, free space, data start); bitmap
// pages are 32-bit words in that order. Pages are kept in host (big-endian)
// order in memory and converted on the way to and from the file.
#pragma once

#include "ground/context.h"

#include <db.h>

KELTO_EXTERN void *__malloc_r(runtime_context *ctx, __SIZE_TYPE__ size);
KELTO_EXTERN void *__calloc_r(runtime_context *ctx, __SIZE_TYPE__ count, __SIZE_TYPE__ size);
KELTO_EXTERN void __free_r(runtime_context *ctx, void *pointer);

namespace kelto::hash {

constexpr uint32 hash_magic = 0x061561;
constexpr uint32 hash_version = 2;
constexpr int32 order_big = 4321;
constexpr int32 order_little = 1234;
constexpr uint32 max_bsize = 32768;
constexpr uint32 min_bshift = 6; // 64-byte pages: room for a pair, a link and a big piece
constexpr uint32 header_bytes = 260;
constexpr uint32 max_split_offset = 2047;

// Item marks (second word of an entry pair below 4).
constexpr uint16 overflow_link = 0;
constexpr uint16 big_key_part = 1;
constexpr uint16 big_key_end = 2;
constexpr uint16 big_key_data_end = 3;
constexpr uint16 real_offset = 4;

// Buffer flags.
constexpr uint8 buf_modified = 1;
constexpr uint8 buf_bucket = 4;
constexpr uint8 buf_pinned = 8;

// Bucket-word bit: the bucket's page exists in the file.
constexpr uint32 word_on_disk = 2;

struct hash_file_header {
    uint32 magic;
    uint32 version;
    int32 lorder;
    uint32 bsize;
    uint32 bshift;
    uint32 dsize;
    uint32 ssize;
    uint32 sshift;
    uint32 ovfl_point;
    uint32 last_freed;
    uint32 max_bucket;
    uint32 high_mask;
    uint32 low_mask;
    uint32 ffactor;
    uint32 nkeys;
    uint32 hdrpages;
    uint32 h_charkey;
    uint32 spares[32];
    uint16 bitmaps[32];
};
static_assert(sizeof(hash_file_header) == header_bytes);

struct page_buffer {
    page_buffer *prev;
    page_buffer *next;
    page_buffer *chain_next;
    uint32 address;
    uint8 *page;
    uint8 flags;
    uint32 stamp; // operation that last handed the buffer out
};

using hash_function = uint32 (*)(const void *, size_t);

struct hash_table {
    hash_file_header hdr;
    int32 segment_count;
    int32 extra_segments;
    hash_function hash_fn;
    int32 open_flags;
    int32 fd;
    uint8 *big_data_buf;
    uint8 *big_key_buf;
    page_buffer *cursor_page;
    int32 cursor_bucket;
    int32 cursor_index;
    int32 last_error;
    int32 is_new_file;
    int32 must_save;
    uint32 *bitmap_pages[32];
    int32 bitmap_page_count;
    int32 buffers_left;
    page_buffer lru_head;
    uint32 **directory;
    // Beside the record of the format: the pool's state and the guards
    // against damaged files.
    int32 pool_ready;
    uint32 operation;    // counter of operations; buffers handed out in the current one stay
    uint32 fetch_budget; // overflow page reads left to this operation (bounds looping chains)
    int32 damaged;       // a damaged page was seen: nothing is written to the file any more
    uint32 scan_pages;   // overflow pages the scan has entered in its current bucket
    page_buffer *reserved; // overflow pages set aside for the split in progress
    uint32 big_key_size;  // bytes allocated for big_key_buf and big_data_buf: an item that fits
    uint32 big_data_size; // is assembled in place, so that reading it again needs no memory
    char *spill_name;    // name of the spill file when its immediate deletion was refused
    int64 file_size;     // bytes in the file: pages past it read as empty, gaps are zero-filled
    runtime_context *ctx;
};

// The result of moving a big pair during a split.
struct big_split_result {
    page_buffer *new_side;
    page_buffer *old_side;
    page_buffer *next_page;
    uint16 next_address;
};

// Offset-table access on a page kept in host order.
inline uint16 *words(uint8 *page) { return reinterpret_cast<uint16 *>(page); }
inline uint16 *words(page_buffer *b) { return reinterpret_cast<uint16 *>(b->page); }

// Byte copies that leave errno alone for empty ranges.
void copy_bytes(void *to, const void *from, uint32 count);
void move_bytes(void *to, const void *from, uint32 count);

int32 fail(hash_table *t, int32 error);
// Marks the table as damaged and fails with EFTYPE.
int32 damaged(hash_table *t);
// Starts one operation: a fresh stamp and a fresh overflow read budget.
void begin_operation(hash_table *t);
// Adding a pair in two steps (hash_page.cc): to the chain from b, then the
// growth it calls for.
int chain_add_pair(hash_table *t, page_buffer *b, const DBT *key, const DBT *data, bool *overflowed);
int grow_after_add(hash_table *t, bool overflowed);
// Gathers the key of the big pair whose run starts at *b (hash_big.cc);
// leaves *b on the key's last page.
int big_pair_key(hash_table *t, page_buffer **b, DBT *key);

} // namespace kelto::hash

using kelto::hash::big_split_result;
using kelto::hash::hash_table;
using kelto::hash::page_buffer;

KELTO_EXTERN uint32 __hash_ceil_log2(uint32 n);
KELTO_EXTERN DB *__hash_table_open(const char *file, int flags, int mode, const HASHINFO *info,
                                   int dbflags);
KELTO_EXTERN int __hash_table_destroy(hash_table *t);
KELTO_EXTERN int __hash_write_meta(hash_table *t);
KELTO_EXTERN int __hash_alloc_directory(hash_table *t, int32 count);
KELTO_EXTERN int __hash_spill_open(hash_table *t);

KELTO_EXTERN void __page_pool_init(hash_table *t, uint32 nbytes);
KELTO_EXTERN page_buffer *__page_pool_get(hash_table *t, uint32 address, page_buffer *prev,
                                          int newpage);
KELTO_EXTERN void __page_pool_reclaim(hash_table *t, page_buffer *b);
KELTO_EXTERN int __page_pool_flush(hash_table *t, int free_all, int to_disk);
KELTO_EXTERN int __page_read(hash_table *t, uint8 *page, uint32 address, int is_bucket,
                             int is_disk, int is_bitmap);
KELTO_EXTERN int __page_write(hash_table *t, uint8 *page, uint32 address, int is_bucket,
                              int is_bitmap);
KELTO_EXTERN int __hash_valid_address(const hash_table *t, uint32 address);

KELTO_EXTERN uint32 __hash_key_bucket(hash_table *t, const void *key, uint32 length);
KELTO_EXTERN void __page_put_pair(uint8 *page, const DBT *key, const DBT *data);
KELTO_EXTERN int __page_delete_pair(hash_table *t, page_buffer *b, int32 index);
KELTO_EXTERN int __bucket_add_pair(hash_table *t, page_buffer *b, const DBT *key, const DBT *data);
KELTO_EXTERN page_buffer *__ovfl_page_add(hash_table *t, page_buffer *b);
KELTO_EXTERN uint16 __ovfl_page_alloc(hash_table *t);
KELTO_EXTERN void __ovfl_page_free(hash_table *t, page_buffer *b);
KELTO_EXTERN int __bitmap_page_init(hash_table *t, uint32 address, uint32 nbits, int32 slot);
KELTO_EXTERN uint32 *__bitmap_page_load(hash_table *t, int32 index);
KELTO_EXTERN int __table_expand(hash_table *t);
KELTO_EXTERN int __hash_split_bucket(hash_table *t, uint32 old_bucket, uint32 new_bucket);

KELTO_EXTERN int __big_pair_insert(hash_table *t, page_buffer *b, const DBT *key, const DBT *data);
KELTO_EXTERN int __big_pair_match(hash_table *t, page_buffer *b, int32 index, const uint8 *key,
                                  uint32 size);
KELTO_EXTERN uint16 __big_pair_last_page(hash_table *t, page_buffer **b);
// The same walk, telling a read failure or a damaged run (-1) from the end (0).
KELTO_EXTERN int __big_pair_run_end(hash_table *t, page_buffer **b, uint16 *next_address);
KELTO_EXTERN int __big_pair_get_data(hash_table *t, page_buffer *b, int32 index, DBT *data,
                                     int set);
KELTO_EXTERN int __big_pair_get_key(hash_table *t, page_buffer *b, DBT *key, DBT *data, int set);
KELTO_EXTERN int __big_pair_delete(hash_table *t, page_buffer *b);
KELTO_EXTERN int __big_pair_split(hash_table *t, page_buffer *old_side, page_buffer *new_side,
                                  page_buffer *run, uint16 run_address, uint32 old_bucket,
                                  big_split_result *result);

KELTO_EXTERN int __hash_key_lookup(hash_table *t, int action, const DBT *key, const DBT *data);
KELTO_EXTERN int __hash_db_get(const DB *db, const DBT *key, DBT *data, unsigned flags);
KELTO_EXTERN int __hash_db_put(const DB *db, DBT *key, const DBT *data, unsigned flags);
KELTO_EXTERN int __hash_db_del(const DB *db, const DBT *key, unsigned flags);
KELTO_EXTERN int __hash_db_seq(const DB *db, DBT *key, DBT *data, unsigned flags);

// Lookup actions.
enum { hash_get = 0, hash_put = 1, hash_put_new = 2, hash_delete = 3 };
