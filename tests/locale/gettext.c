/* Message catalogs from GNU gettext's msgfmt on a host directory (see
 * run_gettext.sh): look-ups, contexts, plural forms of several languages,
 * the byte order of the file, categories, the language from LANG and
 * LANGUAGE, bindings and domains, damaged catalogs (never a crash: the
 * untranslated text), the plural expression's rules, and the X/Open
 * catalog calls. */
#include <errno.h>
#include <libintl.h>
#include <locale.h>
#include <nl_types.h>
#include <stdlib.h>
#include <string.h>

#include "kelto_test.h"

static const char one[] = "%d apple", many[] = "%d apples";

KT_TEST(without_catalogs)
{
    static const char hello[] = "Hello";
    unsetenv("LANG");
    unsetenv("LANGUAGE");
    KT_EQ_STR(textdomain(NULL), "messages");
    KT_EQ_PTR(gettext(hello), hello);
    KT_EQ_PTR(ngettext(one, many, 2), many);
    KT_EQ_PTR(ngettext(one, many, 1), one);
    KT_EQ_PTR(gettext(NULL), NULL);
    KT_EQ_PTR(bindtextdomain("shop", NULL), NULL);
}

KT_TEST(domains_and_bindings)
{
    char name[300];
    memset(name, 'd', sizeof name);
    name[254] = 0;
    KT_EQ_STR(textdomain(name), name);
    name[254] = 'd';
    name[255] = 0;
    errno = 0;
    KT_EQ_PTR(textdomain(name), NULL);
    KT_EQ_INT(errno, ENOMEM);
    KT_EQ_STR(textdomain("messages"), "messages");
    errno = 0;
    KT_EQ_PTR(bindtextdomain(NULL, "HOSTDIR:"), NULL);
    KT_EQ_INT(errno, EINVAL);
    name[255] = 'd';
    name[299] = 0;
    errno = 0;
    KT_EQ_PTR(bindtextdomain(name, "HOSTDIR:"), NULL);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_STR(bindtextdomain("shop", "HOSTDIR:nowhere"), "HOSTDIR:nowhere");
    KT_EQ_STR(bindtextdomain("shop", "HOSTDIR:"), "HOSTDIR:");
    KT_EQ_STR(bindtextdomain("shop", NULL), "HOSTDIR:");
    KT_EQ_STR(bindtextdomain("shop", "HOSTDIR:nowhere"), "HOSTDIR:nowhere");
    KT_EQ_STR(bindtextdomain("shop", "HOSTDIR:"), "HOSTDIR:"); /* the node again */
    KT_EQ_STR(bindtextdomain("shop", NULL), "HOSTDIR:");
    KT_EQ_PTR(bindtextdomain("other", NULL), NULL);
    errno = 0;
    KT_EQ_PTR(bind_textdomain_codeset("shop", "utf-8"), NULL);
    KT_EQ_INT(errno, 0);
    KT_EQ_PTR(bind_textdomain_codeset("shop", "ISO-8859-1"), NULL);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_PTR(bind_textdomain_codeset("shop", NULL), NULL);
}

KT_TEST(translations)
{
    setenv("LANG", "de", 1);
    KT_EQ_STR(dgettext("shop", "Hello"), "Hallo");
    KT_EQ_STR(textdomain("shop"), "shop");
    KT_EQ_STR(gettext("Goodbye"), "Auf Wiedersehen");
    static const char untranslated[] = "Only in English";
    KT_EQ_PTR(gettext(untranslated), untranslated);
    KT_EQ_STR(gettext("menu\004File"), "Datei"); /* a context */
    KT_EQ_STR(gettext("File"), "Feile");
    KT_EQ_STR(ngettext(one, many, 1), "%d Apfel");
    KT_EQ_STR(ngettext(one, many, 0), "%d \xC3\x84pfel");
    KT_EQ_STR(dngettext("shop", one, many, 5), "%d \xC3\x84pfel");
    KT_EQ_STR(dcngettext("shop", one, many, 1, LC_MESSAGES), "%d Apfel");
    /* The category names the directory. */
    KT_EQ_STR(dcgettext("shop", one, LC_TIME), "\xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94%d\xE5\x80\x8B");
    KT_EQ_PTR(dcgettext("shop", one, 12), one);
    KT_EQ_PTR(dcgettext("shop", one, -1), one);
    /* LANGUAGE when LANG is not set; "C" without either. */
    unsetenv("LANG");
    setenv("LANGUAGE", "de", 1);
    KT_EQ_STR(gettext("Hello"), "Hallo");
    unsetenv("LANGUAGE");
    static const char hello[] = "Hello";
    KT_EQ_PTR(gettext(hello), hello);
    /* A language that would lead out of the catalog directory. */
    setenv("LANG", "../HOSTDIR/de", 1);
    KT_EQ_PTR(gettext(hello), hello);
    setenv("LANG", "de/../de", 1);
    KT_EQ_PTR(gettext(hello), hello);
}

struct plural_case {
    const char *lang;
    unsigned long n;
    const char *want;
};

static const struct plural_case plurals[] = {
    {"ru", 1, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE"},
    {"ru", 21, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE"},
    {"ru", 3, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xB0"},
    {"ru", 22, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xB0"},
    {"ru", 11, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA"},
    {"ru", 14, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA"},
    {"ru", 100, "%d \xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA"},
    {"cs", 1, "%d jablko"},
    {"cs", 3, "%d jablka"},
    {"cs", 7, "%d jablek"},
    {"ja", 1, "\xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94%d\xE5\x80\x8B"},
    {"ja", 9, "\xE3\x82\x8A\xE3\x82\x93\xE3\x81\x94%d\xE5\x80\x8B"},
    {"fr", 1, "%d pomme"},
    {"fr", 0, "%d pommes"},
    {"fr", 2, "%d pommes"},
};

KT_TEST(plural_forms)
{
    KT_FOR_CASES(i, plurals) {
        setenv("LANG", plurals[i].lang, 1);
        KT_EQ_STR(ngettext(one, many, plurals[i].n), plurals[i].want);
    }
    /* The Russian catalog is in the other byte order. */
    setenv("LANG", "ru", 1);
    KT_EQ_STR(gettext("Hello"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
}

/* ngettext("x", "xs", n) in catalogs whose forms are "f0" to "f5". */
static const struct plural_case expressions[] = {
    {"e_sub", 1, "f3"},       /* 10-4-3 */
    {"e_orand", 1, "f1"},     /* 2||0&&0 */
    {"e_paren32", 2, "f2"},   /* 32 nested parentheses */
    {"e_paren33", 2, "xs"},   /* one too many */
    {"e_not97", 2, "f1"},
    {"e_not98", 2, "xs"},
    {"e_lazy", 0, "f0"},      /* 10/n is not evaluated for n 0 */
    {"e_lazy", 5, "f2"},
    {"e_mod", 7, "f1"},
    {"e_nested", 2, "f0"},
    {"e_nested", 3, "f1"},
    {"e_nested", 9, "f2"},
    {"e_prec", 1, "f4"},      /* 1+2*2-n */
    {"e_prec", 9, "xs"},      /* wraps around: not below nplurals */
    {"e_bar", 2, "xs"},       /* a single '|' */
    {"e_noend", 2, "xs"},     /* no ';' */
    {"pluralbig", 2, "xs"},   /* gives 2 with two forms */
    {"pluraldiv", 2, "xs"},   /* n/0 */
    {"pluraleq", 2, "xs"},    /* n =1 */
};

KT_TEST(plural_expressions)
{
    KT_FOR_CASES(i, expressions) {
        setenv("LANG", expressions[i].lang, 1);
        KT_EQ_STR(ngettext("x", "xs", expressions[i].n), expressions[i].want);
    }
    /* A catalog whose expression fails still translates single texts. */
    setenv("LANG", "pluraldiv", 1);
    KT_EQ_STR(gettext("Hello"), "Hallo");
}

KT_TEST(damaged_catalogs)
{
    static const char *const damaged[] = {"badmagic", "truncated", "empty", "hugecount",
                                          "keysout", "oddoffset", "stringout", "nonul", "absent"};
    static const char hello[] = "Hello";
    KT_FOR_CASES(i, damaged) {
        setenv("LANG", damaged[i], 1);
        KT_EQ_PTR(gettext(hello), hello);
        KT_EQ_PTR(ngettext(one, many, 3), many);
        KT_EQ_PTR(gettext(hello), hello); /* tried again, refused again */
    }
    /* A header out of the file: the entries still count, with the default
       plural rule. */
    setenv("LANG", "headerout", 1);
    KT_EQ_STR(gettext(hello), "Hallo");
    KT_EQ_STR(ngettext(one, many, 2), "%d \xC3\x84pfel");
}

KT_TEST(xopen_catalogs)
{
    errno = 0;
    nl_catd cd = catopen("shop", 0);
    KT_EQ_PTR(cd, (nl_catd)-1);
    KT_EQ_INT(errno, ENOSYS);
    static const char fallback[] = "default text";
    KT_EQ_PTR(catgets(cd, 1, 1, fallback), fallback);
    KT_EQ_INT(catclose(cd), -1);
}

KT_MAIN(without_catalogs, domains_and_bindings, translations, plural_forms, plural_expressions,
        damaged_catalogs, xopen_catalogs)
