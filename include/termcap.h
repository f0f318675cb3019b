/* Terminal capabilities. */
#ifndef _TERMCAP_H
#define _TERMCAP_H

#include <kelto/cdefs.h>

__KELTO_BEGIN_DECLS

/* 1 when the terminal's entry was found, -1 otherwise. */
int tgetent(char *bp, const char *name);
int tgetnum(const char *id);
int tgetflag(const char *id);
char *tgetstr(const char *id, char **area);
int tputs(const char *str, int affcnt, int (*putc_fn)(int));
char *tparam(const char *string, char *outstring, int len, int arg0, int arg1, int arg2,
             int arg3);
char *tgoto(const char *cm, int hpos, int vpos);

/* The program's termcap variables: the pad character, the output speed
 * code, and the cursor-up and backspace strings used by tgoto. */
char *__termcap_pc_ptr(void);
short *__termcap_ospeed_ptr(void);
char **__termcap_up_ptr(void);
char **__termcap_bc_ptr(void);
#define PC (*__termcap_pc_ptr())
#define ospeed (*__termcap_ospeed_ptr())
#define UP (*__termcap_up_ptr())
#define BC (*__termcap_bc_ptr())

__KELTO_END_DECLS

#endif
