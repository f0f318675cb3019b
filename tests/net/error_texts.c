/* The resolver's error texts: gai_strerror's table, hstrerror's texts and
 * its buffer for other values, and the line herror prints. */
#include <netdb.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kelto_test.h"

/* Compares texts character for character, so a changed word or punctuation mark fails here. The
   first two tests check returned strings directly; the third goes through a helper that swaps
   descriptor 2 for a pipe, since herror returns nothing and only prints. */
KT_TEST(gai_texts)
{
    static const struct {
        int code;
        const char *text;
    } cases[] = {
        {0, "No error"},
        {EAI_AGAIN, "Temporary failure in name resolution"},
        {EAI_NODATA, "No address associated with nodename"},
        {EAI_NONAME, "Nodename nor servname provided, or not known"},
        {EAI_SYSTEM, "System error returned in errno"},
        {EAI_IDN_ENCODE, "Parameter string not correctly encoded"},
        {-13, "Unknown error"},
        {1, "Unknown error"},
    };
    KT_FOR_CASES(i, cases) KT_EQ_STR(gai_strerror(cases[i].code), cases[i].text);
}

KT_TEST(h_errno_texts)
{
    KT_EQ_STR(hstrerror(HOST_NOT_FOUND), "Unknown host");
    KT_EQ_STR(hstrerror(TRY_AGAIN), "Host name lookup failure; try again");
    KT_EQ_STR(hstrerror(NO_RECOVERY), "Unknown server error");
    KT_EQ_STR(hstrerror(NO_DATA), "No address associated with name");
    KT_EQ_STR(hstrerror(0), "Unknown resolver error 0");
    KT_EQ_STR(hstrerror(-7), "Unknown resolver error -7");
    /* The lowest 32-bit int, written as a difference because 2147483648 itself does not fit an
       int. */
    KT_EQ_STR(hstrerror(-2147483647 - 1), "Unknown resolver error -2147483648");
    KT_EQ_STR(hstrerror(12345), "Unknown resolver error 12345");
}

static void herror_line(const char *prefix, int value, const char *want)
{
    int p[2];
    KT_EQ_INT(pipe(p), 0);
    /* This copy is the only way back to the real stderr once descriptor 2 is replaced. */
    int saved = dup(2);
    KT_EQ_INT(dup2(p[1], 2), 2);
    h_errno = value;
    herror(prefix);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    /* With descriptor 2 restored, this was the last write end, so read returns 0 instead of
       blocking if nothing was printed. */
    close(p[1]);
    char got[128];
    ssize_t n = read(p[0], got, sizeof got - 1);
    close(p[0]);
    KT_CHECK(n >= 0);
    got[n < 0 ? 0 : n] = 0;
    KT_EQ_STR(got, want);
}

KT_TEST(herror_lines)
{
    herror_line("lookup", HOST_NOT_FOUND, "lookup: Unknown host\n");
    herror_line(NULL, TRY_AGAIN, "Host name lookup failure; try again\n");
    /* An empty prefix still gets the colon and blank; only NULL drops them. */
    herror_line("", NO_DATA, ": No address associated with name\n");
    herror_line("x", 99, "x: Unknown resolver error 99\n");
}

KT_MAIN(gai_texts, h_errno_texts, herror_lines)
