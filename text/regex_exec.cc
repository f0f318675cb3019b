// regexec and what both matchers share: the conditions of transitions, the
// comparison of competing tag vectors and the report of the groups.
#include "text/regex_internal.h"

namespace kelto::regex {

namespace {

constexpr const char *class_names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                       "lower", "print", "punct", "space", "upper", "xdigit"};

} // namespace

int decode_multibyte(const char *s, int *c, mbstate_t *state)
{
    mbstate_t initial;
    if (state == nullptr) {
        memset(&initial, 0, sizeof initial);
        state = &initial;
    }
    wchar_t wc = 0;
    size_t n = mbrtowc(&wc, s, MB_LEN_MAX, state);
    if (n == (size_t)-1 || n == (size_t)-2) return -1;
    *c = (int)wc;
    return (int)n;
}

int class_of_name(const char *name, size_t length)
{
    for (int i = 0; i < 12; i++) {
        const char *n = class_names[i];
        if (strlen(n) == length && memcmp(n, name, length) == 0) return i + 1;
    }
    __set_errno(22); // EINVAL: no such class
    return 0;
}

bool assertions_fail(int bits, const reader &r, const match_context &m)
{
    if ((bits & assert_line_start) && (r.offset > 0 || (m.eflags & REG_NOTBOL)) &&
        (r.prev != '\n' || !m.newline))
        return true;
    if ((bits & assert_line_end) && (r.next != 0 || (m.eflags & REG_NOTEOL)) &&
        (r.next != '\n' || !m.newline))
        return true;
    if (bits & (assert_word_start | assert_word_end | assert_word_boundary |
                assert_not_word_boundary)) {
        bool pw = is_word(r.prev, m.mb), nw = is_word(r.next, m.mb);
        if ((bits & assert_word_start) && (pw || !nw)) return true;
        if ((bits & assert_word_end) && (!pw || nw)) return true;
        if ((bits & assert_word_boundary) && r.offset != 0 && r.next != 0 && pw == nw) return true;
        if ((bits & assert_not_word_boundary) && (r.offset == 0 || r.next == 0 || pw != nw))
            return true;
    }
    return false;
}

bool classes_fail(const regex_transition *t, int c, const match_context &m)
{
    if (t->assertion_bits & assert_in_class) {
        int cls = t->class_or_backref;
        if (m.icase ? !in_class(to_lower(c, m.mb), cls, m.mb) &&
                          !in_class(to_upper(c, m.mb), cls, m.mb)
                    : !in_class(c, cls, m.mb))
            return true;
    }
    if ((t->assertion_bits & assert_not_in_classes) &&
        __regex_in_any_class(t->negated_classes, c, m.icase | (m.mb ? 2 : 0)))
        return true;
    return false;
}

} // namespace kelto::regex

using namespace kelto::regex;

// Bit 1 of `flags` is the case-insensitive test, bit 2 the multibyte
// pattern's wide classes.
int __regex_in_any_class(const int *classes, int c, int flags)
{
    const bool icase = flags & 1, mb = flags & 2;
    for (; *classes != 0; classes++) {
        if (icase ? in_class(to_upper(c, mb), *classes, mb) || in_class(to_lower(c, mb), *classes, mb)
                  : in_class(c, *classes, mb))
            return 1;
    }
    return 0;
}

int __regex_tags_better(int tag_count, const int *preferences, const regoff_t *t1,
                        const regoff_t *t2)
{
    for (int i = 0; i < tag_count; i++) {
        if (t1[i] == t2[i]) continue;
        if (preferences[i] == tag_prefer_smaller) return t1[i] < t2[i];
        return t1[i] > t2[i];
    }
    return 0;
}

namespace {

// The value of a group's tag on a path whose match ends (or that is) at `end`.
inline regoff_t tag_value(const regex_automaton *a, const regoff_t *tags, int tag, int end)
{
    return tag < 0 ? -1 : tag == a->match_end_tag ? end : tags[tag];
}

} // namespace

void __regex_backref_span(const regex_automaton *a, const regoff_t *tags, int group, int offset,
                          regoff_t *so_out, regoff_t *eo_out)
{
    const regex_group_info *g = &a->groups[group];
    regoff_t so = tag_value(a, tags, g->open_tag, offset);
    regoff_t eo = tag_value(a, tags, g->close_tag, offset);
    if (so == -1 || eo == -1) so = eo = -1;
    // As in the report of the groups, a group outside a group that encloses
    // it belongs to another pass through that group. But an enclosing
    // group may still be open here: its end tag is then unset, or left
    // from an earlier pass (not after its start), and it reaches to here.
    if (so != -1 && g->enclosing_groups != nullptr)
        for (const int *e = g->enclosing_groups; *e >= 0; e++) {
            const regex_group_info *outer = &a->groups[*e];
            regoff_t os = tag_value(a, tags, outer->open_tag, offset);
            regoff_t oe = tag_value(a, tags, outer->close_tag, offset);
            if (oe == -1 || oe <= os) oe = offset;
            if (so < os || eo > oe) {
                so = eo = -1;
                break;
            }
        }
    *so_out = so;
    *eo_out = eo;
}

void __regex_report_groups(size_t nmatch, regmatch_t *pmatch, int cflags,
                           const regex_automaton *a, const regoff_t *tags, int match_end)
{
    size_t filled = 0;
    if (match_end >= 0 && !(cflags & REG_NOSUB)) {
        size_t n = a->group_count < nmatch ? a->group_count : nmatch;
        for (size_t i = 0; i < n; i++) {
            const regex_group_info *g = &a->groups[i];
            regoff_t so = tag_value(a, tags, g->open_tag, match_end);
            regoff_t eo = tag_value(a, tags, g->close_tag, match_end);
            if (so == -1 || eo == -1) so = eo = -1;
            pmatch[i].rm_so = so;
            pmatch[i].rm_eo = eo;
        }
        // A group reported outside a group that encloses it belongs to
        // another pass through that group: it took no part in this one.
        for (size_t i = 0; i < n; i++) {
            const int *enclosing = a->groups[i].enclosing_groups;
            if (enclosing == nullptr) continue;
            for (; *enclosing >= 0; enclosing++) {
                const regmatch_t *outer = &pmatch[*enclosing];
                if (pmatch[i].rm_so < outer->rm_so || pmatch[i].rm_eo > outer->rm_eo)
                    pmatch[i].rm_so = pmatch[i].rm_eo = -1;
            }
        }
        filled = n;
    }
    for (size_t i = filled; i < nmatch; i++) pmatch[i].rm_so = pmatch[i].rm_eo = -1;
}

int __regex_find_join_states(regex_automaton *a)
{
    size_t n = a->state_count > 0 ? (size_t)a->state_count : 1;
    unsigned char *join = (unsigned char *)calloc(n, 1);
    if (join == nullptr) return REG_ESPACE;
    // 1 after the first transition into a state, 2 from the second on.
    auto count = [join](const regex_transition *t) {
        if (t->next_state != nullptr && join[t->next_state_id] < 2) join[t->next_state_id]++;
    };
    for (const regex_transition *t = a->initial_transitions; t->next_state != nullptr; t++) count(t);
    for (size_t i = 0; i < a->transition_count; i++) count(&a->transitions[i]);
    for (size_t i = 0; i < n; i++) join[i] = join[i] >= 2;
    a->join_states = join;
    return 0;
}

void __regex_find_first_bytes(regex_automaton *a)
{
    match_context m(0, a->cflags);
    a->skip_ok = 1;
    for (int i = 0; i < 8; i++) a->first_bytes[i] = 0;
    // Under shift states a byte says nothing about the character it begins.
    if (m.mb == mode_shift) {
        a->skip_ok = 0;
        return;
    }
    for (const regex_transition *e = a->initial_transitions; e->next_state != nullptr; e++) {
        if (e->next_state == a->final_state) {
            a->skip_ok = 0;
            return;
        }
        for (const regex_transition *t = e->next_state; t->next_state != nullptr; t++) {
            // The conditions on the place are left out: the set may hold
            // bytes that cannot start a match, never the other way round.
            // A multibyte pattern tests the codes below 0x80 one by one
            // and lets every byte from 0x80 on start a wider character.
            const int limit = m.mb ? 0x80 : case_limit;
            for (int c = t->char_low < 0 ? 0 : t->char_low; c <= t->char_high && c < limit; c++)
                if (!classes_fail(t, c, m)) a->first_bytes[c / 32] |= 1u << (c % 32);
            if (m.mb && t->char_high >= 0x80)
                for (int i = 4; i < 8; i++) a->first_bytes[i] = ~0u;
        }
    }
}

extern "C" int regexec(const regex_t *__restrict preg, const char *__restrict string,
                       size_t nmatch, regmatch_t *__restrict pmatch, int eflags)
{
    const regex_automaton *a = (const regex_automaton *)preg->re_automaton;
    if (a->cflags & REG_NOSUB) nmatch = 0;
    regoff_t *tags = nullptr;
    if (a->tag_count > 0 && nmatch > 0) {
        tags = (regoff_t *)malloc((size_t)a->tag_count * sizeof(regoff_t));
        if (tags == nullptr) return REG_ESPACE;
    }
    int match_end = -1;
    int result = a->has_backrefs ? __regex_match_backtrack(a, string, tags, eflags, &match_end)
                                 : __regex_match_parallel(a, string, tags, eflags, &match_end);
    if (result == 0) __regex_report_groups(nmatch, pmatch, a->cflags, a, tags, match_end);
    free(tags);
    return result;
}
