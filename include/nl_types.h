/* Message catalogs (not available: catopen fails with ENOSYS). */
#ifndef _NL_TYPES_H
#define _NL_TYPES_H

#include <kelto/cdefs.h>

typedef int nl_item;
typedef void *nl_catd;

#define NL_SETD 1
#define NL_CAT_LOCALE 1

__KELTO_BEGIN_DECLS
nl_catd catopen(const char *name, int flag);
char *catgets(nl_catd catd, int set_id, int msg_id, const char *s);
int catclose(nl_catd catd);
__KELTO_END_DECLS

#endif
