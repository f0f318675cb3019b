/* Password hashing. */
#ifndef _CRYPT_H
#define _CRYPT_H

#include <kelto/cdefs.h>

/* The output buffer of crypt_r; nothing is kept in it between calls. */
struct crypt_data {
    char output[128];
};

__KELTO_BEGIN_DECLS
/* The hash in data, or the failure string "*" ("x" for a setting that
 * begins with '*'); never NULL. */
char *crypt_r(const char *key, const char *setting, struct crypt_data *data);
char *crypt(const char *key, const char *setting);
__KELTO_END_DECLS

#endif
