/* setlocale, localeconv and nl_langinfo: category numbers, queries, names
 * opened through locale.library (English and German), the converter
 * charsets, MB_CUR_MAX, refused names and the platform's conventions. */
#include <errno.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "kelto_test.h"

KT_TEST(start_state)
{
    KT_EQ_STR(setlocale(LC_ALL, NULL), "C-UTF-8");
    KT_EQ_STR(setlocale(LC_CTYPE, ""), "C-UTF-8");
    KT_EQ_STR(setlocale(LC_IDENTIFICATION, NULL), "C-UTF-8");
    KT_EQ_INT(MB_CUR_MAX, 1);
    KT_EQ_STR(nl_langinfo(CODESET), "UTF-8");
}

KT_TEST(bad_categories)
{
    static const int bad[] = {13, -1, 100, INT_MIN};
    KT_FOR_CASES(i, bad) {
        errno = 0;
        KT_EQ_PTR(setlocale(bad[i], "C"), NULL);
        KT_EQ_INT(errno, EINVAL);
    }
    KT_EQ_STR(setlocale(LC_ALL, NULL), "C-UTF-8");
}

/* The converter charsets are selected with or without locale.library. */
KT_TEST(converter_charsets)
{
    KT_EQ_STR(setlocale(LC_CTYPE, "C-SJIS"), "C-SJIS");
    KT_EQ_INT(MB_CUR_MAX, 2);
    KT_EQ_STR(nl_langinfo(CODESET), "SJIS");
    wchar_t wc = 0;
    KT_EQ_INT(mbrtowc(&wc, "\x82\xA0", 2, NULL), 2);
    KT_EQ_HEX(wc, 0x82A0);
    KT_EQ_STR(setlocale(LC_ALL, "C-JIS"), "C-JIS");
    KT_EQ_INT(MB_CUR_MAX, 8);
    KT_EQ_STR(setlocale(LC_CTYPE, NULL), "C-JIS");
    KT_EQ_STR(setlocale(LC_CTYPE, "C-EUCJP"), "C-EUCJP");
    KT_EQ_INT(MB_CUR_MAX, 2);
    KT_EQ_STR(nl_langinfo(CODESET), "EUCJP");
    /* Another category changes neither MB_CUR_MAX nor the converters. */
    KT_EQ_STR(setlocale(LC_TIME, "C-UTF-8"), "C-UTF-8");
    KT_EQ_INT(MB_CUR_MAX, 2);
    /* The categories differ: LC_ALL answers with all of them. */
    KT_EQ_STR(setlocale(LC_ALL, NULL),
              "LC_COLLATE=C-JIS;LC_CTYPE=C-EUCJP;LC_MONETARY=C-JIS;LC_NUMERIC=C-JIS;"
              "LC_TIME=C-UTF-8;LC_MESSAGES=C-JIS;LC_PAPER=C-JIS;LC_NAME=C-JIS;LC_ADDRESS=C-JIS;"
              "LC_TELEPHONE=C-JIS;LC_MEASUREMENT=C-JIS;LC_IDENTIFICATION=C-JIS");
    KT_EQ_STR(setlocale(LC_CTYPE, "C"), "C");
    KT_EQ_INT(MB_CUR_MAX, 1);
    KT_EQ_INT(mbrtowc(&wc, "\xE9", 1, NULL), 1);
    KT_EQ_HEX(wc, 0xE9);
    KT_EQ_STR(setlocale(LC_ALL, "C-UTF-8"), "C-UTF-8");
}

/* Saving the whole state with a query of LC_ALL and restoring it with that
   text gives every category its name back; "POSIX" is "C". */
KT_TEST(save_and_restore_all_categories)
{
    static const int categories[] = {LC_COLLATE, LC_CTYPE,   LC_MONETARY, LC_NUMERIC,
                                     LC_TIME,    LC_MESSAGES, LC_PAPER,   LC_NAME,
                                     LC_ADDRESS, LC_TELEPHONE, LC_MEASUREMENT, LC_IDENTIFICATION};
    static const char *const names[] = {"C", "C-SJIS", "C-UTF-8", "C-JIS", "C-EUCJP", "C"};
    KT_EQ_STR(setlocale(LC_ALL, "C-UTF-8"), "C-UTF-8");
    KT_FOR_CASES(i, categories) KT_CHECK(setlocale(categories[i], names[i % 6]) != NULL);
    char saved[1024];
    const char *all = setlocale(LC_ALL, NULL);
    KT_CHECK(all != NULL && strlen(all) < sizeof saved);
    strcpy(saved, all ? all : "");
    KT_EQ_STR(setlocale(LC_ALL, "C"), "C");
    KT_EQ_INT(MB_CUR_MAX, 1);
    KT_EQ_STR(setlocale(LC_ALL, saved), saved);
    KT_FOR_CASES(i, categories) KT_EQ_STR(setlocale(categories[i], NULL), names[i % 6]);
    KT_EQ_INT(MB_CUR_MAX, 2); /* LC_CTYPE is C-SJIS again */
    KT_EQ_STR(nl_langinfo(CODESET), "SJIS");
    /* Texts that are no such answer change nothing. */
    static const char *const bad[] = {
        "LC_COLLATE=C",
        "LC_COLLATE=C;LC_COLLATE=C;LC_MONETARY=C;LC_NUMERIC=C;LC_TIME=C;LC_MESSAGES=C;"
        "LC_PAPER=C;LC_NAME=C;LC_ADDRESS=C;LC_TELEPHONE=C;LC_MEASUREMENT=C;LC_IDENTIFICATION=C",
        "LC_COLLATE=;LC_CTYPE=C;LC_MONETARY=C;LC_NUMERIC=C;LC_TIME=C;LC_MESSAGES=C;"
        "LC_PAPER=C;LC_NAME=C;LC_ADDRESS=C;LC_TELEPHONE=C;LC_MEASUREMENT=C;LC_IDENTIFICATION=C",
        "LC_COLLATE=C;LC_CTYPE=C;LC_MONETARY=C;LC_NUMERIC=C;LC_TIME=C;LC_MESSAGES=C;"
        "LC_PAPER=C;LC_NAME=C;LC_ADDRESS=C;LC_TELEPHONE=C;LC_MEASUREMENT=C;LC_IDENTIFICATION=C;x",
        "LC_ALL=C",
    };
    KT_FOR_CASES(i, bad) {
        errno = 0;
        KT_EQ_PTR(setlocale(LC_ALL, bad[i]), NULL);
        KT_EQ_INT(errno, EINVAL);
        KT_EQ_STR(setlocale(LC_ALL, NULL), saved);
    }
    /* Categories all alike again: the one name. */
    KT_EQ_STR(setlocale(LC_ALL, "C-UTF-8"), "C-UTF-8");
    KT_EQ_STR(setlocale(LC_ALL, NULL), "C-UTF-8");
    KT_EQ_STR(setlocale(LC_ALL, "POSIX"), "C");
    KT_EQ_STR(setlocale(LC_NUMERIC, "POSIX"), "C");
    KT_EQ_STR(setlocale(LC_ALL, NULL), "C");
    KT_EQ_INT(MB_CUR_MAX, 1);
    KT_EQ_STR(setlocale(LC_ALL, "C-UTF-8"), "C-UTF-8");
}

/* Names of 256 bytes or more are refused before anything is opened or
   copied; the state stays as it was. */
KT_TEST(long_names)
{
    static char name[301];
    memset(name, 'x', 300);
    name[300] = 0;
    errno = 0;
    KT_EQ_PTR(setlocale(LC_ALL, name), NULL);
    KT_EQ_INT(errno, ENAMETOOLONG);
    name[256] = 0;
    errno = 0;
    KT_EQ_PTR(setlocale(LC_CTYPE, name), NULL);
    KT_EQ_INT(errno, ENAMETOOLONG);
    KT_EQ_STR(setlocale(LC_ALL, NULL), "C-UTF-8");
    KT_EQ_STR(setlocale(LC_CTYPE, NULL), "C-UTF-8");
    name[255] = 0; /* fits the buffer: goes to locale.library */
    errno = 0;
    char *r = setlocale(LC_NUMERIC, name);
#ifdef WITHOUT_LOCALE_LIBRARY
    KT_CHECK(r != NULL && strlen(r) == 255);
#else
    KT_EQ_PTR(r, NULL);
    KT_EQ_INT(errno, ENOENT);
#endif
    setlocale(LC_ALL, "C-UTF-8");
}

static void check_c_conventions(void)
{
    struct lconv *lc = localeconv();
    KT_EQ_STR(lc->decimal_point, ".");
    KT_EQ_STR(lc->thousands_sep, "");
    KT_EQ_STR(lc->grouping, "");
    KT_EQ_STR(lc->int_curr_symbol, "");
    KT_EQ_STR(lc->currency_symbol, "");
    KT_EQ_STR(lc->mon_decimal_point, "");
    KT_EQ_STR(lc->mon_thousands_sep, "");
    KT_EQ_STR(lc->mon_grouping, "");
    KT_EQ_STR(lc->positive_sign, "");
    KT_EQ_STR(lc->negative_sign, "");
    const char *bytes = &lc->int_frac_digits;
    for (int i = 0; i < 8; i++) KT_EQ_INT((unsigned char)bytes[i], CHAR_MAX);
}

KT_TEST(c_conventions)
{
    KT_EQ_INT(CHAR_MAX, 255);
    KT_EQ_INT(sizeof(struct lconv), 48);
    check_c_conventions();
    setlocale(LC_ALL, "C");
    check_c_conventions();
    setlocale(LC_ALL, "C-UTF-8");
}

#ifdef WITHOUT_LOCALE_LIBRARY
static const struct {
    const char *name;
    const char *codeset;
} codesets[] = {
    {"C-UTF-8", "UTF-8"},    {"C-SJIS", "SJIS"},          {"C-JIS", "JIS"},
    {"C-ASCII", "US-ASCII"}, {"C-ISO_8859-1", "ISO8859-1"}, {"C-ISO_8859-15", "ISO8859-15"},
    {"C-EUC", "EUC"},        {"xx.C-KOI8", "KOI8"},
};
#endif

KT_TEST(codeset_names)
{
#ifdef WITHOUT_LOCALE_LIBRARY
    KT_FOR_CASES(i, codesets) {
        KT_CHECK(setlocale(LC_CTYPE, codesets[i].name) != NULL);
        KT_EQ_STR(nl_langinfo(CODESET), codesets[i].codeset);
    }
    KT_EQ_STR(setlocale(LC_CTYPE, "C"), "C");
    KT_EQ_STR(nl_langinfo(CODESET), "US-ASCII");
#else
    /* Names other than the built-in and converter ones must open. */
    KT_EQ_PTR(setlocale(LC_CTYPE, "C-ISO_8859-1"), NULL);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_STR(setlocale(LC_CTYPE, "C"), "C");
    /* The platform's name for the user's locale: UTF-8. */
    KT_EQ_STR(nl_langinfo(CODESET), "UTF-8");
#endif
    KT_EQ_STR(nl_langinfo(7), "");
    KT_EQ_STR(nl_langinfo(AM_STR), "AM");
    KT_EQ_STR(nl_langinfo(PM_STR), "PM");
    setlocale(LC_ALL, "C-UTF-8");
}

#ifndef WITHOUT_LOCALE_LIBRARY
KT_TEST(platform_locales)
{
    /* The user's default locale is English. */
    KT_EQ_STR(nl_langinfo(D_FMT), "%m/%d/%y");
    KT_EQ_STR(nl_langinfo(T_FMT), "%H:%M:%S");
    KT_EQ_STR(nl_langinfo(RADIXCHAR), ".");
    KT_EQ_STR(nl_langinfo(THOUSEP), "");
    {
        /* Without groups in the locale the ' flag changes nothing. */
        char buf[32];
        KT_EQ_INT(snprintf(buf, sizeof buf, "%'d %'.1f", 1234567, 1234.5), 14);
        KT_EQ_STR(buf, "1234567 1234.5");
    }

    KT_EQ_STR(setlocale(LC_NUMERIC, "de_DE.UTF-8"), "de_DE.UTF-8");
    struct lconv *lc = localeconv();
    KT_EQ_STR(lc->decimal_point, ",");
    KT_EQ_STR(lc->thousands_sep, ".");
    KT_EQ_STR(lc->grouping, "\3");
    KT_EQ_STR(lc->currency_symbol, ""); /* LC_MONETARY is still C */
    KT_EQ_INT((unsigned char)lc->frac_digits, CHAR_MAX);
    /* strtod reads the LC_NUMERIC radix character. */
    char *end;
    KT_EQ_DBITS(strtod("3,25x", &end), 0x400A000000000000ull);
    KT_EQ_STR(end, "x");
    /* So does scanf. */
    double d = 0;
    KT_EQ_INT(sscanf("3,25;", "%lf", &d), 1);
    KT_EQ_DBITS(d, 0x400A000000000000ull);
    /* printf writes the radix character and, with the ' flag, the groups
       of LC_NUMERIC; the wide forms too. */
    static const struct {
        const char *fmt;
        int kind; /* 0 int, 1 double */
        double v;
        const char *want;
    } numeric[] = {
        {"%'d", 0, 1234567, "1.234.567"},
        {"%'d", 0, -123, "-123"},
        {"%'d", 0, -1234, "-1.234"},
        {"%'+12d|", 0, 1234567, "  +1.234.567|"},
        {"%'-12i|", 0, 1000, "1.000       |"},
        {"%'u", 0, 4000000000.0, "4.000.000.000"},
        {"%'x %'o", 0, 65536, "10000 200000"}, /* only decimal integers */
        {"%d %x", 0, 1234567, "1234567 12d687"},
        {"%f", 1, 1234567.25, "1234567,250000"},
        {"%'.2f", 1, 1234567.891, "1.234.567,89"},
        {"%'.0f", 1, 999.5, "1.000"},
        {"%'14.1f|", 1, -1234.25, "      -1.234,2|"},
        {"%'f", 1, 0.5, "0,500000"},
        {"%'g", 1, 1234567.0, "1,23457e+06"},
        {"%'g", 1, 123456.0, "123.456"},
        {"%.3e", 1, 1234.5, "1,234e+03"},
        {"%a", 1, 1.5, "0x1,8p+0"},
        {"%#.0f", 1, 3.0, "3,"},
    };
    KT_FOR_CASES(i, numeric) {
        char buf[64];
        wchar_t wbuf[64], wfmt[32];
        int r, wr;
        for (unsigned k = 0; (wfmt[k] = (wchar_t)(unsigned char)numeric[i].fmt[k]) != 0; k++) {
        }
        if (numeric[i].kind == 0) {
            r = snprintf(buf, sizeof buf, numeric[i].fmt, (unsigned)numeric[i].v, (unsigned)numeric[i].v);
            wr = swprintf(wbuf, 64, wfmt, (unsigned)numeric[i].v, (unsigned)numeric[i].v);
        } else {
            r = snprintf(buf, sizeof buf, numeric[i].fmt, numeric[i].v);
            wr = swprintf(wbuf, 64, wfmt, numeric[i].v);
        }
        KT_EQ_STR(buf, numeric[i].want);
        KT_EQ_INT(r, (int)strlen(numeric[i].want));
        KT_EQ_INT(wr, r);
        char narrowed[64];
        for (int k = 0; k <= wr && k < 63; k++) narrowed[k] = (char)wbuf[k];
        narrowed[63] = 0;
        KT_EQ_STR(narrowed, numeric[i].want);
    }
    KT_EQ_STR(setlocale(LC_MONETARY, "deutsch"), "deutsch");
    lc = localeconv();
    KT_EQ_STR(lc->currency_symbol, "\xE2\x82\xAC");
    KT_EQ_STR(lc->int_curr_symbol, "EUR ");
    KT_EQ_STR(lc->mon_decimal_point, ",");
    KT_EQ_STR(lc->negative_sign, "-");
    KT_EQ_INT(lc->frac_digits, 2);
    KT_EQ_INT(lc->int_frac_digits, 2);
    KT_EQ_INT(lc->p_cs_precedes, 0);
    KT_EQ_INT(lc->p_sep_by_space, 1);
    /* The English locale leaves its monetary numbers unset. */
    KT_EQ_STR(setlocale(LC_MONETARY, "en_US"), "en_US");
    lc = localeconv();
    KT_EQ_INT((unsigned char)lc->frac_digits, CHAR_MAX);
    KT_EQ_INT((unsigned char)lc->n_sign_posn, CHAR_MAX);

    /* LC_ALL with a platform name opens one object for all categories. */
    errno = 0;
    KT_EQ_STR(setlocale(LC_ALL, "de_DE"), "de_DE");
    KT_EQ_STR(localeconv()->decimal_point, ",");
    KT_EQ_STR(setlocale(LC_TIME, NULL), "de_DE");
    /* A platform name without the language_country form is set, and
       answered with the caller's text and ENOENT. */
    static const char deutsch[] = "deutsch";
    errno = 0;
    KT_EQ_PTR(setlocale(LC_ALL, deutsch), deutsch);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_STR(setlocale(LC_ALL, NULL), "deutsch");
    KT_EQ_INT(MB_CUR_MAX, 1);
    KT_EQ_STR(localeconv()->thousands_sep, ".");
    /* Unknown names change nothing. */
    errno = 0;
    KT_EQ_PTR(setlocale(LC_NUMERIC, "klingon"), NULL);
    KT_EQ_INT(errno, ENOENT);
    KT_EQ_STR(setlocale(LC_NUMERIC, NULL), "deutsch");
    KT_EQ_STR(localeconv()->decimal_point, ",");
    /* Back to C: the built-in values again. */
    KT_EQ_STR(setlocale(LC_ALL, "C"), "C");
    check_c_conventions();
    KT_EQ_DBITS(strtod("3,25", &end), 0x4008000000000000ull);
    KT_EQ_STR(end, ",25");
    setlocale(LC_ALL, "C-UTF-8");
}
#else
KT_TEST(platform_locales)
{
    /* Without the library every name is accepted and behaves as C. */
    KT_EQ_STR(setlocale(LC_NUMERIC, "de_DE"), "de_DE");
    check_c_conventions();
    KT_EQ_STR(nl_langinfo(RADIXCHAR), ".");
    KT_EQ_STR(nl_langinfo(D_FMT), "%m/%d/%y");
    setlocale(LC_ALL, "C-UTF-8");
}
#endif

KT_MAIN(start_state, bad_categories, converter_charsets, save_and_restore_all_categories, long_names, c_conventions,
        codeset_names, platform_locales)
