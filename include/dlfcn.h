/* Dynamic loading of shared objects. */
#ifndef _DLFCN_H
#define _DLFCN_H

#include <kelto/cdefs.h>

/* dlopen modes. RTLD_GLOBAL makes the object's symbols global; otherwise
 * RTLD_LAZY asks for lazy binding; RTLD_NOW and RTLD_LOCAL are the default. */
#define RTLD_LOCAL 0
#define RTLD_NOW 0x2
#define RTLD_LAZY 0x4
#define RTLD_GLOBAL 0x8

typedef struct {
    const char *dli_fname; /* file of the object that holds the address */
    void *dli_fbase;       /* its base address */
    const char *dli_sname; /* the nearest symbol */
    void *dli_saddr;       /* that symbol's address */
} Dl_info;

__KELTO_BEGIN_DECLS
void *dlopen(const char *path, int mode);
void *dlsym(void *__KELTO_RESTRICT handle, const char *__KELTO_RESTRICT name);
int dlclose(void *handle);
char *dlerror(void);
/* -1 when the address was described, 0 otherwise. */
int dladdr(const void *address, Dl_info *info);
__KELTO_END_DECLS

#endif
