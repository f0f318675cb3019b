/* Memory allocation, with the aligned allocator memalign. */
#ifndef _MALLOC_H
#define _MALLOC_H

#include <kelto/cdefs.h>
#include <stdlib.h>

__KELTO_BEGIN_DECLS
void *memalign(size_t alignment, size_t size);
__KELTO_END_DECLS

#endif
