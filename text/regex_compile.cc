// regcomp, regfree and regerror. regcomp parses the pattern, places the
// submatch tags, expands bounded repetitions, and builds the tagged
// position automaton that regexec runs.
#include <stdio.h>

#include "text/regex_internal.h"

namespace {

constexpr int stack_capacity = 512;
constexpr int stack_max_capacity = 1024000;
constexpr int stack_growth = 128;

// The texts of the result codes in code order, then an empty string, then
// the text of every other code.
constexpr char error_texts[] = "No error\0"
                               "No match\0"
                               "Invalid regexp\0"
                               "Unknown collating element\0"
                               "Unknown character class name\0"
                               "Trailing backslash\0"
                               "Invalid back reference\0"
                               "Missing ']'\0"
                               "Missing ')'\0"
                               "Missing '}'\0"
                               "Invalid contents of {}\0"
                               "Invalid character range\0"
                               "Out of memory\0"
                               "Repetition not preceded by valid expression\0"
                               "\0"
                               "Unknown error";

int compile(regex_t *preg, const char *pattern, int cflags, regex_work_stack *stack,
            regex_arena *arena, regex_automaton **out)
{
    regex_parse_state st;
    memset(&st, 0, sizeof st);
    st.arena = arena;
    st.stack = stack;
    st.branch_start = pattern;
    st.cflags = cflags;
    st.max_backref = -1;
    if (int err = __regex_read_pattern(&st)) return err;
    regex_node *tree = st.result;
    preg->re_nsub = (size_t)(st.group_count - 1);
    if (st.max_backref > st.group_count - 1) return REG_ESUBREG;

    regex_automaton *a = (regex_automaton *)calloc(1, sizeof(regex_automaton));
    if (a == nullptr) return REG_ESPACE;
    *out = a;
    a->has_backrefs = st.max_backref >= 0;
    a->group_count = (size_t)st.group_count;
    a->cflags = cflags;

    if (a->has_backrefs || !(cflags & REG_NOSUB)) {
        if (int err = __regex_insert_tags(nullptr, stack, tree, a)) return err;
        if (a->tag_count > 0) {
            a->tag_preferences = (int *)malloc((size_t)(a->tag_count + 1) * sizeof(int));
            if (a->tag_preferences == nullptr) return REG_ESPACE;
            memset(a->tag_preferences, 0xFF, (size_t)(a->tag_count + 1) * sizeof(int));
        }
        a->groups = (regex_group_info *)calloc(a->group_count, sizeof(regex_group_info));
        if (a->groups == nullptr) return REG_ESPACE;
        // A group that no tag is pinned to, such as one under a {0} bound
        // which the parser dropped, reports -1, -1: it took no part.
        for (size_t g = 0; g < a->group_count; g++) a->groups[g].open_tag = a->groups[g].close_tag = -1;
        if (int err = __regex_insert_tags(arena, stack, tree, a)) return err;
    }

    if (int err = __regex_expand_repeats(arena, stack, tree, &st.next_position, a->tag_preferences))
        return err;

    regex_node *final_leaf = __regex_new_literal(arena, 0, 0, st.next_position++);
    tree = __regex_new_sequence(arena, tree, final_leaf);
    if (final_leaf == nullptr || tree == nullptr) return REG_ESPACE;

    if (int err = __regex_compute_positions(arena, stack, tree, a->has_backrefs)) return err;
    if (int err = __regex_build_table(stack, tree, st.next_position, a)) return err;
    a->cflags = cflags;
    __regex_find_first_bytes(a);
    if (a->has_backrefs)
        if (int err = __regex_find_join_states(a)) return err;
    return 0;
}

// Under a charset with shift states the pattern is rewritten before it is
// parsed, so that every character stands alone: one read in the one-byte
// state as its byte, a two-byte one as the escape sequence into
// the two-byte state and its two bytes. Each is then read from the initial
// state, and no byte of a shift sequence or of a two-byte character can be
// taken for an operator. NULL with REG_BADPAT or REG_ESPACE in `err`.
char *stand_alone_characters(const char *pattern, int *err)
{
    size_t length = strlen(pattern);
    char *out = (char *)malloc(3 * length + 1);
    if (out == nullptr) {
        *err = REG_ESPACE;
        return nullptr;
    }
    mbstate_t state;
    memset(&state, 0, sizeof state);
    const char *p = pattern;
    char *q = out;
    for (;;) {
        int c;
        int n = kelto::regex::decode_multibyte(p, &c, &state);
        if (n < 0) {
            free(out);
            *err = REG_BADPAT;
            return nullptr;
        }
        if (n == 0) break;
        p += n;
        if (c < 0x100) {
            *q++ = (char)c;
        } else {
            *q++ = '\033';
            *q++ = '$';
            *q++ = 'B';
            *q++ = (char)(c >> 8);
            *q++ = (char)c;
        }
    }
    *q = 0;
    return out;
}

} // namespace

void __regex_free_automaton(regex_automaton *a)
{
    if (a->transitions != nullptr) {
        for (size_t i = 0; i < a->transition_count; i++) {
            regex_transition *t = &a->transitions[i];
            if (t->next_state == nullptr) continue;
            free(t->tag_list);
            free(t->negated_classes);
        }
        free(a->transitions);
    }
    if (a->initial_transitions != nullptr) {
        for (regex_transition *t = a->initial_transitions; t->next_state != nullptr; t++)
            free(t->tag_list);
        free(a->initial_transitions);
    }
    if (a->groups != nullptr) {
        for (size_t g = 0; g < a->group_count; g++) free(a->groups[g].enclosing_groups);
        free(a->groups);
    }
    free(a->tag_preferences);
    free(a->join_states);
    free(a);
}

namespace {

// cflag_multibyte when the multibyte conversion of LC_CTYPE reads
// characters of more than one byte: under the charsets that the converters
// know ("C-UTF-8", the start-up charset, with cflag_utf8, "C-SJIS",
// "C-EUCJP" and "C-JIS"). MB_CUR_MAX does not tell: it is 1 under "C-UTF-8".
int locale_char_flags()
{
    using namespace kelto::regex;
    runtime_context *ctx = get_runtime_context();
    const char *name = ctx != nullptr ? ctx->ctype_charset : nullptr;
    if (name == nullptr) return 0;
    if (strcmp(name, "C-UTF-8") == 0) return cflag_multibyte | cflag_utf8;
    if (strcmp(name, "C-JIS") == 0) return cflag_multibyte | cflag_shift;
    static const char *const names[] = {"C-SJIS", "C-EUCJP"};
    for (const char *n : names)
        if (strcmp(name, n) == 0) return cflag_multibyte;
    return 0;
}

} // namespace

extern "C" {

int regcomp(regex_t *__restrict preg, const char *__restrict pattern, int cflags)
{
    regex_work_stack *stack = (regex_work_stack *)malloc(sizeof(regex_work_stack));
    regex_word *items = (regex_word *)malloc(stack_capacity * sizeof(regex_word));
    if (stack == nullptr || items == nullptr) {
        free(stack);
        free(items);
        return REG_ESPACE;
    }
    stack->capacity = stack_capacity;
    stack->max_capacity = stack_max_capacity;
    stack->growth = stack_growth;
    stack->depth = 0;
    stack->items = items;
    regex_arena *arena = __regex_arena_create();
    if (arena == nullptr) {
        free(stack->items);
        free(stack);
        return REG_ESPACE;
    }

    // The characters of the locale in force now are those of the pattern
    // and of every subject matched against it.
    using namespace kelto::regex;
    cflags &= ~(cflag_multibyte | cflag_utf8 | cflag_shift);
    cflags |= locale_char_flags();
    regex_automaton *a = nullptr;
    int err = 0;
    char *rewritten = nullptr;
    if (char_mode(cflags) == mode_shift) {
        rewritten = stand_alone_characters(pattern, &err);
        pattern = rewritten;
    }
    if (err == 0) err = compile(preg, pattern, cflags, stack, arena, &a);
    free(rewritten);
    __regex_arena_destroy(arena);
    free(stack->items);
    free(stack);
    preg->re_automaton = a;
    if (err != 0 && a != nullptr) __regex_free_automaton(a);
    return err;
}

void regfree(regex_t *preg)
{
    if (preg->re_automaton != nullptr) __regex_free_automaton((regex_automaton *)preg->re_automaton);
}

size_t regerror(int errcode, const regex_t *__restrict preg, char *__restrict buffer, size_t size)
{
    (void)preg;
    const char *text = error_texts;
    if (errcode < 0) errcode = 1000;
    for (int i = 0; i < errcode && *text != 0; i++) text += strlen(text) + 1;
    if (*text == 0) text += 1; // past the empty string: "Unknown error"
    if (size > 0) snprintf(buffer, size, "%s", text);
    return strlen(text) + 1;
}

} // extern "C"
