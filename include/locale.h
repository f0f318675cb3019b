/* Locales. */
#ifndef _LOCALE_H
#define _LOCALE_H

#include <kelto/cdefs.h>
#include <kelto/types.h>
#define __need_NULL
#include <stddef.h>

/* Numbers the locale categories and declares setlocale, which selects a locale for one category
   or, with LC_ALL, for all of them, and localeconv, which reports the number and money formats. */
#define LC_ALL 0
#define LC_COLLATE 1
#define LC_CTYPE 2
#define LC_MONETARY 3
#define LC_NUMERIC 4
#define LC_TIME 5
#define LC_MESSAGES 6
#define LC_PAPER 7
#define LC_NAME 8
#define LC_ADDRESS 9
#define LC_TELEPHONE 10
#define LC_MEASUREMENT 11
#define LC_IDENTIFICATION 12

#ifndef __KELTO_DEF_locale_t
#define __KELTO_DEF_locale_t
typedef __kelto_locale_t locale_t;
#endif

/* The numeric and monetary conventions (the ISO C 1990 members). */
struct lconv {
    char *decimal_point;
    char *thousands_sep;
    char *grouping;
    char *int_curr_symbol;
    char *currency_symbol;
    char *mon_decimal_point;
    char *mon_thousands_sep;
    char *mon_grouping;
    char *positive_sign;
    char *negative_sign;
    /* The char members from here on hold small numbers, not text; ISO C uses CHAR_MAX in them for
       a value the locale leaves unspecified. */
    char int_frac_digits;
    char frac_digits;
    char p_cs_precedes;
    char p_sep_by_space;
    char n_cs_precedes;
    char n_sep_by_space;
    char p_sign_posn;
    char n_sign_posn;
};

__KELTO_BEGIN_DECLS
char *setlocale(int category, const char *name);
struct lconv *localeconv(void);
__KELTO_END_DECLS

#endif
