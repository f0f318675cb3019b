// regexec and what both matchers share: the conditions of transitions, the
// comparison of competing tag vectors and the report of the groups.
#include "text/regex_internal.h"

namespace kelto::regex {

namespace {

constexpr const char *class_names[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                       "lower", "print", "punct", "space", "upper", "xdigit"};

} // namespace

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
        bool pw = is_word(r.prev), nw = is_word(r.next);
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
        if (m.icase ? !in_class(to_lower(c), cls) && !in_class(to_upper(c), cls)
                    : !in_class(c, cls))
            return true;
    }
    if ((t->assertion_bits & assert_not_in_classes) &&
        __regex_in_any_class(t->negated_classes, c, m.icase))
        return true;
    return false;
}

} // namespace kelto::regex

using namespace kelto::regex;

int __regex_in_any_class(const int *classes, int c, int icase)
{
    for (; *classes != 0; classes++) {
        if (icase ? in_class(to_upper(c), *classes) || in_class(to_lower(c), *classes)
                  : in_class(c, *classes))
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

void __regex_report_groups(size_t nmatch, regmatch_t *pmatch, int cflags,
                           const regex_automaton *a, const regoff_t *tags, int match_end)
{
    size_t filled = 0;
    if (match_end >= 0 && !(cflags & REG_NOSUB)) {
        size_t n = a->group_count < nmatch ? a->group_count : nmatch;
        for (size_t i = 0; i < n; i++) {
            const regex_group_info *g = &a->groups[i];
            regoff_t so = g->open_tag < 0 ? -1
                          : g->open_tag == a->match_end_tag ? match_end
                                                            : tags[g->open_tag];
            regoff_t eo = g->close_tag < 0 ? -1
                          : g->close_tag == a->match_end_tag ? match_end
                                                             : tags[g->close_tag];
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

void __regex_find_first_bytes(regex_automaton *a)
{
    match_context m{0, (a->cflags & REG_NEWLINE) != 0, (a->cflags & REG_ICASE) != 0};
    a->skip_ok = 1;
    for (int i = 0; i < 8; i++) a->first_bytes[i] = 0;
    for (const regex_transition *e = a->initial_transitions; e->next_state != nullptr; e++) {
        if (e->next_state == a->final_state) {
            a->skip_ok = 0;
            return;
        }
        for (const regex_transition *t = e->next_state; t->next_state != nullptr; t++) {
            // The conditions on the place are left out: the set may hold
            // bytes that cannot start a match, never the other way round.
            for (int c = t->char_low < 0 ? 0 : t->char_low; c <= t->char_high && c < case_limit; c++)
                if (!classes_fail(t, c, m)) a->first_bytes[c / 32] |= 1u << (c % 32);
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
