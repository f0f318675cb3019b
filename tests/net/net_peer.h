/* Peer programs for the socket tests: the test program starts a copy of
 * itself (argv[0]) in the background with a role and arguments, so that
 * two programs with their own descriptor tables talk over the network. */
#pragma once

#include <stdint.h>
#include <string.h>

#include "../files/worker.h"

namespace peer {

inline DosIFace *dos() { return worker::dos(); }

inline const char *self_path;

/* Runs `self_path args` in the background; false when it could not start. */
inline bool start(const char *args)
{
    char command[512];
    size_t n = 0;
    command[n++] = '"';
    for (const char *p = self_path; *p && n < 400; p++) command[n++] = *p;
    command[n++] = '"';
    command[n++] = ' ';
    for (const char *p = args; *p && n < sizeof command - 1; p++) command[n++] = *p;
    command[n] = 0;
    BPTR in = dos()->Open(dos(), "NIL:", MODE_OLDFILE);
    BPTR out = dos()->Open(dos(), "NIL:", MODE_NEWFILE);
    int32 r = dos()->SystemTags(dos(), command, SYS_Input, in, SYS_Output, out, SYS_Asynch, 1,
                                TAG_DONE);
    return r == 0;
}

inline void delay(uint32 ticks) { dos()->Delay(dos(), ticks); }

/* Writes a decimal number after a text. */
inline void append_number(char *text, unsigned long v)
{
    char digits[16];
    int n = 0;
    do digits[n++] = (char)('0' + v % 10);
    while (v /= 10);
    size_t len = strlen(text);
    while (n) text[len++] = digits[--n];
    text[len] = 0;
}

inline unsigned long parse_number(const char *s)
{
    unsigned long v = 0;
    while (*s >= '0' && *s <= '9') v = v * 10 + (unsigned long)(*s++ - '0');
    return v;
}

} // namespace peer
