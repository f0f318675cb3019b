/* Message catalogs in the .mo format. */
#ifndef _LIBINTL_H
#define _LIBINTL_H

#include <kelto/cdefs.h>

__KELTO_BEGIN_DECLS
char *gettext(const char *msgid);
char *dgettext(const char *domain, const char *msgid);
char *dcgettext(const char *domain, const char *msgid, int category);
char *ngettext(const char *msgid1, const char *msgid2, unsigned long n);
char *dngettext(const char *domain, const char *msgid1, const char *msgid2, unsigned long n);
char *dcngettext(const char *domain, const char *msgid1, const char *msgid2, unsigned long n,
                 int category);
char *textdomain(const char *name);
char *bindtextdomain(const char *domain, const char *dir);
/* Only "UTF-8" is accepted; the result is always NULL. */
char *bind_textdomain_codeset(const char *domain, const char *codeset);
__KELTO_END_DECLS

#endif
