/* Call-stack backtraces. */
#ifndef _EXECINFO_H
#define _EXECINFO_H

#include <kelto/cdefs.h>

__KELTO_BEGIN_DECLS
int backtrace(void **addresses, int size);
/* Free only the returned array; the strings share its allocation. */
char **backtrace_symbols(void *const *addresses, int count);
void backtrace_symbols_fd(void *const *addresses, int count, int fd);
__KELTO_END_DECLS

#endif
