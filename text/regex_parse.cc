// The pattern parser: basic and extended syntax into a syntax tree in the
// compilation's arena. Open groups wait on the work stack, so nesting is
// limited only by the stack's limit and never by the task's own stack.
#include "text/regex_internal.h"

using namespace kelto::regex;

// ---------------------------------------------------------------------------
// Node construction.

regex_node *__regex_new_node(regex_arena *arena, int kind, void *payload)
{
    // Callers such as __regex_copy_tree pass the payload straight from the arena without testing
    // it, so a null payload stands for a failed allocation, and the failure travels on as a null
    // node.
    if (payload == nullptr) return nullptr;
    regex_node *n = (regex_node *)__regex_arena_alloc(arena, 1, sizeof(regex_node));
    if (n == nullptr) return nullptr;
    n->kind = kind;
    n->payload = payload;
    n->matches_empty = -1;
    // -1 marks a node that is no group. Tests elsewhere use >= 0 because group 0 is a valid
    // number, that of the whole pattern. groups_below and tags_below are not assigned here, so the
    // code relies on the arena call above handing back cleared memory.
    n->group_index = -1;
    return n;
}

// Makes two sorts of leaf. For characters, low and high bound an inclusive range. For special
// leaves, low holds a code such as literal_tag, literal_backref or literal_assertion, and high
// carries its argument: the tag number, the group number or the assertion bit. Empties, tags and
// assertions get position -1, because they take no place in the pattern's numbering.
regex_node *__regex_new_literal(regex_arena *arena, int low, int high, int position)
{
    regex_literal *l = (regex_literal *)__regex_arena_alloc(arena, 1, sizeof(regex_literal));
    if (l == nullptr) return nullptr;
    l->char_low = low;
    l->char_high = high;
    l->position = position;
    return __regex_new_node(arena, node_literal, l);
}

namespace {

// Folds a list one item at a time. A null left side means nothing has been gathered yet, so the
// first item comes back as it is, with no pair around it. A null right side is a failed
// construction and gives null. Loops can therefore start from nullptr and test just the returned
// node.
regex_node *new_pair_node(regex_arena *arena, int kind, regex_node *left, regex_node *right)
{
    if (left == nullptr) return right;
    if (right == nullptr) return nullptr;
    regex_pair *p = (regex_pair *)__regex_arena_alloc(arena, 1, sizeof(regex_pair));
    if (p == nullptr) return nullptr;
    p->left = left;
    p->right = right;
    regex_node *n = __regex_new_node(arena, kind, p);
    // The tag walk reads this sum to decide whether an alternation needs markers after its
    // branches, so parents must carry the count upward.
    if (n != nullptr) n->groups_below = left->groups_below + right->groups_below;
    return n;
}

regex_node *new_empty(regex_arena *arena)
{
    return __regex_new_literal(arena, literal_empty, -1, -1);
}

} // namespace

regex_node *__regex_new_sequence(regex_arena *arena, regex_node *left, regex_node *right)
{
    return new_pair_node(arena, node_sequence, left, right);
}

regex_node *__regex_new_alternation(regex_arena *arena, regex_node *left, regex_node *right)
{
    return new_pair_node(arena, node_alternation, left, right);
}

// A max of -1 means unbounded. The bounds are stored as given; for intervals in the pattern,
// read_interval has checked them before the node is made.
regex_node *__regex_new_repeat(regex_arena *arena, regex_node *operand, int min, int max)
{
    if (operand == nullptr) return nullptr;
    regex_repeat *r = (regex_repeat *)__regex_arena_alloc(arena, 1, sizeof(regex_repeat));
    if (r == nullptr) return nullptr;
    r->operand = operand;
    r->min = min;
    r->max = max;
    regex_node *n = __regex_new_node(arena, node_repeat, r);
    if (n != nullptr) n->groups_below = operand->groups_below;
    return n;
}

// qsort passes pointers to the array's elements, which are pointers themselves, hence the double
// indirection. Ranges with the same low end may land in either order; the walk over the gaps in
// parse_bracket copes with that and with overlaps.
int __regex_literal_compare(const void *a, const void *b)
{
    const regex_literal *x = *(const regex_literal *const *)a;
    const regex_literal *y = *(const regex_literal *const *)b;
    return x->char_low - y->char_low;
}

// Answers through state->result: the marked node, or null on failure, which __regex_read_pattern
// tests right after the call. A node holds one group index, hence the wrapper. For ((a)) the inner
// node gets group 2 and a groups_below of 1; the outer close then wraps it in a sequence that gets
// group 1 and a count of 2.
void __regex_mark_group(regex_parse_state *state, regex_node *node, int group)
{
    if (node->group_index >= 0) {
        // Already a group, as in ((a)): the new group wraps it.
        regex_node *wrap = __regex_new_sequence(state->arena, new_empty(state->arena), node);
        if (wrap == nullptr) {
            state->result = nullptr;
            return;
        }
        wrap->groups_below = node->groups_below;
        node = wrap;
    }
    node->group_index = group;
    node->groups_below++;
    state->result = node;
}

// ---------------------------------------------------------------------------
// Atoms.

namespace {

constexpr int raw_max = 255; // RE_DUP_MAX

// A plain char may be negative, which isdigit does not accept; these comparisons simply give false
// for it.
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A literal of one character with the next position; with REG_ICASE a cased
// character is the alternation of its two cases at that one position.
int literal_char(regex_parse_state *st, int c)
{
    regex_arena *a = st->arena;
    int pos = st->next_position++;
    regex_node *n;
    const int mb = char_mode(st->cflags);
    if ((st->cflags & REG_ICASE) && (is_upper(c, mb) || is_lower(c, mb))) {
        const int up = to_upper(c, mb), low = to_lower(c, mb);
        n = __regex_new_alternation(a, __regex_new_literal(a, up, up, pos),
                                    __regex_new_literal(a, low, low, pos));
    }
    else
        n = __regex_new_literal(a, c, c, pos);
    st->result = n;
    return n != nullptr ? 0 : REG_ESPACE;
}

// Both callers have already dealt with the terminating null, so just a negative length, meaning
// bytes that do not decode, has to be refused here.
int decoded_literal(regex_parse_state *st, const char *text)
{
    int c;
    int len = decode(text, &c, char_mode(st->cflags));
    if (len < 0) return REG_BADPAT;
    st->rest = text + len;
    return literal_char(st, c);
}

// Common exit for atoms. Constructors can be called right in the argument, since a null node turns
// into REG_ESPACE here.
int set_result(regex_parse_state *st, regex_node *n, const char *rest)
{
    st->result = n;
    st->rest = rest;
    return n != nullptr ? 0 : REG_ESPACE;
}

// -1 is how the digit loops in read_escape learn that the number has ended.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The shorthand escapes and the text each stands for.
const char *shorthand(char c)
{
    // The returned text is pattern syntax, to be parsed again, not characters to compare. That way
    // \W follows the flags like any written bracket expression: under REG_NEWLINE it does not
    // match a newline.
    switch (c) {
    case 't': return "\t";
    case 'n': return "\n";
    case 'r': return "\r";
    case 'f': return "\f";
    case 'a': return "\a";
    case 'e': return "\033";
    case 'w': return "[[:alnum:]_]";
    case 'W': return "[^[:alnum:]_]";
    case 's': return "[[:space:]]";
    case 'S': return "[^[:space:]]";
    case 'd': return "[[:digit:]]";
    case 'D': return "[^[:digit:]]";
    default: return nullptr;
    }
}

// `text` points at the backslash. As with other atoms, the node goes to st->result and the place
// after it to st->rest.
int read_escape(regex_parse_state *st, const char *text)
{
    regex_arena *a = st->arena;
    bool ere = st->cflags & REG_EXTENDED;
    char c = text[1];
    if (const char *replacement = shorthand(c); replacement != nullptr && c != 0) {
        // No replacement starts with a backslash, so this call does not come back here a second
        // time.
        int err = __regex_read_atom(st, replacement);
        // The nested read left st->rest inside the replacement string; it must point into the
        // pattern again, after the two characters of the escape.
        st->rest = text + 2;
        return err;
    }
    int bit = 0;
    switch (c) {
    // The pattern ends in a lone backslash. Returning now keeps the code below from reading past
    // the terminator.
    case 0: return REG_EESCAPE;
    case 'b': bit = assert_word_boundary; break;
    case 'B': bit = assert_not_word_boundary; break;
    case '<': bit = assert_word_start; break;
    case '>': bit = assert_word_end; break;
    case 'x': {
        const char *p = text + 2;
        int value = 0;
        if (*p == '{') {
            p++;
            // The limits on digits and on value keep the multiplication from overflowing. If the
            // loop stops with a digit still unread, that digit is not a closing brace and the
            // result is REG_EBRACE.
            for (int i = 0; i < 8 && value < char_end_marker; i++) {
                int d = hex_value(*p);
                if (d < 0) break;
                value = value * 16 + d;
                p++;
            }
            if (*p != '}') return REG_EBRACE;
            p++;
        } else {
            // Without braces at most two digits are taken, so \x414 is character 65 (4 * 16 + 1)
            // followed by a literal 4.
            for (int i = 0; i < 2; i++) {
                int d = hex_value(*p);
                if (d < 0) break;
                value = value * 16 + d;
                p++;
            }
        }
        int pos = st->next_position++;
        return set_result(st, __regex_new_literal(a, value, value, pos), p);
    }
    case '{':
    case '+':
    case '?':
        // In basic syntax these escapes are repetition operators, which __regex_read_pattern
        // consumes after an atom. Meeting one here means there is nothing to repeat. In extended
        // syntax the backslash makes them literal.
        if (!ere) return REG_BADRPT;
        st->rest = text + 2;
        return literal_char(st, c);
    case '|':
        // An empty branch of a basic pattern. st->rest stays on the bar, because the pattern loop
        // has to see it to end the branch.
        if (!ere) return set_result(st, new_empty(a), text);
        st->rest = text + 2;
        return literal_char(st, c);
    default:
        // Only basic syntax has back references; in extended syntax \1 falls through to a literal
        // 1. The highest number is recorded in max_backref, and whether that group exists is not
        // checked here.
        if (!ere && c >= '1' && c <= '9') {
            int group = c - '0';
            if (group > st->max_backref) st->max_backref = group;
            int pos = st->next_position++;
            return set_result(st, __regex_new_literal(a, literal_backref, group, pos), text + 2);
        }
        return decoded_literal(st, text + 1);
    }
    // Reached just by the four assertion escapes, which set `bit` and leave the switch; the other
    // cases return on their own.
    return set_result(st, __regex_new_literal(a, literal_assertion, bit, -1), text + 2);
}

} // namespace

// Reads one atom without its repetitions. On success the node is in st->result and st->rest is
// where reading goes on. A bar or the end of the pattern gives an empty node and is not consumed,
// so that the caller can still act on it.
int __regex_read_atom(regex_parse_state *st, const char *text)
{
    regex_arena *a = st->arena;
    bool ere = st->cflags & REG_EXTENDED;
    switch (*text) {
    case '[': return __regex_read_bracket(st, text + 1);
    case '\\': return read_escape(st, text);
    case '.': {
        int pos = st->next_position;
        regex_node *n;
        // Under REG_NEWLINE the dot becomes two ranges, 0 to 9 and 11 to char_max, which leave out
        // the newline (10). Unlike the ranges of a bracket expression they have a position each,
        // so the counter moves by two.
        if (st->cflags & REG_NEWLINE) {
            n = __regex_new_alternation(a, __regex_new_literal(a, 0, '\n' - 1, pos),
                                        __regex_new_literal(a, '\n' + 1, char_max, pos + 1));
            st->next_position += 2;
        } else {
            n = __regex_new_literal(a, 0, char_max, pos);
            st->next_position += 1;
        }
        return set_result(st, n, text + 1);
    }
    case '^':
        // In basic syntax ^ is an anchor only where a branch begins. The pattern loop moves
        // branch_start after each opening group and each bar, so \(^a\) anchors while a^b has a
        // literal ^.
        if (ere || text == st->branch_start)
            return set_result(st, __regex_new_literal(a, literal_assertion, assert_line_start, -1),
                              text + 1);
        break;
    case '$':
        // In basic syntax $ is an anchor only before the end of the pattern, \) or \|, so a$b has
        // a literal $.
        if (ere || text[1] == 0 || (text[1] == '\\' && (text[2] == ')' || text[2] == '|')))
            return set_result(st, __regex_new_literal(a, literal_assertion, assert_line_end, -1),
                              text + 1);
        break;
    case '*':
    case '+':
    case '?':
    case '{':
        // An operator with no atom before it is an error in extended syntax; in basic syntax it is
        // an ordinary character.
        if (ere) return REG_BADRPT;
        break;
    case '|':
        if (ere) return set_result(st, new_empty(a), text);
        break;
    case 0: return set_result(st, new_empty(a), text);
    default: break;
    }
    return decoded_literal(st, text);
}

// ---------------------------------------------------------------------------
// Bracket expressions.

namespace {

constexpr int bracket_initial = 32;
// The list doubles from 32 entries, so it reaches this limit after ten doublings and is then
// refused further growth.
constexpr int bracket_max = 32768;
constexpr int negated_max = 64;

// The array of pointers is temporary and belongs to __regex_read_bracket. The literals it points
// to are in the arena and live on as payloads of the tree's nodes.
struct bracket_list {
    regex_literal **items;
    int count;
    int room;
};

int add_range(regex_parse_state *st, bracket_list *list, int low, int high, int cls)
{
    if (list->count == list->room) {
        if (list->room >= bracket_max) return REG_ESPACE;
        regex_literal **grown = (regex_literal **)realloc(
            list->items, (size_t)list->room * 2 * sizeof(regex_literal *));
        // A failed realloc leaves the old block allocated and still in list->items, so
        // __regex_read_bracket can free it.
        if (grown == nullptr) return REG_ESPACE;
        list->items = grown;
        list->room *= 2;
    }
    regex_literal *l = (regex_literal *)__regex_arena_alloc(st->arena, 1, sizeof(regex_literal));
    if (l == nullptr) return REG_ESPACE;
    l->char_low = low;
    l->char_high = high;
    l->position = -1;
    l->char_class = cls;
    list->items[list->count++] = l;
    return 0;
}

// With REG_ICASE, the ranges of the other case of every cased character
// from min to max, each run of consecutive mappings as one range.
int add_other_case(regex_parse_state *st, bracket_list *list, int min, int max)
{
    const int mb = char_mode(st->cflags);
    const int limit = mb ? wide_case_limit : case_limit;
    // Characters at or above the limit are not looked up, which also bounds the work for very wide
    // ranges.
    if (max >= limit) max = limit - 1;
    int c = min;
    while (c <= max) {
        int (*map)(int, int);
        if (is_lower(c, mb)) map = to_upper;
        else if (is_upper(c, mb)) map = to_lower;
        else {
            c++;
            continue;
        }
        // For [a-c] the walk starts a run at A, extends it while the mappings stay consecutive,
        // and adds the single range A-C. A change from lower to upper case ends the run, because
        // `map` would then be the wrong direction.
        int start = map(c, mb);
        int end = start;
        c++;
        while (c <= max && map(c, mb) == end + 1 &&
               (map == to_upper ? is_lower(c, mb) : is_upper(c, mb))) {
            end++;
            c++;
        }
        if (int err = add_range(st, list, start, end, 0)) return err;
    }
    return 0;
}

// `text` is just after the opening bracket. Errors return at once without cleanup, since the
// caller owns the list.
int parse_bracket(regex_parse_state *st, const char *text, bracket_list *list)
{
    bool icase = st->cflags & REG_ICASE;
    const int mb = char_mode(st->cflags);
    int negated_classes[negated_max + 1];
    int negated_count = 0;
    bool negated = false;
    const char *p = text;
    if (*p == '^') {
        negated = true;
        p++;
    }
    // A closing bracket in this first place is an ordinary member, as in []a] and [^]a].
    const char *scan_start = p;
    for (;;) {
        int c;
        int len = decode(p, &c, mb);
        if (len <= 0) return *p == 0 ? REG_EBRACK : REG_BADPAT;
        if (c == ']' && p != scan_start) {
            p += len;
            break;
        }
        // A minus inside the list must end it or start a range that ends
        // with a minus ([a-z--0]); the second minus of [a-z--] is the last
        // term.
        if (c == '-' && p != scan_start && p[len] != ']' && p[len] != '-') return REG_ERANGE;
        if (c == '[' && (p[1] == '.' || p[1] == '=')) return REG_ECOLLATE;
        if (c == '[' && p[1] == ':') {
            const char *name = p + 2;
            size_t n = 0;
            while (n < 14 && name[n] != 0 && name[n] != ':') n++;
            if (n == 14 || name[n] != ':') return REG_ECTYPE;
            int cls = class_of_name(name, n);
            if (cls == 0 || name[n + 1] != ']') return REG_ECTYPE;
            p = name + n + 2;
            // A class has no list of ranges to complement, so in a negated list it is kept aside
            // and attached to the resulting literals as something to exclude. In a plain list it
            // is the full range restricted by the class.
            if (negated) {
                if (negated_count == negated_max) return REG_ESPACE;
                negated_classes[negated_count++] = cls;
            } else if (int err = add_range(st, list, 0, char_max, cls)) {
                return err;
            }
            continue;
        }
        int low = c, high = c;
        p += len;
        // A minus right before the closing bracket is a member itself, so [a-] holds two
        // characters and no range.
        if (p[0] == '-' && p[1] != ']') {
            int end;
            int len2 = decode(p + 1, &end, mb);
            if (len2 <= 0) return REG_ERANGE;
            p += 1 + len2;
            if (end < low) return REG_ERANGE;
            high = end;
        }
        if (int err = add_range(st, list, low, high, 0)) return err;
        if (icase)
            if (int err = add_other_case(st, list, low, high)) return err;
    }

    int *classes = nullptr;
    if (negated) {
        // Under REG_NEWLINE a negated list must not match a newline, so the newline joins the
        // excluded ranges, and it has to do so before the sort.
        if (st->cflags & REG_NEWLINE)
            if (int err = add_range(st, list, '\n', '\n', 0)) return err;
        qsort(list->items, (size_t)list->count, sizeof(regex_literal *), __regex_literal_compare);
        // A sentinel that closes the last gap. It is appended after the sort because it must be
        // the final entry.
        if (int err = add_range(st, list, char_end_marker, char_end_marker, 0)) return err;
        if (negated_count > 0) {
            classes = (int *)__regex_arena_alloc(st->arena, 0,
                                                 (size_t)(negated_count + 1) * sizeof(int));
            if (classes == nullptr) return REG_ESPACE;
            for (int i = 0; i < negated_count; i++) classes[i] = negated_classes[i];
            // Zero can end the list because class_of_name gives zero for no class. The literals of
            // this expression share the one array.
            classes[negated_count] = 0;
        }
    }

    // The result: the alternation of the listed ranges, or for a negated
    // list the ranges between them.
    regex_node *result = nullptr;
    int bound = 0;
    for (int i = 0; i < list->count; i++) {
        regex_literal *l = list->items[i];
        // Turns excluded ranges into the gaps between them, reusing the literals. For [^b-da] the
        // sorted list is 97-97, 98-100 and the sentinel. The first becomes 0-96 and sets bound to
        // 98; the second touches bound, so it yields nothing and moves bound to 101; the sentinel
        // becomes the range from 101 up to just below itself.
        if (negated) {
            if (l->char_low <= bound) {
                // A range lying inside an earlier one, such as the c in [^a-zc], must not pull
                // bound back.
                if (l->char_high + 1 > bound) bound = l->char_high + 1;
                continue;
            }
            int old_high = l->char_high;
            l->char_high = l->char_low - 1;
            l->char_low = bound;
            bound = old_high + 1;
        }
        // The ranges are alternatives for one character, so they share a position;
        // __regex_read_bracket advances the counter once, afterwards.
        l->position = st->next_position;
        l->negated_classes = classes;
        regex_node *n = __regex_new_node(st->arena, node_literal, l);
        result = __regex_new_alternation(st->arena, result, n);
        if (result == nullptr) return REG_ESPACE;
    }
    st->result = result;
    st->rest = p;
    return 0;
}

} // namespace

int __regex_read_bracket(regex_parse_state *st, const char *text)
{
    bracket_list list;
    list.items = (regex_literal **)malloc(bracket_initial * sizeof(regex_literal *));
    list.count = 0;
    list.room = bracket_initial;
    int err = list.items != nullptr ? parse_bracket(st, text, &list) : REG_ESPACE;
    // Parsing has many error returns, so the list is released here, in one place for success and
    // failure alike.
    free(list.items);
    st->next_position++;
    if (err != 0) st->result = nullptr;
    return err;
}

// ---------------------------------------------------------------------------
// The pattern loop.

namespace {

// Reads one bound of an interval: -1 when no digit is there; stops once the
// number is above RE_DUP_MAX.
int read_bound(const char **text)
{
    const char *p = *text;
    if (!is_digit(*p)) return -1;
    // Stopping above the limit keeps n small however many digits follow: 99999 stops at 999, which
    // read_interval then refuses.
    int n = 0;
    while (is_digit(*p) && n <= raw_max) n = n * 10 + (*p++ - '0');
    *text = p;
    return n;
}

// Reads an interval after its opening brace; on success `*text` is after it.
int read_interval(const char **text, bool ere, int *min, int *max)
{
    const char *p = *text;
    int lo = read_bound(&p);
    int hi = lo;
    if (*p == ',') {
        p++;
        hi = read_bound(&p);
    }
    // {3} gives 3 and 3, {3,} gives 3 and -1 for no upper limit. {5,3}, {,3} and {256} are
    // refused.
    if ((hi >= 0 && hi < lo) || lo > raw_max || hi > raw_max || lo < 0) return REG_BADBR;
    if (!ere) {
        if (*p != '\\') return REG_BADBR;
        p++;
    }
    if (*p != '}') return REG_BADBR;
    *text = p + 1;
    *min = lo;
    *max = hi;
    return 0;
}

} // namespace

// The caller sets st->branch_start to the start of the pattern. On success st->result is the whole
// tree, marked as group 0.
int __regex_read_pattern(regex_parse_state *st)
{
    regex_arena *a = st->arena;
    regex_work_stack *stack = st->stack;
    bool ere = st->cflags & REG_EXTENDED;
    const char *p = st->branch_start;
    // `branch` is the sequence read so far, `alternation` the finished branches of the innermost
    // open group.
    regex_node *branch = nullptr, *alternation = nullptr;
    int depth = 0;
    int next_group = 1;
    int err;

    // The whole pattern is treated as group 0; its number is popped when the end of the pattern
    // closes it.
    if ((err = regex_push_int(stack, 0))) return err;
    // For (a|b)*c the opening parenthesis saves two null nodes and the number 1. The bar moves a
    // into `alternation`; the close adds b and marks a|b as group 1. The star then repeats that
    // group, c is appended, and the end of the pattern marks everything as group 0, with a
    // group_count of 2.
    for (;;) {
        // Opening groups.
        while (ere ? p[0] == '(' : (p[0] == '\\' && p[1] == '(')) {
            // The closing code pops these in reverse: the number, then branch, then alternation.
            if ((err = regex_push_ptr(stack, alternation)) || (err = regex_push_ptr(stack, branch)) ||
                (err = regex_push_int(stack, next_group)))
                return err;
            next_group++;
            p += ere ? 1 : 2;
            depth++;
            branch = alternation = nullptr;
            st->branch_start = p;
        }
        // One atom; a group closing here leaves an empty one.
        if ((!ere && p[0] == '\\' && p[1] == ')') || (ere && p[0] == ')' && depth > 0)) {
            st->result = new_empty(a);
            if (st->result == nullptr) return REG_ESPACE;
        } else {
            if ((err = __regex_read_atom(st, p))) return err;
            p = st->rest;
        }

        // Runs again after a group closes, with the group in st->result as the atom, so
        // repetitions and further closes are handled without reading a new atom.
        for (;;) {
            // Repetitions of the atom.
            for (;;) {
                int min, max;
                if (ere) {
                    if (*p == '*') min = 0, max = -1, p++;
                    else if (*p == '+') min = 1, max = -1, p++;
                    else if (*p == '?') min = 0, max = 1, p++;
                    else if (*p == '{') {
                        const char *q = p + 1;
                        if ((err = read_interval(&q, true, &min, &max))) return err;
                        p = q;
                    } else break;
                } else {
                    if (*p == '*') {
                        // A star right after a leading ^ is a literal.
                        if (p - 1 == st->branch_start && p[-1] == '^') break;
                        min = 0, max = -1, p++;
                    } else if (p[0] == '\\' && p[1] == '{') {
                        const char *q = p + 2;
                        if ((err = read_interval(&q, false, &min, &max))) return err;
                        p = q;
                    } else if (p[0] == '\\' && p[1] == '+') min = 1, max = -1, p += 2;
                    else if (p[0] == '\\' && p[1] == '?') min = 0, max = 1, p += 2;
                    else break;
                }
                // An atom repeated zero times becomes an empty node, and groups inside it leave
                // the tree, though their numbers stay in group_count.
                st->result = max == 0 ? new_empty(a) : __regex_new_repeat(a, st->result, min, max);
                if (st->result == nullptr) return REG_ESPACE;
            }

            branch = __regex_new_sequence(a, branch, st->result);
            if (branch == nullptr) return REG_ESPACE;

            // The end of a branch?
            bool bar = ere ? p[0] == '|' : (p[0] == '\\' && p[1] == '|');
            // In extended syntax a closing parenthesis with no group open is an ordinary
            // character, so REG_EPAREN for a stray close arises just in basic syntax.
            bool close = ere ? (p[0] == ')' && depth > 0) : (p[0] == '\\' && p[1] == ')');
            if (!bar && !close && p[0] != 0) break; // next atom
            alternation = __regex_new_alternation(a, alternation, branch);
            if (alternation == nullptr) return REG_ESPACE;
            branch = nullptr;
            if (bar) {
                p += ere ? 1 : 2;
                st->branch_start = p;
                break;
            }
            if (close) {
                if (depth == 0) return REG_EPAREN;
                p += ere ? 1 : 2;
            }
            depth--;
            int group = regex_pop_int(stack);
            __regex_mark_group(st, alternation, group);
            if (st->result == nullptr) return REG_ESPACE;
            if (!close) {
                // The end of the pattern closes group 0, which was not counted in depth, so depth
                // is -1 here unless some group is still open.
                if (depth != -1) return REG_EPAREN;
                st->group_count = next_group;
                st->rest = p;
                return 0;
            }
            branch = regex_pop_ptr<regex_node>(stack);
            alternation = regex_pop_ptr<regex_node>(stack);
            // The group is the atom; repetitions may follow it.
        }
    }
}
