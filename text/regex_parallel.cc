// The parallel matcher: one pass over the subject, following every state
// reachable at the current offset, each with the tag values of the best
// path that reached it. Its time is proportional to the subject's length
// times the transitions followed per character; its memory is one block
// sized from the automaton before the scan starts.
#include "text/regex_internal.h"

using namespace kelto::regex;

namespace {

struct reach_entry {
    const regex_transition *state;
    regoff_t *tag_values;
};

struct reach_mark {
    int reached_at;
    regoff_t **owner;
};

inline size_t align4(size_t n) { return (n + 3) & ~(size_t)3; }

inline void set_tags(regoff_t *values, const int *tags, int tag_count, int offset)
{
    if (tags == nullptr) return;
    for (; *tags >= 0; tags++)
        if (*tags < tag_count) values[*tags] = offset;
}

// Whether some transition of a row takes the character by its range.
inline bool may_read(const regex_transition *row, int c)
{
    for (; row->next_state != nullptr; row++)
        if (c >= row->char_low && c <= row->char_high) return true;
    return false;
}

} // namespace

int __regex_match_parallel(const regex_automaton *a, const char *subject, regoff_t *match_tags,
                           int eflags, int *match_end_out)
{
    int tag_count = match_tags != nullptr ? a->tag_count : 0;
    int states = a->state_count;
    *match_end_out = -1;

    // The working block, refused when its size cannot be computed in 32 bits.
    if (tag_count > 0 && (unsigned long long)tag_count * 32u * (unsigned)states > 0xFFFFFFFFull)
        return REG_ESPACE;
    if ((unsigned)states + 1 >= 0x4000000u || (unsigned)states >= 0x4000000u) return REG_ESPACE;
    size_t tag_bytes = sizeof(regoff_t) * (size_t)tag_count;
    size_t list_bytes = sizeof(reach_entry) * ((size_t)states + 1);
    size_t mark_bytes = sizeof(reach_mark) * (size_t)states;
    size_t total = 12 + 2 * (list_bytes + tag_bytes * (size_t)states) + tag_bytes + mark_bytes;
    char *block = (char *)calloc(1, total);
    if (block == nullptr) return REG_ESPACE;

    char *p = block;
    regoff_t *scratch = (regoff_t *)p;
    p += align4(tag_bytes);
    reach_entry *next_list = (reach_entry *)p;
    p += align4(list_bytes);
    reach_entry *current_list = (reach_entry *)p;
    p += align4(list_bytes);
    reach_mark *marks = (reach_mark *)p;
    p += align4(mark_bytes);
    for (int i = 0; i < states; i++) {
        current_list[i].tag_values = (regoff_t *)p;
        p += tag_bytes;
        next_list[i].tag_values = (regoff_t *)p;
        p += tag_bytes;
    }
    for (int i = 0; i < states; i++) marks[i].reached_at = -1;

    match_context m(eflags, a->cflags);
    const regex_transition *final_state = a->final_state;
    const int *preferences = a->tag_preferences;
    int match_end = -1;
    int result = 0;
    reader r;
    r.start(subject, m.mb);
    if (!r.advance()) result = REG_NOMATCH;

    reach_entry *next_end = next_list;
    while (result == 0) {
        if (match_end < 0 && next_end == next_list && a->skip_ok) {
            // Nothing runs: step over the bytes that no path can start with.
            if (!r.skip_outside(a->first_bytes)) {
                result = REG_NOMATCH;
                break;
            }
        }
        if (match_end < 0) {
            // A new attempt at this offset, after the running paths.
            for (const regex_transition *t = a->initial_transitions; t->next_state != nullptr; t++) {
                reach_mark *mark = &marks[t->next_state_id];
                if (mark->reached_at >= r.offset) continue;
                if (t->assertion_bits != 0 && assertions_fail(t->assertion_bits, r, m)) continue;
                // A state that cannot read the next character would end
                // at the next step: it is not entered (the final state,
                // which reads nothing, always is).
                if (t->next_state != final_state && !may_read(t->next_state, r.next)) continue;
                next_end->state = t->next_state;
                for (int i = 0; i < tag_count; i++) next_end->tag_values[i] = -1;
                set_tags(next_end->tag_values, t->tag_list, tag_count, r.offset);
                if (t->next_state == final_state) {
                    match_end = r.offset;
                    for (int i = 0; i < tag_count; i++) match_tags[i] = next_end->tag_values[i];
                }
                mark->reached_at = r.offset;
                mark->owner = &next_end->tag_values;
                next_end++;
            }
            next_end->state = nullptr;
        } else if (tag_count == 0 || next_end == next_list) {
            break;
        }

        if (r.next == 0) break;
        if (!r.advance()) {
            result = REG_NOMATCH;
            break;
        }
        int c = r.prev;
        int offset = r.offset;

        reach_entry *swap = current_list;
        current_list = next_list;
        next_list = swap;
        next_end = next_list;

        for (reach_entry *e = current_list; e->state != nullptr; e++) {
            for (const regex_transition *t = e->state; t->next_state != nullptr; t++) {
                if (c < t->char_low || c > t->char_high) continue;
                if (transition_refused(t, r, m)) continue;
                for (int i = 0; i < tag_count; i++) scratch[i] = e->tag_values[i];
                set_tags(scratch, t->tag_list, tag_count, offset);
                reach_mark *mark = &marks[t->next_state_id];
                if (mark->reached_at < offset) {
                    next_end->state = t->next_state;
                    regoff_t *held = next_end->tag_values;
                    next_end->tag_values = scratch;
                    scratch = held;
                    mark->reached_at = offset;
                    mark->owner = &next_end->tag_values;
                    if (t->next_state == final_state &&
                        (match_end == -1 ||
                         (tag_count > 0 && next_end->tag_values[0] <= match_tags[0]))) {
                        match_end = offset;
                        for (int i = 0; i < tag_count; i++) match_tags[i] = next_end->tag_values[i];
                    }
                    next_end++;
                } else if (__regex_tags_better(tag_count, preferences, scratch, *mark->owner)) {
                    regoff_t *held = *mark->owner;
                    *mark->owner = scratch;
                    // A path that started after the match found so far
                    // never replaces it, however it compares with the
                    // path it displaces here: the leftmost match wins.
                    if (t->next_state == final_state && scratch[0] <= match_tags[0]) {
                        match_end = offset;
                        for (int i = 0; i < tag_count; i++) match_tags[i] = scratch[i];
                    }
                    scratch = held;
                }
            }
        }
        next_end->state = nullptr;
    }

    free(block);
    if (result != 0) return result;
    *match_end_out = match_end;
    return match_end >= 0 ? 0 : REG_NOMATCH;
}
