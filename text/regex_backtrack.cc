// The backtracking matcher, for patterns with back references: it follows
// one path through the automaton at a time, taking the first transition
// that fits and keeping every other fitting one on a stack to come back to.
// A back-reference state compares the text its group matched on the current
// path with the subject instead of reading one character.
#include "text/regex_internal.h"

using namespace kelto::regex;

namespace {

struct backtrack_item {
    int offset;
    const char *resume;
    const regex_transition *state;
    int state_id;
    int next_char;
    int prev_char;
    int length;
    regoff_t *tag_values;
    backtrack_item *previous;
    backtrack_item *next;
};

struct backtrack {
    const regex_automaton *a;
    regex_arena *arena;
    backtrack_item *top;
    int tag_count;

    // Remembers an alternative: the reader's place, the destination and the
    // path's tag values with the transition's tags set to the offset.
    bool push(const reader &r, const regex_transition *t, const regoff_t *path)
    {
        backtrack_item *item = top->next;
        if (item == nullptr) {
            item = (backtrack_item *)__regex_arena_alloc(arena, 0, sizeof(backtrack_item));
            if (item == nullptr) return false;
            item->tag_values = nullptr;
            if (tag_count > 0) {
                item->tag_values = (regoff_t *)__regex_arena_alloc(
                    arena, 0, (size_t)tag_count * sizeof(regoff_t));
                if (item->tag_values == nullptr) return false;
            }
            item->previous = top;
            item->next = nullptr;
            top->next = item;
        }
        top = item;
        item->offset = r.offset;
        item->resume = r.read;
        item->state = t->next_state;
        item->state_id = t->next_state_id;
        item->next_char = r.next;
        item->prev_char = r.prev;
        item->length = r.length;
        for (int i = 0; i < tag_count; i++) item->tag_values[i] = path[i];
        if (t->tag_list != nullptr)
            for (const int *tag = t->tag_list; *tag >= 0; tag++) item->tag_values[*tag] = r.offset;
        return true;
    }
};

inline void apply_tags(regoff_t *values, const int *tags, int offset)
{
    if (tags == nullptr) return;
    for (; *tags >= 0; tags++) values[*tags] = offset;
}

inline bool is_backref_state(const regex_transition *row)
{
    return row->next_state != nullptr && (row->assertion_bits & assert_backref);
}

} // namespace

namespace {

// Compares the `length` bytes of a group's text with the subject at `here`:
// the byte length of the subject's text that matches it, -1 when it does
// not; `last` becomes the last character of that text. With REG_ICASE two
// characters match when their lower or their upper cases are equal.
int compare_text(const char *group, int length, const char *here, const match_context &m,
                 int *last)
{
    if (!m.icase) {
        if (strncmp(group, here, (size_t)length) != 0) return -1;
        // A byte below 0x80 after another such byte (or alone) is a whole
        // character in every charset: it follows no lead byte.
        const unsigned char b = (unsigned char)here[length - 1];
        if (!m.mb || (b < 0x80 && (length == 1 || (unsigned char)here[length - 2] < 0x80))) {
            *last = b;
            return length;
        }
    }
    const char *g = group, *end = group + length, *h = here;
    while (g < end) {
        int a, b;
        int ga = decode(g, &a, m.mb), hb = decode(h, &b, m.mb);
        if (ga <= 0 || hb <= 0) return -1;
        if (a != b && (!m.icase || (to_lower(a, m.mb) != to_lower(b, m.mb) &&
                                    to_upper(a, m.mb) != to_upper(b, m.mb))))
            return -1;
        g += ga;
        h += hb;
        *last = b;
    }
    return (int)(h - here);
}

} // namespace

int __regex_match_backtrack(const regex_automaton *a, const char *subject, regoff_t *match_tags,
                            int eflags, int *match_end_out)
{
    *match_end_out = -1;
    int tag_count = a->tag_count;
    backtrack bt;
    bt.a = a;
    bt.tag_count = tag_count;
    bt.arena = __regex_arena_create();
    regoff_t *path = nullptr;
    regmatch_t *scratch = nullptr;
    int *seen = nullptr;
    backtrack_item *bottom = nullptr;
    bool ok = bt.arena != nullptr;
    if (ok) {
        bottom = (backtrack_item *)__regex_arena_alloc(bt.arena, 1, sizeof(backtrack_item));
        ok = bottom != nullptr;
    }
    if (ok && tag_count > 0) ok = (path = (regoff_t *)malloc((size_t)tag_count * sizeof(regoff_t)));
    if (ok && a->group_count > 0)
        ok = (scratch = (regmatch_t *)malloc(a->group_count * sizeof(regmatch_t)));
    if (ok && a->state_count > 0)
        ok = (seen = (int *)malloc((size_t)a->state_count * sizeof(int)));
    if (!ok) {
        free(path);
        free(scratch);
        free(seen);
        if (bt.arena != nullptr) __regex_arena_destroy(bt.arena);
        return REG_ESPACE;
    }
    bt.top = bottom;

    match_context m(eflags, a->cflags);
    int match_end = -1;
    int result = 0;
    // The place before the current attempt's first character: the first
    // attempt reads from the subject's start, each later one begins one
    // character after the previous attempt's first.
    reader r;
    r.start(subject, m.mb);
    reader start = r;

    for (;;) { // attempts
        for (int i = 0; i < tag_count; i++) path[i] = -1;
        if (match_tags != nullptr)
            for (int i = 0; i < tag_count; i++) match_tags[i] = -1;
        for (int i = 0; i < a->state_count; i++) seen[i] = 0;
        r = start;
        if (!r.advance()) {
            result = REG_NOMATCH;
            break;
        }
        // An attempt at a byte that no path can start with fails at once.
        if (a->skip_ok && !r.skip_outside(a->first_bytes)) {
            result = REG_NOMATCH;
            break;
        }
        start = r;

        const regex_transition *state = nullptr;
        const int *first_tags = nullptr;
        for (const regex_transition *t = a->initial_transitions; t->next_state != nullptr; t++) {
            if (t->assertion_bits != 0 && assertions_fail(t->assertion_bits, r, m)) continue;
            if (state == nullptr) {
                state = t->next_state;
                first_tags = t->tag_list;
            } else if (!bt.push(r, t, path)) {
                result = REG_ESPACE;
                break;
            }
        }
        if (result != 0) break;
        apply_tags(path, first_tags, r.offset);

        bool backtracking = state == nullptr;
        for (;;) { // the path loop
            if (!backtracking) {
                if (state == a->final_state) {
                    if (r.offset > match_end ||
                        (r.offset == match_end && match_tags != nullptr &&
                         __regex_tags_better(tag_count, a->tag_preferences, path, match_tags))) {
                        match_end = r.offset;
                        if (match_tags != nullptr)
                            for (int i = 0; i < tag_count; i++) match_tags[i] = path[i];
                    }
                    backtracking = true;
                } else if (is_backref_state(state)) {
                    int group = state->class_or_backref;
                    __regex_report_groups((size_t)group + 1, scratch, a->cflags & ~REG_NOSUB, a,
                                          path, r.offset);
                    int so = scratch[group].rm_so, eo = scratch[group].rm_eo;
                    int length = eo - so;
                    const char *here = r.read - r.length;
                    int last = 0;
                    // A group whose recorded end lies before its start (a
                    // group referring to itself from inside a repetition)
                    // cannot be compared: the reference fails.
                    if (length > 0) length = compare_text(subject + so, length, here, m, &last);
                    if (length < 0)
                        backtracking = true;
                    else if (length == 0 && seen[state->next_state_id])
                        backtracking = true; // an empty reference repeated without progress
                    else {
                        seen[state->next_state_id] = length == 0;
                        if (length > 0) {
                            // Past the compared text: the previous character
                            // is its last one.
                            r.prev = last;
                            r.offset += length;
                            int n = decode(here + length, &r.next, m.mb);
                            r.length = n <= 0 ? 1 : n;
                            r.read = here + length + r.length;
                            if (n < 0) {
                                result = REG_NOMATCH;
                                break;
                            }
                        }
                    }
                } else if (r.next == 0) {
                    backtracking = true;
                } else if (!r.advance()) {
                    result = REG_NOMATCH;
                    break;
                }
            }

            if (!backtracking) {
                const regex_transition *next_state = nullptr;
                const int *next_tags = nullptr;
                int c = r.prev;
                for (const regex_transition *t = state; t->next_state != nullptr; t++) {
                    if (c < t->char_low || c > t->char_high) continue;
                    // A back-reference state reads no character of its own.
                    if (t->assertion_bits != 0 &&
                        (assertions_fail(t->assertion_bits, r, m) ||
                         (!(t->assertion_bits & assert_backref) && classes_fail(t, c, m))))
                        continue;
                    if (next_state == nullptr) {
                        next_state = t->next_state;
                        next_tags = t->tag_list;
                    } else if (!bt.push(r, t, path)) {
                        result = REG_ESPACE;
                        break;
                    }
                }
                if (result != 0) break;
                if (next_state != nullptr) {
                    state = next_state;
                    apply_tags(path, next_tags, r.offset);
                    continue;
                }
                backtracking = true;
            }

            // Backtrack to the latest alternative, if any.
            if (bt.top != bottom) {
                backtrack_item *item = bt.top;
                if (is_backref_state(item->state)) seen[item->state_id] = 0;
                r.offset = item->offset;
                r.read = item->resume;
                r.next = item->next_char;
                r.prev = item->prev_char;
                r.length = item->length;
                state = item->state;
                for (int i = 0; i < tag_count; i++) path[i] = item->tag_values[i];
                bt.top = item->previous;
                backtracking = false;
                continue;
            }
            break;
        }
        if (result != 0 || match_end >= 0) break;
        // No path of this attempt matched: the next attempt starts one
        // character later, unless this one started at the end.
        if (start.next == 0) break;
    }

    free(path);
    free(scratch);
    free(seen);
    __regex_arena_destroy(bt.arena);
    if (result != 0) return result;
    *match_end_out = match_end;
    return match_end >= 0 ? 0 : REG_NOMATCH;
}
