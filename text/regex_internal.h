// Internal declarations of the regular-expression engine: the arena and
// work stack of compilation, the syntax tree, the tagged position automaton
// that regcomp builds, and the two matchers that regexec chooses between.
//
// regcomp runs a fixed pipeline: parse the pattern into a tree
// (regex_parse.cc), place submatch tags and expand bounded repetitions
// (regex_tags.cc), compute position sets and build the transition table
// (regex_automaton.cc). regexec (regex_exec.cc) runs the parallel matcher
// (regex_parallel.cc) unless the pattern has back references, which need
// the backtracking matcher (regex_backtrack.cc).
#pragma once

#include <stddef.h>
#include <ctype.h>
#include <limits.h>
#include <regex.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

#include "ground/context.h"

typedef __UINTPTR_TYPE__ regex_word;

// ---------------------------------------------------------------------------
// Characters and classes. Patterns and subjects are read one character at a
// time through decode; the class and case look-ups are all here. A pattern
// compiled while the locale's characters take more than one byte (MB_CUR_MAX
// above 1) carries cflag_multibyte: then the locale's multibyte conversion
// reads the characters and its wide-character tables classify them. Without
// it every byte is one character, its code the byte value, and the C ctype
// table applies, as fast as a byte look-up can be. In both the bytes below
// 0x80 are read and classified directly: in every multibyte charset the
// converters know, such a byte at a character boundary is that character.

namespace kelto::regex {

// Highest character code and the end marker of negated brackets.
constexpr int char_max = 0x10FFFF;
constexpr int char_end_marker = 0x110000;
// No character at or above this code has a case in the locale: bytes for a
// single-byte locale, the highest cased code point of the wide tables + 1.
constexpr int case_limit = 256;
constexpr int wide_case_limit = 0x10450;

// Internal compile flags, never taken from the caller: the pattern was
// compiled under a multibyte locale, that locale's charset is UTF-8, or it
// is a charset with shift states (JIS), whose escape sequences switch
// between one- and two-byte characters.
constexpr int cflag_multibyte = 0x40000000;
constexpr int cflag_utf8 = 0x20000000;
constexpr int cflag_shift = 0x10000000;

// The reading mode of a compiled pattern: 0 single bytes, 1 the locale's
// multibyte conversion, 2 that conversion under UTF-8, 3 under a charset
// with shift states: there a byte below 0x80 may be half of a two-byte
// character or part of an escape sequence, so every character goes
// through the conversion, with the state carried from the one before.
constexpr int mode_utf8 = 2;
constexpr int mode_shift = 3;
inline int char_mode(int cflags)
{
    return !(cflags & cflag_multibyte) ? 0
           : (cflags & cflag_utf8)     ? mode_utf8
           : (cflags & cflag_shift)    ? mode_shift
                                       : 1;
}

// One multibyte character of the current locale at `s` (see decode),
// continuing the conversion state `state` (NULL: the initial state).
int decode_multibyte(const char *s, int *c, mbstate_t *state = nullptr);

// Decodes one character at `s` into `c`. Returns its byte length, 0 for the
// terminating NUL (c is 0), or -1 for an invalid sequence. Under UTF-8 the
// common two- and three-byte forms are taken here, with the converter's
// own checks (no overlong form, no surrogate); every other sequence goes
// to the conversion. Under a charset with shift states `state` is the
// conversion state at `s`, updated past the character.
inline int decode(const char *s, int *c, int mb, mbstate_t *state = nullptr)
{
    const unsigned char *u = (const unsigned char *)s;
    const unsigned char b = u[0];
    if (!mb || (b < 0x80 && mb != mode_shift)) {
        *c = b;
        return b != 0;
    }
    if (mb == mode_utf8 && (u[1] & 0xC0) == 0x80) {
        if (b >= 0xC2 && b < 0xE0) {
            *c = (b & 0x1F) << 6 | (u[1] & 0x3F);
            return 2;
        }
        if (b >= 0xE0 && b < 0xF0 && (u[2] & 0xC0) == 0x80) {
            const int v = (b & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                *c = v;
                return 3;
            }
        }
    }
    return decode_multibyte(s, c, state);
}

// Class descriptors: the values of wctype ("alnum" 1 ... "xdigit" 12), 0 none.
int class_of_name(const char *name, size_t length);

inline int in_class(int c, int cls, int mb)
{
    if (mb && c >= 0x80) return iswctype((wint_t)c, cls) != 0;
    if (c < 0 || c >= case_limit) return 0;
    switch (cls) {
    case 1: return isalnum(c);
    case 2: return isalpha(c);
    case 3: return isblank(c);
    case 4: return iscntrl(c);
    case 5: return isdigit(c);
    case 6: return isgraph(c);
    case 7: return islower(c);
    case 8: return isprint(c);
    case 9: return ispunct(c);
    case 10: return isspace(c);
    case 11: return isupper(c);
    case 12: return isxdigit(c);
    default: return 0;
    }
}

inline bool is_upper(int c, int mb)
{
    if (mb && c >= 0x80) return iswupper((wint_t)c) != 0;
    return c >= 0 && c < case_limit && isupper(c);
}
inline bool is_lower(int c, int mb)
{
    if (mb && c >= 0x80) return iswlower((wint_t)c) != 0;
    return c >= 0 && c < case_limit && islower(c);
}
inline int to_upper(int c, int mb)
{
    if (mb && c >= 0x80) return (int)towupper((wint_t)c);
    return c >= 0 && c < case_limit ? toupper(c) : c;
}
inline int to_lower(int c, int mb)
{
    if (mb && c >= 0x80) return (int)towlower((wint_t)c);
    return c >= 0 && c < case_limit ? tolower(c) : c;
}
// A word character: '_' or alphanumeric.
inline bool is_word(int c, int mb) { return c == '_' || in_class(c, 1, mb); }

} // namespace kelto::regex

// ---------------------------------------------------------------------------
// Arena and work stack.

struct regex_arena_node {
    void *data;
    regex_arena_node *next;
};

struct regex_arena {
    regex_arena_node *blocks;
    regex_arena_node *current;
    char *next_free;
    size_t bytes_left;
    int failed;
};

struct regex_work_stack {
    int capacity;
    int max_capacity;
    int growth;
    int depth;
    regex_word *items;
};

regex_arena *__regex_arena_create();
void *__regex_arena_alloc(regex_arena *arena, int zero, size_t size);
void __regex_arena_destroy(regex_arena *arena);
int __regex_work_push(regex_work_stack *stack, regex_word word);

inline int regex_push_ptr(regex_work_stack *s, const void *p)
{
    return __regex_work_push(s, (regex_word)p);
}
inline int regex_push_int(regex_work_stack *s, int v)
{
    return __regex_work_push(s, (regex_word)v);
}
inline regex_word regex_pop(regex_work_stack *s) { return s->items[--s->depth]; }
inline int regex_pop_int(regex_work_stack *s) { return (int)regex_pop(s); }
template <class T> inline T *regex_pop_ptr(regex_work_stack *s)
{
    return (T *)regex_pop(s);
}

// ---------------------------------------------------------------------------
// Syntax tree.

enum { node_literal = 0, node_sequence = 1, node_repeat = 2, node_alternation = 3 };

enum {
    literal_empty = -1,
    literal_assertion = -2,
    literal_tag = -3,
    literal_backref = -4,
};

enum {
    assert_line_start = 1,
    assert_line_end = 2,
    assert_in_class = 4,
    assert_not_in_classes = 8,
    assert_word_start = 16,
    assert_word_end = 32,
    assert_word_boundary = 64,
    assert_not_word_boundary = 128,
    assert_backref = 256,
};

struct regex_position;

struct regex_node {
    int kind;
    void *payload;
    int matches_empty;
    int group_index;
    int groups_below;
    int tags_below;
    regex_position *first_positions;
    regex_position *last_positions;
    // With matches_empty: the assertions of the node's least constrained
    // way through the empty string (see regex_automaton.cc).
    int empty_assertions;
};

struct regex_literal {
    int char_low;
    int char_high;
    int position;
    int char_class;
    int *negated_classes;
};

struct regex_pair {
    regex_node *left;
    regex_node *right;
};

struct regex_repeat {
    regex_node *operand;
    int min;
    int max;
};

struct regex_parse_state {
    regex_arena *arena;
    regex_work_stack *stack;
    regex_node *result;
    const char *rest;
    const char *branch_start;
    int group_count;
    int next_position;
    int max_backref;
    int cflags;
};

regex_node *__regex_new_node(regex_arena *arena, int kind, void *payload);
regex_node *__regex_new_literal(regex_arena *arena, int low, int high, int position);
regex_node *__regex_new_sequence(regex_arena *arena, regex_node *left, regex_node *right);
regex_node *__regex_new_alternation(regex_arena *arena, regex_node *left, regex_node *right);
regex_node *__regex_new_repeat(regex_arena *arena, regex_node *operand, int min, int max);

int __regex_read_pattern(regex_parse_state *state);
int __regex_read_atom(regex_parse_state *state, const char *text);
int __regex_read_bracket(regex_parse_state *state, const char *text);
void __regex_mark_group(regex_parse_state *state, regex_node *node, int group);
int __regex_literal_compare(const void *a, const void *b);

inline regex_literal *regex_literal_of(const regex_node *n) { return (regex_literal *)n->payload; }
inline regex_pair *regex_pair_of(const regex_node *n) { return (regex_pair *)n->payload; }
inline regex_repeat *regex_repeat_of(const regex_node *n) { return (regex_repeat *)n->payload; }
// A leaf that reads subject text: a character range or a back reference.
inline bool regex_consumes(const regex_literal *l)
{
    return l->char_low >= 0 || l->char_low == literal_backref;
}

// ---------------------------------------------------------------------------
// Position sets and the compiled automaton.

struct regex_position {
    int position;
    int char_low;
    int char_high;
    int *tag_list;
    int assertion_bits;
    int char_class;
    int *negated_classes;
    int backref_group;
};

struct regex_transition {
    int char_low;
    int char_high;
    regex_transition *next_state;
    int next_state_id;
    int *tag_list;
    int assertion_bits;
    int class_or_backref;
    int *negated_classes;
};

struct regex_group_info {
    int open_tag;
    int close_tag;
    int *enclosing_groups;
};

enum { tag_prefer_smaller = 0, tag_prefer_larger = 1 };

struct regex_automaton {
    regex_transition *transitions;
    size_t transition_count;
    regex_transition *initial_transitions;
    regex_transition *final_state;
    regex_group_info *groups;
    size_t group_count;
    int *tag_preferences;
    int tag_count;
    int match_end_tag;
    int state_count;
    int cflags;
    int has_backrefs;
    // The bytes that a path entered at some offset can read first: bit c
    // of first_bytes for byte c, for a multibyte pattern the first byte of
    // the character (every byte from 0x80 on when a code from 0x80 on may
    // be read). While no
    // path runs and no match is found, the parallel matcher steps over the
    // other bytes without entering the automaton. skip_ok is 0 when that is
    // not possible (an entry reaches the final state, matching the empty
    // string anywhere).
    unsigned int first_bytes[8];
    int skip_ok;
    // For the backtracking matcher, one byte per state: 1 where more than
    // one transition (entry transitions included) leads into the state.
    // Only there can two paths meet, so only there does the matcher
    // remember the places it has explored; NULL without back references.
    unsigned char *join_states;
};

int __regex_insert_tags(regex_arena *arena, regex_work_stack *stack, regex_node *tree,
                        regex_automaton *automaton);
int __regex_tag_before(regex_arena *arena, regex_node *node, int tag);
int __regex_tag_after(regex_arena *arena, regex_node *node, int tag);
int __regex_expand_repeats(regex_arena *arena, regex_work_stack *stack, regex_node *tree,
                           int *position, int *preferences);
int __regex_copy_tree(regex_arena *arena, regex_work_stack *stack, regex_node *subtree, int flags,
                      int *position_offset, int *preferences, regex_node **result,
                      int *highest_position);

// With `empty_last_pass` (patterns with back references) an unbounded
// repetition may also be left after an empty last pass.
int __regex_compute_positions(regex_arena *arena, regex_work_stack *stack, regex_node *tree,
                              int empty_last_pass);
int __regex_empty_path(regex_work_stack *stack, regex_node *node, int *tags, int *assertions,
                       int *count);
regex_position *__regex_position_union(regex_arena *arena, const regex_position *first,
                                       const regex_position *second, const int *tags,
                                       int assertions);
int __regex_link_positions(const regex_position *from, const regex_position *to,
                           regex_transition *table, int *counts, const int *offsets);
int __regex_tree_to_transitions(regex_work_stack *stack, regex_node *tree,
                                regex_transition *table, int *counts, const int *offsets);
// Builds the table, the entry transitions and the final state of `automaton`
// from a tree whose position sets are computed, for `positions` positions.
int __regex_build_table(regex_work_stack *stack, regex_node *tree, int positions,
                        regex_automaton *automaton);
void __regex_free_automaton(regex_automaton *automaton);
// Fills first_bytes and skip_ok of a built automaton.
void __regex_find_first_bytes(regex_automaton *automaton);
// Fills join_states of a built automaton; 0 or REG_ESPACE.
int __regex_find_join_states(regex_automaton *automaton);

// ---------------------------------------------------------------------------
// Matching.

namespace kelto::regex {

// The reading state of a matcher (see regex_exec.cc for the rules).
struct reader {
    int prev;          // the character just consumed, 0 before the first
    int next;          // the character that follows, 0 at the end
    int offset;        // byte offset of `next` from the subject's start
    int length;        // byte length of `next`
    const char *read;  // just after `next`
    int mb;            // the reading mode (char_mode)
    // Under a charset with shift states: the conversion state at `read`,
    // and at the start of `next`.
    mbstate_t shift;
    mbstate_t shift_next;

    void start(const char *subject, int multibyte)
    {
        prev = 0;
        next = 0;
        offset = -1;
        length = 1;
        read = subject;
        mb = multibyte;
        if (mb == mode_shift) {
            memset(&shift, 0, sizeof shift);
            shift_next = shift;
        }
    }
    // Moves on while the next character starts with a byte outside `set`
    // (bit c of the words for byte c) and is not the end. False when it
    // meets an invalid sequence, which ends the matcher as advance would:
    // nothing runs while it skips, so the matcher would read that far.
    bool skip_outside(const unsigned int *set)
    {
        if (!mb) {
            const unsigned char *p = (const unsigned char *)read - 1;
            const unsigned char *q = p;
            while (*q != 0 && !(set[*q >> 5] & (1u << (*q & 31)))) q++;
            if (q == p) return true;
            prev = q[-1];
            offset += (int)(q - p);
            next = *q;
            length = 1;
            read = (const char *)q + 1;
            return true;
        }
        const unsigned char *p = (const unsigned char *)read - length;
        const unsigned char *q = p;
        int last = prev, c = next, n = length;
        while (c != 0 && !(set[*q >> 5] & (1u << (*q & 31)))) {
            last = c;
            q += n;
            // A run of single-byte characters outside the set at once.
            if (*q < 0x80 && *q != 0 && !(set[*q >> 5] & (1u << (*q & 31)))) {
                do q++;
                while (*q < 0x80 && *q != 0 && !(set[*q >> 5] & (1u << (*q & 31))));
                last = q[-1];
            }
            n = decode((const char *)q, &c, mb);
            if (n < 0) return false;
            if (n == 0) n = 1;
        }
        if (q == p) return true;
        prev = last;
        offset += (int)(q - p);
        next = c;
        length = n;
        read = (const char *)q + n;
        return true;
    }
    // Moves one character on; false for an invalid sequence.
    bool advance()
    {
        prev = next;
        offset += length;
        int n;
        if (!mb) {
            next = *(const unsigned char *)read;
            n = next != 0;
        } else if (mb != mode_shift) {
            n = decode(read, &next, mb);
        } else {
            shift_next = shift;
            n = decode(read, &next, mb, &shift);
        }
        if (n < 0) return false;
        length = n == 0 ? 1 : n;
        read += length;
        return true;
    }
};

// What the conditions of a transition look at.
struct match_context {
    int eflags;
    bool newline;
    bool icase;
    int mb;

    match_context(int e, int cflags)
        : eflags(e), newline((cflags & REG_NEWLINE) != 0), icase((cflags & REG_ICASE) != 0),
          mb(char_mode(cflags))
    {
    }
};

// True when the assertion bits of a transition fail at the reader's place.
bool assertions_fail(int bits, const reader &r, const match_context &m);
// True when the class tests of a character-reading transition fail for the
// character just consumed.
bool classes_fail(const regex_transition *t, int c, const match_context &m);

// Both tests as the matchers use them: only for transitions with bits set.
inline bool transition_refused(const regex_transition *t, const reader &r, const match_context &m)
{
    return t->assertion_bits != 0 &&
           (assertions_fail(t->assertion_bits, r, m) || classes_fail(t, r.prev, m));
}

} // namespace kelto::regex

int __regex_tags_better(int tag_count, const int *preferences, const regoff_t *t1,
                        const regoff_t *t2);
int __regex_in_any_class(const int *classes, int c, int flags);
void __regex_report_groups(size_t nmatch, regmatch_t *pmatch, int cflags,
                           const regex_automaton *automaton, const regoff_t *tags,
                           int match_end);
// The offsets of group `group` for a back reference on a path that is at
// `offset`: -1, -1 when the group took no part.
void __regex_backref_span(const regex_automaton *automaton, const regoff_t *tags, int group,
                          int offset, regoff_t *so, regoff_t *eo);
int __regex_match_parallel(const regex_automaton *automaton, const char *subject,
                           regoff_t *match_tags, int eflags, int *match_end);
int __regex_match_backtrack(const regex_automaton *automaton, const char *subject,
                            regoff_t *match_tags, int eflags, int *match_end);
