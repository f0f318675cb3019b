/* Character classes of the C locale. The class functions return the class
 * bits of the character (non-zero when it belongs to the class). */
#ifndef _CTYPE_H
#define _CTYPE_H

#include <kelto/cdefs.h>

__KELTO_BEGIN_DECLS

int isalnum(int c);
int isalpha(int c);
int iscntrl(int c);
int isdigit(int c);
int isgraph(int c);
int islower(int c);
int isprint(int c);
int ispunct(int c);
int isspace(int c);
int isupper(int c);
int isxdigit(int c);
int isblank(int c);
int isascii(int c);
int toascii(int c);
int tolower(int c);
int toupper(int c);

__KELTO_END_DECLS

#endif
