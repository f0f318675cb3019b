/* Error and signal texts: the texts by number, the unknown-number text of
 * strerror in its one buffer (including the most negative int), the EINVAL
 * and ERANGE failures of strerror_r that leave the buffer alone, and
 * strsignal's fixed list. */
#include <errno.h>
#include <limits.h>
#include <string.h>

#include "kelto_test.h"

/* Compares the library's message functions with literal tables, each row pairing a number with the
   exact text expected. Known error numbers go through both strerror and strerror_r, so the two
   must agree; numbers outside 1 to 89 and short buffers then provoke the failures. Where a test
   checks errno, it clears it before the call, since a value left by an earlier call would
   otherwise pass for the new one. */
KT_TEST(error_texts)
{
    static const struct {
        int number;
        const char *text;
    } cases[] = {
        {1, "Operation not permitted"},
        {2, "No such file or directory"},
        {9, "Bad file descriptor"},
        {12, "Cannot allocate memory"},
        {14, "Bad address"},
        {22, "Invalid argument"},
        {34, "Numerical result out of range"},
        {35, "Resource temporarily unavailable"},
        {47, "Address family not supported by protocol family"},
        {49, "Can't assign requested address"},
        {59, "Too many references: can't splice"},
        {63, "File name too long"},
        {69, "Disc quota exceeded"},
        {78, "Function not implemented"},
        {79, "Inappropriate file type or format"},
        {83, "No message of the desired type."},
        {84, "Value too large to be stored in data type."},
        {85, "Encoding error detected"},
        {89, "Not supported"},
    };
    KT_FOR_CASES(i, cases) {
        KT_EQ_STR(strerror(cases[i].number), cases[i].text);
        char buf[80];
        KT_EQ_INT(strerror_r(cases[i].number, buf, sizeof buf), 0);
        KT_EQ_STR(buf, cases[i].text);
    }
    /* Every known number has a text that fits 47 characters; 83 and 84
       alone end with a full stop. */
    for (int n = 1; n <= 89; n++) {
        char buf[80];
        kt_state.row = n;
        KT_EQ_INT(strerror_r(n, buf, sizeof buf), 0);
        unsigned long len = strlen(buf);
        KT_CHECK(len > 0 && len <= 47);
        KT_EQ_INT(buf[len - 1] == '.', n == 83 || n == 84);
        /* A number that fell through to the fallback text would still pass the length check, so
           the prefix is ruled out separately. */
        KT_CHECK(strncmp(buf, "Unknown", 7) != 0);
    }
    /* kt_fail_begin prints a row only when it is 0 or more, so -1 keeps the last n off later
       failures. */
    kt_state.row = -1;
}

KT_TEST(unknown_numbers)
{
    static const struct {
        int number;
        const char *text;
    } cases[] = {
        {0, "Unknown error 0"},
        {90, "Unknown error 90"},
        {-5, "Unknown error -5"},
        {1000000, "Unknown error 1000000"},
        {INT_MAX, "Unknown error 2147483647"},
        {INT_MIN, "Unknown error -2147483648"},
    };
    /* INT_MIN needs the digits 2147483648, one more than an int can hold, so a conversion that
       merely negates the int fails here. */
    KT_FOR_CASES(i, cases) {
        errno = 0;
        KT_EQ_STR(strerror(cases[i].number), cases[i].text);
        KT_EQ_INT(errno, EINVAL);
    }
    /* One buffer: the next call overwrites the text of the last. */
    char *first = strerror(14);
    /* 14 is a known number and 90 is not, so equal pointers show that both kinds of text are
       returned in the same storage. */
    char *second = strerror(90);
    KT_EQ_PTR(first, second);
    KT_EQ_STR(first, "Unknown error 90");
}

KT_TEST(reentrant_failures)
{
    char buf[32];
    memset(buf, 'x', sizeof buf);
    buf[31] = 0;
    errno = 0;
    /* "Invalid argument" has 16 characters and needs 17 bytes with its terminator: size 16 is one
       short, and 17 below is the smallest that works. */
    KT_EQ_INT(strerror_r(22, buf, 16), -1);
    KT_EQ_INT(errno, ERANGE);
    KT_EQ_INT(buf[0], 'x');
    errno = 0;
    KT_EQ_INT(strerror_r(22, buf, 17), 0);
    KT_EQ_STR(buf, "Invalid argument");
    memset(buf, 'x', 31);
    errno = 0;
    KT_EQ_INT(strerror_r(0, buf, sizeof buf), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(buf[0], 'x');
    errno = 0;
    KT_EQ_INT(strerror_r(90, buf, sizeof buf), -1);
    KT_EQ_INT(errno, EINVAL);
    errno = 0;
    /* Number 1 is known, so only the zero size can cause this failure, hence ERANGE and not
       EINVAL. */
    KT_EQ_INT(strerror_r(1, buf, 0), -1);
    KT_EQ_INT(errno, ERANGE);
}

KT_TEST(signal_texts)
{
    static const struct {
        int sig;
        const char *text;
    } cases[] = {
        {1, "Hangup"},
        {2, "Interrupt"},
        {5, "Trace/breakpoint trap"},
        {6, "Aborted"},
        {9, "Killed"},
        {14, "Timer signal from alarm"},
        {15, "Termination signal"},
        {21, "Stopped (tty input)"},
        {29, "File lock lost"},
        {31, "User-defined signal 2"},
        {0, "Unknown signal"},
        {32, "Unknown signal"},
        {-1, "Unknown signal"},
        {INT_MIN, "Unknown signal"},
    };
    /* 31 is the last signal with a text; 32, 0 and the negative rows lie just outside or far below
       the list. Unlike strerror, an unknown number must leave errno at 0. */
    KT_FOR_CASES(i, cases) {
        errno = 0;
        KT_EQ_STR(strsignal(cases[i].sig), cases[i].text);
        KT_EQ_INT(errno, 0);
    }
}

KT_MAIN(error_texts, unknown_numbers, reentrant_failures, signal_texts)
