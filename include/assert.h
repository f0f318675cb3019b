/* Diagnostics. This header may be included again with NDEBUG changed. */
#include <kelto/cdefs.h>

#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#define assert(e) ((e) ? (void)0 : __assert(__FILE__, __LINE__, #e))
#endif

#ifndef _ASSERT_H
#define _ASSERT_H

#if !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L && \
    __STDC_VERSION__ < 202311L
#define static_assert _Static_assert
#endif

__KELTO_BEGIN_DECLS
/* Reports a failed assertion and ends the program (it returns only after a
 * Workbench requester or while another assertion report is in progress). */
void __assert(const char *file, int line, const char *condition);
__KELTO_END_DECLS

#endif
