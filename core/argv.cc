// Command-line arguments: the shell's argument string split with the
// system's quoting rules, and in Unix path mode wildcard expansion of the
// unquoted arguments as a Unix shell would do it.
#include <kelto/library.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core_internal.h"
#include "../memory/memory_internal.h"

namespace {

// The start-up's own state lives in the context's core extension, since
// several programs start at once.
#define quoted_bits (kelto::core::extension(get_runtime_context())->quoted_bits)
// Size of the bitmap in bytes, so eight arguments per unit.
#define quoted_bits_size (kelto::core::extension(get_runtime_context())->quoted_bits_size)
// Private copy of the argument string. The words in argv point into it, so it must live as long as
// they are used.
#define command_copy (kelto::core::extension(get_runtime_context())->command_copy)
// The vector as first built. Wildcard expansion may point ctx->argv at another one, so __free_argv
// frees through this pointer.
#define first_argv (kelto::core::extension(get_runtime_context())->first_argv)
#define argv0_record (kelto::core::extension(get_runtime_context())->argv0_record)

// Covers the space, tab to carriage return (9 to 13) and the Latin-1 no-break space. The parameter
// is unsigned because 0xA0 in a signed char would be negative and never match.
bool is_blank(uint8 c)
{
    return c == ' ' || (c >= 9 && c <= 13) || c == 0xA0;
}

APTR alloc_cleared(uint32 size)
{
    return IExec->AllocVecTags(IExec, size, AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0, TAG_DONE);
}

// The highest bit of a byte stands for its lowest index: argument 10 is bit 0x20 of byte 1. An
// index beyond the bitmap was never marked and counts as unquoted.
bool is_quoted(int32 index)
{
    uint32 byte = static_cast<uint32>(index) / 8;
    return byte < quoted_bits_size && (quoted_bits[byte] & (0x80 >> (index % 8)));
}

// Parses one word starting at p; returns the position after it. With
// store set, the word's text is made NUL-terminated in place and its start
// is returned through *word.
char *scan_word(char *p, char **word, bool *quoted)
{
    if (*p == '"') {
        *quoted = true;
        char *src = p + 1, *dst = p + 1;
        *word = dst;
        for (;;) {
            char c = *src;
            if (c == 0) break;
            // A quote closes the word only before a blank or the end, so "a"b" yields a"b. Without
            // a closing quote the word takes the rest of the text.
            if (c == '"' && (src[1] == 0 || is_blank(static_cast<uint8>(src[1])))) {
                src++;
                break;
            }
            // The asterisk is the escape character inside quotes: *N gives a newline, *E an escape
            // character, and any other character stands for itself, so "say *"hi*"" becomes say
            // "hi". An asterisk at the very end is dropped.
            if (c == '*') {
                char e = src[1];
                if (e == 0) {
                    src++;
                    break;
                }
                if (e == 'N' || e == 'n') c = 10;
                else if (e == 'E' || e == 'e') c = 27;
                else c = e;
                src += 2;
                *dst++ = c;
                continue;
            }
            *dst++ = c;
            src++;
        }
        // The copy never overtakes the scan, so the terminator lands behind it.
        *dst = 0;
        return src;
    }
    *quoted = false;
    *word = p;
    while (*p && !is_blank(static_cast<uint8>(*p))) p++;
    // Overwrites the blank with the terminator and steps past it. At the end of the text p stays
    // on the existing NUL, so the caller's loop stops there.
    if (*p) *p++ = 0;
    return p;
}

// Splits the text in place into words (blanks separate them) and hands each
// to fn(word, quoted) until fn returns false; returns false in that case.
template <typename F> bool for_each_word(char *p, F fn)
{
    for (;;) {
        while (*p && is_blank(static_cast<uint8>(*p))) p++;
        if (!*p) return true;
        char *word;
        bool quoted;
        p = scan_word(p, &word, &quoted);
        if (!fn(word, quoted)) return false;
    }
}

} // namespace

// Records that an argument was quoted, so that __expand_wildcards leaves it alone. Returns -1 if
// the bitmap can't grow.
extern "C" int32 __mark_quoted_arg(int32 index)
{
    uint32 byte = static_cast<uint32>(index) / 8;
    if (byte >= quoted_bits_size) {
        uint32 size = quoted_bits_size + 8;
        uint8 *grown = static_cast<uint8 *>(realloc(quoted_bits, size));
        if (!grown) return -1;
        // realloc leaves the added bytes undefined, and a stray bit would make an unquoted
        // argument look quoted.
        for (uint32 i = quoted_bits_size; i < size; i++) grown[i] = 0;
        quoted_bits = grown;
        quoted_bits_size = size;
    }
    quoted_bits[byte] |= static_cast<uint8>(0x80 >> (index % 8));
    return 0;
}

// qsort passes pointers to the elements, which are themselves pointers, hence the extra
// dereference. strcmp orders by byte value, so "B" sorts before "a".
extern "C" int __compare_arg_names(const void *a, const void *b)
{
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

namespace {

struct arg_entry {
    char *text;
    // True for names that came from a pattern match; only these are sorted.
    bool expanded;
};

// Ends the match and frees the anchor. Clearing the context's pointer lets several exit paths call
// this without freeing twice.
void release_anchor(runtime_context *ctx)
{
    if (!ctx->wildcard_anchor) return;
    AnchorPath *anchor = static_cast<AnchorPath *>(ctx->wildcard_anchor);
    IDOS->MatchEnd(IDOS, anchor);
    IDOS->FreeDosObject(IDOS, DOS_ANCHORPATH, anchor);
    ctx->wildcard_anchor = nullptr;
}

// Retries a match call that the break signal interrupted.
int32 match(runtime_context *ctx, AnchorPath *anchor, const char *pattern, bool first)
{
    for (;;) {
        int32 r = first ? IDOS->MatchFirst(IDOS, pattern, anchor) : IDOS->MatchNext(IDOS, anchor);
        if (r != ERROR_BREAK) return r;
        // Raises the break signal again so that __check_break finds it pending. If that call
        // returns, the match is tried again.
        IExec->SetSignal(IExec, ctx->break_signal_mask, ctx->break_signal_mask);
        __check_break(ctx);
        __set_requester_window(reinterpret_cast<APTR>(-1));
        // An interrupted MatchFirst starts over, so its anchor is ended first; MatchNext carries
        // on from the anchor's current state.
        if (first) IDOS->MatchEnd(IDOS, anchor);
    }
}

// Common failure exit of __expand_wildcards. The caller's requester window is restored before
// perror prints, and the -1 makes __argv_build fail.
int32 out_of_memory(runtime_context *ctx, APTR window)
{
    release_anchor(ctx);
    __set_errno_r(ctx, 12); // ENOMEM
    __set_requester_window(window);
    perror(ctx->argv[0]);
    return -1;
}

} // namespace

// Replaces ctx->argv by a vector with the matching names filled in, or leaves it untouched if
// nothing matched. Returns 0 in both cases and -1 when memory runs out.
extern "C" int32 __expand_wildcards(void)
{
    runtime_context *ctx = get_runtime_context();
    // A window of -1 suppresses system requesters while patterns are tried, for example for a
    // volume that isn't mounted. Each way out restores the old value.
    APTR window = __set_requester_window(reinterpret_cast<APTR>(-1));
    if (ctx->argc == 0 || !ctx->argv) {
        __set_requester_window(window);
        return 0;
    }
    AnchorPath *anchor = static_cast<AnchorPath *>(IDOS->AllocDosObjectTags(
        IDOS, DOS_ANCHORPATH, ADO_Strlen, 2048,
        ADO_Mask, ctx->break_checks_enabled ? ctx->break_signal_mask : 0, TAG_DONE));
    if (!anchor) return out_of_memory(ctx, window);
    // Stored in the context at once, so that __free_wildcard_anchor can release it if the program
    // ends during a match.
    ctx->wildcard_anchor = anchor;

    uint32 capacity = static_cast<uint32>(ctx->argc) + 8, count = 0;
    arg_entry *entries = static_cast<arg_entry *>(__malloc_r(ctx, capacity * sizeof(arg_entry)));
    if (!entries) return out_of_memory(ctx, window);
    bool any_expanded = false;
    char parsed[2048];

    auto add = [&](char *text, bool expanded) -> bool {
        if (count == capacity) {
            capacity *= 2;
            arg_entry *grown =
                static_cast<arg_entry *>(realloc(entries, capacity * sizeof(arg_entry)));
            if (!grown) return false;
            entries = grown;
        }
        entries[count].text = text;
        entries[count].expanded = expanded;
        count++;
        return true;
    };

    for (int32 i = 0; i < ctx->argc; i++) {
        char *arg = ctx->argv[i];
        if (i == 0 || is_quoted(i)) {
            if (!add(arg, false)) return out_of_memory(ctx, window);
            continue;
        }
        // A '*' not escaped by an apostrophe becomes "#?".
        uint32 stars = 0, len = strlen(arg);
        // Counts first because each replaced star lengthens the text by one: "*.c" has length 3
        // and one star, so the copy "#?.c" takes 5 bytes with its NUL.
        for (uint32 k = 0; k < len; k++)
            if (arg[k] == '*' && (k == 0 || arg[k - 1] != '\'')) stars++;
        char *pattern = arg;
        char *copy = nullptr;
        if (stars) {
            copy = static_cast<char *>(__malloc_r(ctx, len + 1 + stars));
            if (!copy) return out_of_memory(ctx, window);
            char *d = copy;
            for (uint32 k = 0; k < len; k++) {
                if (arg[k] == '*' && (k == 0 || arg[k - 1] != '\'')) {
                    *d++ = '#';
                    *d++ = '?';
                } else {
                    *d++ = arg[k];
                }
            }
            *d = 0;
            pattern = copy;
        }
        bool matched = false;
        // Only the return value matters here: 1 or more means the text holds wildcards. The parsed
        // form isn't used, since MatchFirst takes the pattern itself.
        if (IDOS->ParsePattern(IDOS, pattern, parsed, sizeof parsed) >= 1) {
            for (int32 r = match(ctx, anchor, pattern, true); r == 0;
                 r = match(ctx, anchor, pattern, false)) {
                uint32 n = strlen(anchor->full_name);
                char *name = static_cast<char *>(__malloc_r(ctx, n + 1));
                if (!name) return out_of_memory(ctx, window);
                // The anchor's buffer is reused by the next match, so each name gets its own copy,
                // NUL included.
                for (uint32 k = 0; k <= n; k++) name[k] = anchor->full_name[k];
                if (!add(name, true)) return out_of_memory(ctx, window);
                matched = true;
            }
            IDOS->MatchEnd(IDOS, anchor);
        }
        if (copy) __free_r(ctx, copy);
        if (matched) any_expanded = true;
        else if (!add(arg, false)) return out_of_memory(ctx, window);
    }

    if (any_expanded) {
        char **fresh = static_cast<char **>(__malloc_r(ctx, (count + 1) * sizeof(char *)));
        if (!fresh) return out_of_memory(ctx, window);
        for (uint32 k = 0; k < count; k++) fresh[k] = entries[k].text;
        fresh[count] = nullptr;
        for (uint32 k = 0; k < count;) {
            uint32 end = k;
            while (end < count && entries[end].expanded) end++;
            // Sorts one run of expanded names; arguments that weren't expanded keep their place
            // between the runs.
            if (end - k >= 2) qsort(fresh + k, end - k, sizeof(char *), __compare_arg_names);
            // At an entry that wasn't expanded the run is empty (end == k), so k must move on by
            // one or the loop would never end.
            k = end > k ? end : k + 1;
        }
        ctx->argv = fresh;
        ctx->argc = static_cast<int32>(count);
    }
    // Frees only the table; the strings live on in the argument vector.
    __free_r(ctx, entries);
    release_anchor(ctx);
    __set_requester_window(window);
    return 0;
}

// Builds argc and argv in the context; returns 1 on success and 0 on failure. A Workbench start
// has no command line, so argv carries the startup message and argc is 0.
extern "C" int32 __argv_build(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx->wb_startup) {
        ctx->argv = static_cast<char **>(ctx->wb_startup);
        ctx->argc = 0;
        return 1;
    }
    bool expand = ctx->unix_paths && ctx->wildcard_expansion &&
                  !IDOS->FindVar(IDOS, "DISABLE_COMMANDLINE_WILDCARD_EXPANSION", LV_VAR);

    const char *args = IDOS->GetArgStr(IDOS);
    if (!args) return 0;
    while (*args && is_blank(static_cast<uint8>(*args))) args++;
    uint32 len = strlen(args);
    while (len > 0 && is_blank(static_cast<uint8>(args[len - 1]))) len--;
    // The extra byte is already zero, so copying len characters leaves a terminated string.
    command_copy = static_cast<char *>(alloc_cleared(len + 1));
    if (!command_copy) return 0;
    for (uint32 i = 0; i < len; i++) command_copy[i] = args[i];

    // First pass on a scratch copy: count the words.
    uint32 words = 0;
    {
        // Splitting writes NULs and shrinks escapes in place, so counting on command_copy would
        // spoil it for the second pass.
        char *scratch = static_cast<char *>(alloc_cleared(len + 1));
        if (!scratch) return 0;
        for (uint32 i = 0; i < len; i++) scratch[i] = args[i];
        for_each_word(scratch, [&](char *, bool) {
            words++;
            return true;
        });
        IExec->FreeVec(IExec, scratch);
    }
    // Two slots beyond the words: the program name in front and the closing null pointer. For a "b
    // c" that makes four.
    first_argv = static_cast<char **>(alloc_cleared((words + 2) * sizeof(char *)));
    if (!first_argv) return 0;
    ctx->argv = first_argv;

    // The plain program name stays in place if the path record can't be allocated or the
    // conversion fails.
    first_argv[0] = ctx->program_name;
    if (ctx->unix_paths) {
        argv0_record = static_cast<char *>(alloc_cleared(sizeof(path_work_record)));
        const char *name = ctx->program_name;
        if (argv0_record &&
            amiga_path_to_unix(&name, reinterpret_cast<path_work_record *>(argv0_record)) >= 0)
            first_argv[0] = const_cast<char *>(name);
    }
    int32 argc = 1;
    bool marked = for_each_word(command_copy, [&](char *word, bool quoted) {
        // Marks are needed only when expansion follows, and must be set under the index the word
        // is about to take in argv.
        if (quoted && expand && __mark_quoted_arg(argc) < 0) return false;
        first_argv[argc++] = word;
        return true;
    });
    if (!marked) return 0;
    first_argv[argc] = nullptr;
    // Must be set before the expansion, which reads the argument count from the context.
    ctx->argc = argc;
    if (expand && __expand_wildcards() < 0) return 0;
    if (quoted_bits) __free_r(ctx, quoted_bits);
    quoted_bits = nullptr;
    quoted_bits_size = 0;
    return 1;
}

// Frees what __argv_build allocated with AllocVecTags. After a Workbench start argv is the startup
// message, which isn't freed here.
extern "C" void __free_argv(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx && !ctx->wb_startup) {
        IExec->FreeVec(IExec, first_argv);
        IExec->FreeVec(IExec, command_copy);
        IExec->FreeVec(IExec, argv0_record);
        ctx->argv = nullptr;
        ctx->argc = 0;
    }
    // The bitmap is still there if __argv_build failed before its own release of it.
    if (quoted_bits && ctx) __free_r(ctx, quoted_bits);
    quoted_bits = nullptr;
    quoted_bits_size = 0;
    first_argv = nullptr;
    command_copy = nullptr;
    argv0_record = nullptr;
}

extern "C" void __free_wildcard_anchor(void)
{
    runtime_context *ctx = get_runtime_context();
    if (ctx) release_anchor(ctx);
}
