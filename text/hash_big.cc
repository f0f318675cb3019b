// Big pairs: a key/data pair too large for an empty page, kept as a run of
// overflow pages with the key in pieces and then the data in pieces. Every
// run page is checked for its shape before it is used, so that a damaged
// file ends in EFTYPE.
#include "hash_internal.h"

#include <errno.h>
#include <string.h>

using namespace kelto::hash;

namespace {

uint32 min32(uint32 a, uint32 b) { return a < b ? a : b; }

// A page of a run: at least one piece and a mark of 1 to 3.
bool run_page(page_buffer *b)
{
    uint16 *w = words(b);
    return (w[0] == 2 || w[0] == 4) && w[2] >= big_key_part && w[2] <= big_key_data_end;
}

// The next page of a run (entry n - 1).
page_buffer *next_run_page(hash_table *t, page_buffer *b)
{
    uint16 *w = words(b);
    if (w[0] != 4) {
        kelto::hash::damaged(t);
        return nullptr;
    }
    page_buffer *nb = __page_pool_get(t, w[3], b, 0);
    if (nb && !run_page(nb)) {
        kelto::hash::damaged(t);
        return nullptr;
    }
    return nb;
}

// Places a piece below the page's data start and appends its entry.
void place_piece(page_buffer *b, const uint8 *bytes, uint32 count, uint16 mark)
{
    uint16 *w = words(b);
    uint32 n = w[0];
    uint32 off = w[n + 2] - count;
    copy_bytes(b->page + off, bytes, count);
    w[n + 1] = static_cast<uint16>(off);
    w[n + 2] = mark;
    n += 2;
    w[0] = static_cast<uint16>(n);
    w[n + 1] = static_cast<uint16>(off - 2 * (n + 3));
    w[n + 2] = static_cast<uint16>(off);
}

// Moves the scan's cursor past a run whose data ends on page b.
int cursor_past_run(hash_table *t, page_buffer *b)
{
    uint16 *w = words(b);
    if (w[0] == 2) {
        t->cursor_page = nullptr;
        t->cursor_bucket++;
        t->cursor_index = 1;
        return 0;
    }
    page_buffer *nb = __page_pool_get(t, w[3], b, 0);
    if (!nb) return -1;
    if (words(nb)[0] == 0) {
        t->cursor_page = nullptr;
        t->cursor_bucket++;
        t->cursor_index = 1;
    } else {
        t->cursor_page = nb;
        t->cursor_index = -1; // the scan's next step advances to the page's first item
    }
    return 0;
}

// Gathers the pieces of a run from page b on into a new buffer that replaces
// *slot, behind a first part of first_len bytes: the key pieces (pages marked
// big_key_part, then the key's last page) or the data pieces (pages marked
// big_key_end, then big_key_data_end). *b is left on the last page.
int gather(hash_table *t, page_buffer **b, bool key, const uint8 *first, uint32 first_len,
           uint8 **slot, uint32 *slot_size, DBT *out)
{
    uint32 bsize = t->hdr.bsize;
    auto last = [key](uint16 mark) { return key ? mark != big_key_part : mark == big_key_data_end; };
    uint64 total = first_len;
    page_buffer *p = *b;
    for (;;) {
        if (!run_page(p)) return kelto::hash::damaged(t);
        uint16 *w = words(p);
        total += bsize - w[1];
        if (total > 0x7fffffff) return kelto::hash::damaged(t);
        if (last(w[2])) break;
        if (!key && w[2] != big_key_end) return kelto::hash::damaged(t);
        p = next_run_page(t, p);
        if (!p) return -1;
    }
    uint8 *buf = *slot;
    if (!buf || *slot_size < total + 1) {
        buf = static_cast<uint8 *>(__malloc_r(t->ctx, static_cast<uint32>(total) + 1));
        if (!buf) return -1;
        if (*slot) __free_r(t->ctx, *slot);
        *slot = buf;
        *slot_size = static_cast<uint32>(total) + 1;
    }
    copy_bytes(buf, first, first_len);
    uint32 at = first_len;
    for (p = *b;;) {
        uint16 *w = words(p);
        copy_bytes(buf + at, p->page + w[1], bsize - w[1]);
        at += bsize - w[1];
        if (last(w[2])) break;
        p = next_run_page(t, p);
        if (!p) return -1;
    }
    out->data = buf;
    out->size = static_cast<uint32>(total);
    *b = p;
    return 0;
}

// The data pieces from page b on, behind a first part from the key's last page.
int collect_data(hash_table *t, page_buffer *b, uint32 first_len, const uint8 *first, DBT *data,
                 int set)
{
    if (gather(t, &b, false, first, first_len, &t->big_data_buf, &t->big_data_size, data) != 0) return -1;
    if (set && cursor_past_run(t, b) != 0) return -1;
    return 0;
}

} // namespace

// Finds the page where the run's data ends; 0 or -1.
extern "C" int __big_pair_run_end(hash_table *t, page_buffer **b, uint16 *next_address)
{
    for (;;) {
        if (!run_page(*b)) return kelto::hash::damaged(t);
        uint16 *w = words(*b);
        uint32 n = w[0];
        if (w[2] == big_key_data_end && (n == 2 || w[n] == 0 || w[n + 1] != 0)) {
            *next_address = n > 2 ? w[3] : 0;
            return 0;
        }
        page_buffer *nb = next_run_page(t, *b);
        if (!nb) return -1;
        *b = nb;
    }
}

// Gathers the key pieces of the run from its first page into big_key_buf;
// leaves *b on the key's last page.
int kelto::hash::big_pair_key(hash_table *t, page_buffer **b, DBT *key)
{
    return gather(t, b, true, nullptr, 0, &t->big_key_buf, &t->big_key_size, key);
}

namespace {

int collect_key(hash_table *t, page_buffer **b, DBT *key) { return kelto::hash::big_pair_key(t, b, key); }

} // namespace

extern "C" int __big_pair_insert(hash_table *t, page_buffer *b, const DBT *key, const DBT *data)
{
    const uint8 *kp = static_cast<const uint8 *>(key->data);
    const uint8 *dp = static_cast<const uint8 *>(data->data);
    uint32 krem = static_cast<uint32>(key->size), drem = static_cast<uint32>(data->size);
    bool data_placed = false, data_page_needed = false;
    // Key pieces; an empty key still gets its (empty) piece, so that the
    // run starts with a key page.
    for (;;) {
        uint16 *w = words(b);
        uint32 m = min32(w[w[0] + 1] - 8, krem);
        place_piece(b, kp, m, big_key_part);
        kp += m;
        krem -= m;
        page_buffer *nb = __ovfl_page_add(t, b);
        if (!nb) return -1;
        if (krem == 0) {
            w = words(b);
            uint32 n = w[0];
            uint32 r = w[n + 1];
            if (r > 0 && drem != r) {
                uint32 dm = min32(r, drem);
                uint32 off = w[n + 2] - dm;
                copy_bytes(b->page + off, dp, dm);
                w[4] = static_cast<uint16>(off);
                w[2] = big_key_data_end;
                w[n + 1] = static_cast<uint16>(r - dm);
                w[n + 2] = static_cast<uint16>(off);
                dp += dm;
                drem -= dm;
                data_placed = true;
            } else {
                w[2] = big_key_end;
                data_page_needed = true; // the data starts on the next page, even an empty one
            }
            b->flags |= buf_modified;
            b = nb;
            break;
        }
        b->flags |= buf_modified;
        b = nb;
    }
    while (drem > 0 || data_page_needed) {
        data_page_needed = false;
        uint16 *w = words(b);
        uint32 room = w[w[0] + 1] - 8;
        uint32 m = min32(room, drem);
        if (room == drem && !data_placed && m > 0) m--;
        place_piece(b, dp, m, big_key_data_end);
        dp += m;
        drem -= m;
        data_placed = true;
        if (drem > 0) {
            words(b)[2] = big_key_end;
            page_buffer *nb = __ovfl_page_add(t, b);
            if (!nb) return -1;
            b->flags |= buf_modified;
            b = nb;
        } else {
            b->flags |= buf_modified;
        }
    }
    b->flags |= buf_modified;
    return 0;
}

extern "C" int __big_pair_match(hash_table *t, page_buffer *b, int32 index, const uint8 *key,
                                uint32 size)
{
    uint32 bsize = t->hdr.bsize;
    if (!run_page(b) || index != 1) {
        kelto::hash::damaged(t);
        return -3;
    }
    uint16 *w = words(b);
    uint32 piece = bsize - w[1];
    while (piece <= size && w[2] == big_key_part) {
        if (piece && memcmp(key, b->page + w[1], piece) != 0) return -2;
        key += piece;
        size -= piece;
        b = next_run_page(t, b);
        if (!b) return -3;
        w = words(b);
        piece = bsize - w[1];
    }
    if (w[2] == big_key_part || piece != size) return -2;
    if (piece && memcmp(key, b->page + w[1], piece) != 0) return -2;
    return 1;
}

extern "C" uint16 __big_pair_last_page(hash_table *t, page_buffer **b)
{
    uint16 next = 0;
    return __big_pair_run_end(t, b, &next) == 0 ? next : 0;
}

extern "C" int __big_pair_get_data(hash_table *t, page_buffer *b, int32 index, DBT *data, int set)
{
    (void)index; // a run has its one item at index 1
    if (!run_page(b)) return kelto::hash::damaged(t);
    while (words(b)[2] == big_key_part) {
        b = next_run_page(t, b);
        if (!b) return -1;
    }
    uint16 *w = words(b);
    uint32 n = w[0];
    if (n != 4) return kelto::hash::damaged(t);
    if (w[2] == big_key_end) {
        page_buffer *nb = next_run_page(t, b);
        if (!nb) return -1;
        return collect_data(t, nb, 0, nullptr, data, set);
    }
    if (w[4] < real_offset || w[4] > w[1]) return kelto::hash::damaged(t);
    uint32 first_len = w[1] - w[4];
    if (w[n + 1] == 0) {
        page_buffer *nb = next_run_page(t, b);
        if (!nb) return -1;
        return collect_data(t, nb, first_len, b->page + w[4], data, set);
    }
    data->data = b->page + w[4];
    data->size = first_len;
    if (set && cursor_past_run(t, b) != 0) return -1;
    return 0;
}

extern "C" int __big_pair_get_key(hash_table *t, page_buffer *b, DBT *key, DBT *data, int set)
{
    if (collect_key(t, &b, key) != 0) return -1;
    return __big_pair_get_data(t, b, 1, data, set);
}

extern "C" int __big_pair_delete(hash_table *t, page_buffer *first)
{
    uint32 bsize = t->hdr.bsize;
    // Every page of the run is read before any is changed: a read that fails
    // leaves the run whole.
    {
        page_buffer *last = first;
        uint16 next = 0;
        if (__big_pair_run_end(t, &last, &next) != 0) return -1;
    }
    page_buffer *cur = first;
    bool in_key = true;
    for (;;) {
        if (!run_page(cur)) return kelto::hash::damaged(t);
        uint16 *w = words(cur);
        if (in_key && w[2] != big_key_part) {
            in_key = false;
            if (w[2] == big_key_data_end && w[w[0] + 1] != 0) break;
        } else if (!in_key && w[2] == big_key_data_end) {
            break;
        }
        cur->flags |= buf_modified;
        page_buffer *next = next_run_page(t, cur);
        if (!next) return -1;
        if (cur != first) __ovfl_page_free(t, cur);
        cur = next;
    }
    uint16 *lw = words(cur);
    uint32 ln = lw[0];
    uint16 *fw = words(first);
    uint16 link = lw[3];
    page_buffer *after = cur->chain_next;
    uint32 n = ln - 2;
    if (ln > 2) {
        fw[1] = link;
        fw[2] = overflow_link;
        first->chain_next = after;
    } else {
        first->chain_next = nullptr;
    }
    fw[0] = static_cast<uint16>(n);
    fw[n + 1] = static_cast<uint16>(bsize - 2 * (n + 3));
    fw[n + 2] = static_cast<uint16>(bsize);
    first->flags |= buf_modified;
    if (cur != first) __ovfl_page_free(t, cur);
    t->hdr.nkeys--;
    return 0;
}

extern "C" int __big_pair_split(hash_table *t, page_buffer *old_side, page_buffer *new_side,
                                page_buffer *run, uint16 run_address, uint32 old_bucket,
                                big_split_result *result)
{
    DBT key = {nullptr, 0};
    page_buffer *key_end = run;
    if (collect_key(t, &key_end, &key) != 0) return -1;
    bool to_new = __hash_key_bucket(t, key.data, static_cast<uint32>(key.size)) != old_bucket;
    page_buffer *lastb = run;
    uint16 next_address = 0;
    if (__big_pair_run_end(t, &lastb, &next_address) != 0) return -1;
    result->next_page = nullptr;
    if (next_address) {
        result->next_page = __page_pool_get(t, next_address, lastb, 0);
        if (!result->next_page) return -1;
    }
    result->next_address = next_address;

    page_buffer *target = to_new ? new_side : old_side;
    target->flags |= buf_modified;
    target->chain_next = run;
    uint16 *tw = words(target);
    uint32 tn = tw[0];
    uint32 f = tw[tn + 1], d = tw[tn + 2];
    tw[tn + 1] = run_address;
    tw[tn + 2] = overflow_link;
    tn += 2;
    tw[0] = static_cast<uint16>(tn);
    tw[tn + 1] = static_cast<uint16>(f - 4);
    tw[tn + 2] = static_cast<uint16>(d);

    result->old_side = old_side;
    result->new_side = new_side;
    lastb->flags |= buf_modified;
    uint16 *lw = words(lastb);
    page_buffer *cont = lastb;
    if (lw[0] > 2) {
        uint16 saved = lw[4];
        uint32 free_space = lw[5], start = lw[6];
        lw[0] = 2;
        lw[3] = static_cast<uint16>(free_space + 4);
        lw[4] = static_cast<uint16>(start);
        cont = __ovfl_page_add(t, lastb);
        if (!cont) return -1;
        lw[4] = saved;
    }
    if (to_new) result->new_side = cont;
    else result->old_side = cont;
    return 0;
}
