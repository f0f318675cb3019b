/* argz vectors: NUL-separated strings in one buffer. */
#ifndef _ARGZ_H
#define _ARGZ_H

#include <kelto/cdefs.h>
#define __need_size_t
#include <stddef.h>

#ifndef __KELTO_DEF_error_t
#define __KELTO_DEF_error_t
/* The macro above is shared, so whichever header defines it first supplies error_t. A value is 0
   or an error number. */
typedef int error_t;
#endif

__KELTO_BEGIN_DECLS

error_t argz_create(char *const argv[], char **argz, size_t *argz_len);
error_t argz_create_sep(const char *string, int sep, char **argz, size_t *argz_len);
size_t argz_count(const char *argz, size_t argz_len);
/* argv needs argz_count + 1 slots, because a null pointer follows the last entry. */
void argz_extract(const char *argz, size_t argz_len, char **argv);
/* Overwrites the separating NULs in place: "a\0b\0" with ',' becomes "a,b\0", after which the
   buffer counts as one entry. */
void argz_stringify(char *argz, size_t argz_len, int sep);
/* The buffer may be reallocated, so earlier pointers into it become stale. */
error_t argz_add(char **argz, size_t *argz_len, const char *str);
error_t argz_add_sep(char **argz, size_t *argz_len, const char *str, int sep);
error_t argz_append(char **argz, size_t *argz_len, const char *buf, size_t buf_len);
error_t argz_delete(char **argz, size_t *argz_len, char *entry);
error_t argz_insert(char **argz, size_t *argz_len, char *before, const char *entry);
char *argz_next(const char *argz, size_t argz_len, const char *entry);
error_t argz_replace(char **argz, size_t *argz_len, const char *str, const char *with,
                     unsigned int *replace_count);

__KELTO_END_DECLS

#endif
