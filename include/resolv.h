/* The DNS resolver. */
#ifndef _RESOLV_H
#define _RESOLV_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <netinet/in.h>
#include <arpa/nameser.h>

/* The program's resolver state: 512 bytes that belong to the program (the
 * library keeps its configuration elsewhere). */
struct __res_state {
    unsigned char __opaque[512];
};
/* A pointer type, unlike the struct tag. A function shares the tag's name, so C++ code must write
   "struct __res_state" to mean the type. */
typedef struct __res_state *res_state;

__KELTO_BEGIN_DECLS
struct __res_state *__res_state(void);
#define _res (*__res_state())

int res_init(void);
int res_query(const char *name, int rr_class, int type, unsigned char *answer, int anslen);
int res_search(const char *name, int rr_class, int type, unsigned char *answer, int anslen);
int res_querydomain(const char *name, const char *domain, int rr_class, int type,
                    unsigned char *answer, int anslen);
int res_mkquery(int op, const char *dname, int rr_class, int type, const unsigned char *data,
                int datalen, const unsigned char *newrr, unsigned char *buf, int buflen);
int res_send(const unsigned char *msg, int msglen, unsigned char *answer, int anslen);
/* dnptrs lists names already in the message that can be pointed back to; its first entry is the
   message start and NULL ends it. */
int dn_comp(const char *src, unsigned char *dst, int space, unsigned char **dnptrs,
            unsigned char **lastdnptr);
/* Returns the bytes the name occupies at src, not the expanded length: a name that is just a
   compression pointer gives 2, however long its text. */
int dn_expand(const unsigned char *msg, const unsigned char *eom, const unsigned char *src,
              char *dst, int space);
int dn_skipname(const unsigned char *src, const unsigned char *eom);
__KELTO_END_DECLS

#endif
