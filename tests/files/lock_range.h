/* A struct flock for a range from the start of the file, as the record-lock
 * tests request it. */
#pragma once

#include <fcntl.h>
#include <string.h>

inline struct flock range(short type, off_t start, off_t length)
{
    struct flock l;
    memset(&l, 0, sizeof l);
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    return l;
}
