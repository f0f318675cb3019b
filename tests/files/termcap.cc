/* Terminal capabilities: the console's entry in "ENV:termcap.os4", TERMCAP
 * as an entry and as a file name, tc= chains and cancelled fields, decoding
 * of string values, tgoto/tparam expansion and tputs padding. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <termcap.h>
#include <unistd.h>

#include "kelto_test.h"

namespace {

void make_file(const char *name, const char *text, size_t n)
{
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    write(fd, text, n);
    close(fd);
}

void use_database(const char *file)
{
    setenv("TERM", "not-looked-up", 1);
    setenv("TERMCAP", file, 1);
}

char output[256];
int output_count;
int count_putc(int c)
{
    if (output_count < (int)sizeof output) output[output_count] = (char)c;
    output_count++;
    return c + 1000;
}

KT_TEST(console_entry_from_the_system_database)
{
    unsetenv("TERMCAP");
    KT_EQ_STR(getenv("TERM"), "amiga-kelto");
    KT_EQ_INT(tgetent(nullptr, "amiga-kelto"), 1);
    KT_EQ_INT(tgetnum("co"), 80);
    KT_EQ_INT(tgetnum("li"), 24);
    KT_EQ_INT(tgetflag("am"), 1);
    KT_EQ_INT(tgetflag("xx"), 0);
    KT_EQ_INT(tgetnum("am"), -1);
    char *cm = tgetstr("cm", nullptr);
    KT_EQ_STR(cm, "\033[%i%d;%dH");
    KT_EQ_STR(tgoto(cm, 10, 5), "\033[6;11H");
    KT_EQ_STR(tgoto(cm, 4, 9), "\033[10;5H");
    char area[64], *p = area;
    KT_EQ_STR(tgetstr("ku", &p), "\233A");
    KT_EQ_PTR(p, area + 3);
    KT_EQ_STR(tgetstr("kb", &p), "\b");
    KT_EQ_PTR(p, area + 5);
    free(cm);
    // The caller's buffer receives the entry.
    char bp[2048];
    KT_EQ_INT(tgetent(bp, "kelto"), 1);
    KT_CHECK(strstr(bp, ":co#80:") != nullptr);
    errno = 0;
    KT_EQ_INT(tgetent(nullptr, "no-such-terminal"), -1);
    KT_EQ_INT(errno, 0);
    KT_EQ_INT(tgetent(nullptr, nullptr), -1);
}

const char database[] =
    "# a comment line: tc=base:\n"
    "\n"
    "base|the base entry:co#80:li#24:ks=\\E[?1h:up=\\EA:\\\n"
    "\t:ce=\\E[K:\n"
    "derived|long|na\\\n"
    "  me:co#132:ks@:tc=base:\n"
    "loop-a:co#1:tc=loop-b:\n"
    "loop-b:li#2:tc=loop-a:\n"
    "dangling:co#3:tc=nowhere:\n"
    "codes:s1=\\101\\e\\n^?^a\\^\\\\\\:x\\q\\0:s4=x\\q\\0z:s2=^:s3=ab\\\n";

KT_TEST(database_file_named_by_termcap)
{
    make_file("T:tc_db", database, sizeof database - 1);
    use_database("T:tc_db");
    KT_EQ_INT(tgetent(nullptr, "derived"), 1);
    KT_EQ_INT(tgetnum("co"), 132);   /* the entry's own value comes first */
    KT_EQ_INT(tgetnum("li"), 24);    /* from the referenced entry */
    KT_EQ_PTR(tgetstr("ks", nullptr), nullptr); /* cancelled */
    char area[64], *p = area;
    KT_EQ_STR(tgetstr("ce", &p), "\033[K"); /* after a continuation */
    /* A name split by a continuation matches; so does an alias. */
    KT_EQ_INT(tgetent(nullptr, "name"), 1);
    KT_EQ_INT(tgetent(nullptr, "long"), 1);
    KT_EQ_INT(tgetnum("co"), 132);
    /* Names match whole: a prefix or a comment's tc does not. */
    KT_EQ_INT(tgetent(nullptr, "bas"), -1);
    KT_EQ_INT(tgetent(nullptr, "a"), -1);
    KT_EQ_INT(tgetent(nullptr, "dangling"), -1);
    /* A loop of tc references ends. */
    errno = 0;
    KT_EQ_INT(tgetent(nullptr, "loop-a"), -1);
    KT_EQ_INT(errno, ELOOP);
    /* Decoding: octal, \E, \n, ^?, ^a, \^, \\; a ':' ends the value also
       after a backslash, which then stands for itself. */
    KT_EQ_INT(tgetent(nullptr, "codes"), 1);
    p = area;
    KT_EQ_MEM(tgetstr("s1", &p), "A\033\n\177\001^\\\\", 9);
    KT_EQ_PTR(p, area + 9);
    /* An unknown escape stands for its character; \0 is a NUL, which ends
       the string early (the area still takes the whole value). */
    KT_EQ_MEM(tgetstr("s4", &p), "xq\0z", 5);
    KT_EQ_PTR(p, area + 14);
    KT_EQ_STR(tgetstr("s2", &p), "^");
    KT_EQ_STR(tgetstr("s3", &p), "ab");
    /* A missing database file. */
    use_database("T:tc_missing");
    errno = 0;
    KT_EQ_INT(tgetent(nullptr, "base"), -1);
    KT_EQ_INT(errno, ENOENT);
}

KT_TEST(line_longer_than_the_buffer)
{
    static char text[30000];
    size_t n = 0;
    const char head[] = "small:co#5:\nhuge:co#7:s1=";
    memcpy(text + n, head, sizeof head - 1);
    n += sizeof head - 1;
    for (int i = 0; i < 20000; i++) text[n++] = (char)('a' + i % 26);
    memcpy(text + n, ":li#9:\nafter:co#11:\n", 20);
    n += 20;
    make_file("T:tc_huge", text, n);
    use_database("T:tc_huge");
    KT_EQ_INT(tgetent(nullptr, "huge"), 1);
    KT_EQ_INT(tgetnum("li"), 9);
    char *s = tgetstr("s1", nullptr);
    KT_CHECK(s != nullptr);
    if (s) {
        KT_EQ_INT(strlen(s), 20000);
        KT_EQ_INT(s[19999], 'a' + 19999 % 26);
    }
    free(s);
    KT_EQ_INT(tgetent(nullptr, "after"), 1);
    KT_EQ_INT(tgetnum("co"), 11);
}

KT_TEST(termcap_as_an_inline_entry)
{
    setenv("TERM", "mine", 1);
    setenv("TERMCAP", "mine|my terminal:co#99:cl=\\E[H:", 1);
    KT_EQ_INT(tgetent(nullptr, "mine"), 1);
    KT_EQ_INT(tgetnum("co"), 99);
    char area[16], *p = area;
    KT_EQ_STR(tgetstr("cl", &p), "\033[H");
    /* With a tc field the named entry of the database follows it. */
    setenv("TERMCAP", "mine:co#99:tc=amiga-kelto:", 1);
    char bp[2048];
    KT_EQ_INT(tgetent(bp, "mine"), 1);
    KT_EQ_INT(tgetnum("co"), 99);
    KT_EQ_INT(tgetnum("li"), 24);
    KT_CHECK(strncmp(bp, "mine:co#99:", 11) == 0);
    /* Another type than TERM: TERMCAP names a file. */
    errno = 0;
    KT_EQ_INT(tgetent(nullptr, "amiga-kelto"), -1);
    KT_EQ_INT(errno, ENXIO); /* no device "mine:" */
    setenv("TERM", "amiga-kelto", 1);
    unsetenv("TERMCAP");
}

KT_TEST(tputs_padding)
{
    static const struct {
        const char *str;
        int affcnt;
        short speed;
        int pads;
    } cases[] = {
        {"20*\033[K", 3, 13, 57}, /* 60 ms at 9600 bits/s */
        {"20*\033[K", 3, 0, 0},   /* no speed: no padding */
        {"20\033[K", 3, 13, 18},
        {"3.5\033[K", 1, 13, 2},
        {"100\033[K", 1, 1, 1},   /* 50 characters per 10 s */
        {"\033[K", 1, 13, 0},
        {"5\033[K", 1, 99, 57},    /* out of range: the fastest */
    };
    KT_FOR_CASES(i, cases)
    {
        PC = 'x';
        ospeed = cases[i].speed;
        output_count = 0;
        int r = tputs(cases[i].str, cases[i].affcnt, count_putc);
        KT_EQ_INT(output_count, 3 + cases[i].pads);
        KT_EQ_MEM(output, "\033[K", 3);
        KT_EQ_INT(r, cases[i].pads ? 'x' + 1000 : 0);
        if (output_count > 3) KT_EQ_INT(output[output_count - 1], 'x');
    }
    ospeed = 0;
    KT_EQ_INT(tputs(nullptr, 1, count_putc), 0);
}

KT_TEST(parameter_expansion)
{
    static const struct {
        const char *format;
        int a0, a1, a2, a3;
        const char *want;
    } cases[] = {
        {"%d;%d", 7, -12, 0, 0, "7;-12"},
        {"%2/%3/%3", 5, 42, 1234, 0, "05/042/1234"},
        {"%r%d,%d", 1, 2, 0, 0, "2,1"},
        {"%i%d,%d", 1, 2, 0, 0, "2,3"},
        {"%>\x05\x10%d", 6, 0, 0, 0, "22"},
        {"%>\x05\x10%d", 5, 0, 0, 0, "5"},
        {"%B%d", 42, 0, 0, 0, "66"},
        {"%D%d", 20, 0, 0, 0, "12"},
        {"%f%d%b%b%d", 1, 2, 0, 0, "21"},
        {"%a+c\x05%d", 10, 0, 0, 0, "15"},
        {"%a=c\x45%d", 10, 0, 0, 0, "69"},
        {"%a*p\x41%d", 3, 4, 0, 0, "12"},
        {"%+ %.", 1, 65, 0, 0, "!A"},
        {"%n%d", 1, 0, 0, 0, "97"},
        {"%%%q", 0, 0, 0, 0, "%q"},
        {"%C ", 200, 0, 0, 0, "\002("},
        {"end%", 0, 0, 0, 0, "end"},
    };
    KT_FOR_CASES(i, cases)
    {
        char out[64];
        KT_EQ_STR(tparam(cases[i].format, out, sizeof out, cases[i].a0, cases[i].a1,
                         cases[i].a2, cases[i].a3),
                  cases[i].want);
    }
    /* An output that outgrows the caller's buffer moves to one of its own. */
    char small[8];
    char *big = tparam("%d:%d:%d:%d", small, sizeof small, 1000000, 2000000, 3000000, 4000000);
    KT_CHECK(big != small);
    KT_EQ_STR(big, "1000000:2000000:3000000:4000000");
    if (big != small) free(big);
    KT_EQ_PTR(tgoto(nullptr, 1, 1), nullptr);
}

KT_TEST(tgoto_avoids_nul_tab_and_newline)
{
    UP = nullptr;
    BC = nullptr;
    KT_EQ_STR(tgoto("%.%.", 0, 9), "\t\200");
    UP = (char *)"U";
    BC = (char *)"B";
    /* Line 9 becomes 11 (two lines up), column 0 becomes 1 (one back). */
    KT_EQ_STR(tgoto("%.%.", 0, 9), "\013\001UUB");
    /* After %r the second argument is the line. */
    KT_EQ_STR(tgoto("%r%.%.", 10, 3), "\013\003B");
    UP = nullptr;
    BC = nullptr;
}

} // namespace

KT_MAIN(console_entry_from_the_system_database, database_file_named_by_termcap,
        line_longer_than_the_buffer, termcap_as_an_inline_entry, tputs_padding,
        parameter_expansion, tgoto_avoids_nul_tab_and_newline)
