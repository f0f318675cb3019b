/* The basic types of the system under reserved names. The public headers
 * define the standard names from these, each once, so that any combination
 * of headers can be included in any order. Internal to the headers. */
#ifndef KELTO_TYPES_H
#define KELTO_TYPES_H

typedef __SIZE_TYPE__ __kelto_size_t;        /* 32-bit unsigned */
typedef __PTRDIFF_TYPE__ __kelto_ssize_t;    /* signed 32-bit transfer counts */
typedef long long __kelto_off_t;             /* signed 64-bit file offsets */
typedef long __kelto_time_t;                 /* signed 32-bit seconds since 1970 */
typedef unsigned long __kelto_clock_t;       /* microseconds, 32 bits */
typedef int __kelto_clockid_t;
typedef long __kelto_suseconds_t;
typedef unsigned long __kelto_useconds_t;
typedef int __kelto_pid_t;                   /* AmigaDOS process ids */
typedef unsigned int __kelto_uid_t;
typedef unsigned int __kelto_gid_t;
typedef unsigned int __kelto_id_t;
typedef unsigned int __kelto_mode_t;
typedef unsigned int __kelto_dev_t;
typedef unsigned int __kelto_ino_t;
typedef unsigned int __kelto_nlink_t;
typedef long __kelto_blksize_t;
typedef long __kelto_blkcnt_t;
typedef unsigned long long __kelto_fsblkcnt_t;
typedef unsigned long long __kelto_fsfilcnt_t;
typedef int __kelto_key_t;
typedef unsigned long __kelto_sigset_t;      /* bit n for signal n */
typedef unsigned int __kelto_socklen_t;
typedef unsigned char __kelto_sa_family_t;   /* one byte, after the length byte */
typedef __WINT_TYPE__ __kelto_wint_t;
typedef long long __kelto_quad_t;
typedef unsigned long long __kelto_u_quad_t;
typedef char *__kelto_caddr_t;
typedef struct __kelto_locale *__kelto_locale_t;

/* The multibyte conversion state: a count word (saved bytes, the shift
 * state or pending UTF-16 halves) and up to four saved bytes or one value.
 * All zero is the initial state. */
typedef struct {
    int count;
    union {
        unsigned char bytes[4];
        unsigned int value;
    };
} __kelto_mbstate_t;

#endif
