/* Terminal capabilities from hostile entries, run under the strict
 * allocator (which ends the program when a block's bounds are overrun):
 * values whose backslash sits before a ':' must not run on to the next
 * field, a tc name must fit its room, and an entry chain longer than the
 * 2,048 bytes a caller's buffer has fails with nothing written past them. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

/* "x:co#80:<field>a\:" followed by n copies of fill and ":". */
char *entry_with_tail(const char *field, size_t n, char fill)
{
    const char head[] = "x:co#80:";
    size_t f = strlen(field);
    char *text = (char *)malloc(sizeof head + f + 3 + n + 2);
    char *p = text;
    memcpy(p, head, sizeof head - 1);
    p += sizeof head - 1;
    memcpy(p, field, f);
    p += f;
    memcpy(p, "a\\:", 3);
    p += 3;
    memset(p, fill, n);
    p += n;
    *p++ = ':';
    *p = '\0';
    return text;
}

KT_TEST(backslash_before_a_colon_ends_the_value)
{
    setenv("TERM", "x", 1);
    char *text = entry_with_tail("st=", 2000, 'B');
    setenv("TERMCAP", text, 1);
    free(text);
    KT_EQ_INT(tgetent(nullptr, "x"), 1);
    /* The value is "a" and the backslash, sized by the field up to ':'. */
    char *s = tgetstr("st", nullptr);
    KT_EQ_STR(s, "a\\");
    free(s);
    char area[8], *p = area;
    KT_EQ_STR(tgetstr("st", &p), "a\\");
    KT_EQ_PTR(p, area + 3);
    /* Blocks made after it are whole. */
    for (int i = 0; i < 8; i++) {
        char *b = (char *)malloc(16);
        memset(b, 'c', 16);
        free(b);
    }
    KT_EQ_INT(tgetnum("co"), 80);
}

KT_TEST(tc_name_with_a_backslash_before_a_colon)
{
    setenv("TERM", "x", 1);
    char *text = entry_with_tail("tc=", 300, 'B');
    setenv("TERMCAP", text, 1);
    free(text);
    /* The type named is "a\", which the database does not hold. */
    KT_EQ_INT(tgetent(nullptr, "x"), -1);
    char bp[2048];
    KT_EQ_INT(tgetent(bp, "x"), -1);
}

/* An entry text of n bytes: "x:co#80:" and then a field padded to size. */
char *entry_of(size_t n, const char *tail)
{
    char *text = (char *)malloc(n + 1);
    const char head[] = "x:co#80:pd=";
    size_t t = strlen(tail);
    memcpy(text, head, sizeof head - 1);
    memset(text + sizeof head - 1, 'p', n - (sizeof head - 1) - t);
    memcpy(text + n - t, tail, t);
    text[n] = '\0';
    return text;
}

void write_file(const char *name, const char *text)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write(fd, text, strlen(text));
    close(fd);
}

KT_TEST(caller_buffer_holds_at_most_2048_bytes)
{
    static char room[4096];
    setenv("TERM", "x", 1);
    /* An inline entry: 2,047 bytes and its NUL fit, 2,048 do not; one of
       3,000 bytes fails and writes nothing past the buffer's 2,048. */
    static const struct {
        size_t length;
        int result;
    } inline_cases[] = {{2047, 1}, {2048, -1}, {3000, -1}};
    KT_FOR_CASES(i, inline_cases) {
        char *text = entry_of(inline_cases[i].length, ":");
        setenv("TERMCAP", text, 1);
        memset(room, 0x5A, sizeof room);
        errno = 0;
        KT_EQ_INT(tgetent(room, "x"), inline_cases[i].result);
        bool untouched = true;
        for (size_t k = 2048; k < sizeof room; k++) untouched &= room[k] == 0x5A;
        KT_CHECK(untouched);
        if (inline_cases[i].result == 1) {
            KT_EQ_STR(room, text);
            KT_EQ_INT(tgetnum("co"), 80);
        } else {
            KT_EQ_INT(errno, ERANGE);
            KT_EQ_INT(room[0], 0);
            KT_EQ_INT(tgetnum("co"), -1);
        }
        free(text);
    }

    /* A chain through the database file: each entry alone fits, together
       they do not. */
    char *first = entry_of(1500, ":tc=second:\n");
    char *second = (char *)malloc(1600);
    strcpy(second, "second:li#24:");
    memset(second + 13, 'q', 1500);
    strcpy(second + 1513, ":\n");
    char *file = (char *)malloc(strlen(first) + strlen(second) + 1);
    strcpy(file, first);
    strcat(file, second);
    write_file("T:tc_chain", file);
    setenv("TERM", "elsewhere", 1);
    setenv("TERMCAP", "T:tc_chain", 1);
    memset(room, 0x5A, sizeof room);
    errno = 0;
    KT_EQ_INT(tgetent(room, "x"), -1);
    KT_EQ_INT(errno, ERANGE);
    bool untouched = true;
    for (size_t k = 2048; k < sizeof room; k++) untouched &= room[k] == 0x5A;
    KT_CHECK(untouched);
    /* Each alone is read into the buffer; without a buffer the chain is the
       library's and has no bound. */
    KT_EQ_INT(tgetent(room, "second"), 1);
    KT_EQ_INT(tgetnum("li"), 24);
    KT_EQ_INT(tgetent(nullptr, "x"), 1);
    KT_EQ_INT(tgetnum("co"), 80);
    KT_EQ_INT(tgetnum("li"), 24);
    free(first);
    free(second);
    free(file);
    setenv("TERM", "amiga-kelto", 1);
    unsetenv("TERMCAP");
}

} // namespace

KT_MAIN(backslash_before_a_colon_ends_the_value, tc_name_with_a_backslash_before_a_colon,
        caller_buffer_holds_at_most_2048_bytes)
