/* envz vectors: argz vectors of name=value entries. */
#ifndef _ENVZ_H
#define _ENVZ_H

#include <kelto/cdefs.h>
#include <argz.h>

__KELTO_BEGIN_DECLS

char *envz_entry(const char *envz, size_t envz_len, const char *name);
/* Null means either no such entry or an entry without '='; envz_entry tells the two apart. */
char *envz_get(const char *envz, size_t envz_len, const char *name);
/* A null value stores the bare name without '=', the kind of entry envz_strip removes. */
error_t envz_add(char **envz, size_t *envz_len, const char *name, const char *value);
error_t envz_merge(char **envz, size_t *envz_len, const char *envz2, size_t envz2_len,
                   int override);
void envz_remove(char **envz, size_t *envz_len, const char *name);
void envz_strip(char **envz, size_t *envz_len);

__KELTO_END_DECLS

#endif
