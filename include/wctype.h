/* Wide character classes and case mapping. */
#ifndef _WCTYPE_H
#define _WCTYPE_H

#include <kelto/cdefs.h>
#include <kelto/types.h>

#ifndef __KELTO_DEF_wint_t
#define __KELTO_DEF_wint_t
/* Classifies and maps wide characters, either through one function per class or through a
   descriptor looked up by name and passed to iswctype or towctrans. */
typedef __kelto_wint_t wint_t;
#endif
#ifndef WEOF
#define WEOF ((wint_t)-1)
#endif

/* Class descriptors 1 to 12 ("alnum" ... "xdigit"); mappings 1 "tolower",
 * 2 "toupper"; 0 is no class. */
typedef int wctype_t;
/* Both descriptor types are int, so the compiler won't catch a mix-up: 1 is "alnum" to iswctype
   but "tolower" to towctrans. */
typedef int wctrans_t;

__KELTO_BEGIN_DECLS
int iswalnum(wint_t c);
int iswalpha(wint_t c);
int iswblank(wint_t c);
int iswcntrl(wint_t c);
int iswdigit(wint_t c);
int iswgraph(wint_t c);
int iswlower(wint_t c);
int iswprint(wint_t c);
int iswpunct(wint_t c);
int iswspace(wint_t c);
int iswupper(wint_t c);
int iswxdigit(wint_t c);
wint_t towlower(wint_t c);
wint_t towupper(wint_t c);
wctype_t wctype(const char *name);
int iswctype(wint_t c, wctype_t desc);
wctrans_t wctrans(const char *name);
wint_t towctrans(wint_t c, wctrans_t desc);
__KELTO_END_DECLS

#endif
