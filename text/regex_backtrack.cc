// The backtracking matcher, for patterns with back references: it follows
// one path through the automaton at a time, taking the first transition
// that fits and keeping every other fitting one on a stack to come back to.
// A back-reference state compares the text its group matched on the current
// path with the subject instead of reading one character.
//
// What a path can still do depends only on its state, its place in the
// subject and its tag values. So the matcher remembers every such place it
// has entered during an attempt (at the states where paths can meet) and
// does not explore one twice: the search of an attempt takes time
// polynomial in the subject's length, and a back reference that matches
// the empty text cannot repeat without end, since each round returns to a
// place already explored.
#include "text/regex_internal.h"

using namespace kelto::regex;

namespace {

struct backtrack_item {
    reader place;
    const regex_transition *state;
    int state_id;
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
        item->place = r;
        item->state = t->next_state;
        item->state_id = t->next_state_id;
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

// The places entered during one attempt: an open-addressing table of
// records (attempt, state, offset, tag values). Records of earlier
// attempts count as free slots, so a new attempt starts with an empty
// table without clearing it.
struct explored_places {
    regoff_t *slots = nullptr;
    size_t capacity = 0; // slots, a power of 2
    size_t used = 0;     // records of this attempt
    int width = 0;       // words per record
    int attempt = 0;

    static constexpr size_t initial_capacity = 64;

    bool init(int tag_count)
    {
        width = 3 + tag_count;
        capacity = initial_capacity;
        slots = (regoff_t *)calloc(capacity, (size_t)width * sizeof(regoff_t));
        return slots != nullptr;
    }
    void new_attempt()
    {
        attempt++;
        used = 0;
    }
    static size_t hash(int state, int offset, const regoff_t *tags, int n)
    {
        unsigned h = 2166136261u ^ (unsigned)state;
        h = (h ^ (unsigned)offset) * 16777619u;
        for (int i = 0; i < n; i++) h = (h ^ (unsigned)tags[i]) * 16777619u;
        return h ^ (h >> 15);
    }
    regoff_t *slot(size_t i) const { return slots + i * (size_t)width; }
    bool same(const regoff_t *s, int state, int offset, const regoff_t *tags) const
    {
        if (s[1] != state || s[2] != offset) return false;
        for (int i = 0; i < width - 3; i++)
            if (s[3 + i] != tags[i]) return false;
        return true;
    }
    // Doubles the table, keeping this attempt's records; false when no
    // memory is left.
    bool grow()
    {
        size_t bigger = capacity * 2;
        if (bigger > ((size_t)-1 / 2) / ((size_t)width * sizeof(regoff_t))) return false;
        regoff_t *old = slots;
        size_t old_capacity = capacity;
        slots = (regoff_t *)calloc(bigger, (size_t)width * sizeof(regoff_t));
        if (slots == nullptr) {
            slots = old;
            return false;
        }
        capacity = bigger;
        for (size_t i = 0; i < old_capacity; i++) {
            const regoff_t *s = old + i * (size_t)width;
            if (s[0] != attempt) continue;
            size_t j = hash(s[1], s[2], s + 3, width - 3) & (capacity - 1);
            while (slot(j)[0] == attempt) j = (j + 1) & (capacity - 1);
            for (int k = 0; k < width; k++) slot(j)[k] = s[k];
        }
        free(old);
        return true;
    }
    // 1 when the place was entered before in this attempt, else 0 after
    // recording it; -1 when it cannot be recorded.
    int seen(int state, int offset, const regoff_t *tags)
    {
        if (2 * (used + 1) > capacity && !grow()) return -1;
        size_t j = hash(state, offset, tags, width - 3) & (capacity - 1);
        for (;;) {
            regoff_t *s = slot(j);
            if (s[0] != attempt) {
                s[0] = attempt;
                s[1] = state;
                s[2] = offset;
                for (int i = 0; i < width - 3; i++) s[3 + i] = tags[i];
                used++;
                return 0;
            }
            if (same(s, state, offset, tags)) return 1;
            j = (j + 1) & (capacity - 1);
        }
    }
};

// Moves the reader to the place just after `length` bytes of text that
// starts at its next character, the last of them being `last`: the
// conversion state there is `after` under shift states.
bool move_past(reader &r, int length, int last, const mbstate_t &after)
{
    const char *here = r.read - r.length;
    r.prev = last;
    r.offset += length;
    int n;
    if (r.mb == mode_shift) {
        r.shift_next = after;
        r.shift = after;
        n = decode(here + length, &r.next, r.mb, &r.shift);
    } else {
        n = decode(here + length, &r.next, r.mb);
    }
    r.length = n <= 0 ? 1 : n;
    r.read = here + length + r.length;
    return n >= 0;
}

// The conversion state at byte `offset` of the subject (a character
// boundary) under shift states: the subject is read again from its start.
void state_at(const char *subject, int offset, mbstate_t *state)
{
    memset(state, 0, sizeof *state);
    const char *p = subject, *end = subject + offset;
    while (p < end) {
        int c;
        int n = decode_multibyte(p, &c, state);
        if (n <= 0) break;
        p += n;
    }
}

// Compares the `length` bytes of a group's text at `group` with the subject
// at `here`: the byte length of the subject's text that matches it, -1 when
// it does not; `last` becomes the last character of that text. With
// REG_ICASE two characters match when their lower or their upper cases are
// equal. Under shift states `group_state` and `here_state` are the
// conversion states at the two places; `here_state` is left after the
// subject's text.
int compare_text(const char *group, int length, const char *here, const match_context &m,
                 int *last, mbstate_t *group_state, mbstate_t *here_state)
{
    if (!m.icase && m.mb != mode_shift) {
        if (strncmp(group, here, (size_t)length) != 0) return -1;
        // A byte below 0x80 after another such byte (or alone) is a whole
        // character in every charset without shift states: it follows no
        // lead byte.
        const unsigned char b = (unsigned char)here[length - 1];
        if (!m.mb || (b < 0x80 && (length == 1 || (unsigned char)here[length - 2] < 0x80))) {
            *last = b;
            return length;
        }
    }
    const char *g = group, *end = group + length, *h = here;
    while (g < end) {
        int a, b;
        int ga = decode(g, &a, m.mb, group_state), hb = decode(h, &b, m.mb, here_state);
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
    explored_places explored;
    backtrack_item *bottom = nullptr;
    bool ok = bt.arena != nullptr;
    if (ok) {
        bottom = (backtrack_item *)__regex_arena_alloc(bt.arena, 1, sizeof(backtrack_item));
        ok = bottom != nullptr;
    }
    if (ok && tag_count > 0) ok = (path = (regoff_t *)malloc((size_t)tag_count * sizeof(regoff_t)));
    if (ok) ok = explored.init(tag_count);
    if (!ok) {
        free(path);
        free(explored.slots);
        if (bt.arena != nullptr) __regex_arena_destroy(bt.arena);
        return REG_ESPACE;
    }
    bt.top = bottom;
    const unsigned char *join = a->join_states;

    match_context m(eflags, a->cflags);
    int match_end = -1;
    int result = 0;
    // The states entered, for the program's record of the work done.
    uint32 steps = 0;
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
        explored.new_attempt();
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
        int state_id = -1;
        const int *first_tags = nullptr;
        for (const regex_transition *t = a->initial_transitions; t->next_state != nullptr; t++) {
            if (t->assertion_bits != 0 && assertions_fail(t->assertion_bits, r, m)) continue;
            if (state == nullptr) {
                state = t->next_state;
                state_id = t->next_state_id;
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
                steps++;
                int again = join[state_id] ? explored.seen(state_id, r.offset, path) : 0;
                if (again < 0) {
                    result = REG_ESPACE;
                    break;
                }
                if (again) {
                    backtracking = true;
                } else if (state == a->final_state) {
                    if (r.offset > match_end ||
                        (r.offset == match_end && match_tags != nullptr &&
                         __regex_tags_better(tag_count, a->tag_preferences, path, match_tags))) {
                        match_end = r.offset;
                        if (match_tags != nullptr)
                            for (int i = 0; i < tag_count; i++) match_tags[i] = path[i];
                    }
                    backtracking = true;
                } else if (is_backref_state(state)) {
                    regoff_t so, eo;
                    __regex_backref_span(a, path, state->class_or_backref, r.offset, &so, &eo);
                    int length = eo - so;
                    int last = 0;
                    mbstate_t group_state{}, after{};
                    if (m.mb == mode_shift && length > 0) {
                        state_at(subject, so, &group_state);
                        after = r.shift_next;
                    }
                    // A group whose recorded end lies before its start (a
                    // group referring to itself from inside a repetition)
                    // cannot be compared: the reference fails.
                    if (length > 0)
                        length = compare_text(subject + so, length, r.read - r.length, m, &last,
                                              &group_state, &after);
                    if (length < 0) {
                        backtracking = true;
                    } else if (length > 0 && !move_past(r, length, last, after)) {
                        result = REG_NOMATCH;
                        break;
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
                int next_id = -1;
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
                        next_id = t->next_state_id;
                        next_tags = t->tag_list;
                    } else if (!bt.push(r, t, path)) {
                        result = REG_ESPACE;
                        break;
                    }
                }
                if (result != 0) break;
                if (next_state != nullptr) {
                    state = next_state;
                    state_id = next_id;
                    apply_tags(path, next_tags, r.offset);
                    continue;
                }
                backtracking = true;
            }

            // Backtrack to the latest alternative, if any.
            if (bt.top != bottom) {
                backtrack_item *item = bt.top;
                r = item->place;
                state = item->state;
                state_id = item->state_id;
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

    runtime_context *ctx = get_runtime_context();
    if (ctx != nullptr) ctx->regex_steps = steps;
    free(path);
    free(explored.slots);
    __regex_arena_destroy(bt.arena);
    if (result != 0) return result;
    *match_end_out = match_end;
    return match_end >= 0 ? 0 : REG_NOMATCH;
}
