/* Language information. */
#ifndef _LANGINFO_H
#define _LANGINFO_H

#include <kelto/cdefs.h>
#include <nl_types.h>

#define AM_STR 41
#define PM_STR 42
#define CODESET 1000
#define D_T_FMT 1001
#define D_FMT 1002
#define T_FMT 1003
#define RADIXCHAR 1050
#define THOUSEP 1051

__KELTO_BEGIN_DECLS
/* Items without an answer give "". */
char *nl_langinfo(nl_item item);
__KELTO_END_DECLS

#endif
