/* Sizes of the integer types and limits of the system. */
#ifndef _KELTO_LIMITS_H
#define _KELTO_LIMITS_H

/* Defines the integer ranges of a target with 32-bit int and long and 64-bit long long, then the
   system's own limits and the portable minimums named by POSIX. They are plain constants, usable
   in #if and as array sizes. */
#define CHAR_BIT 8
#define SCHAR_MIN (-128)
#define SCHAR_MAX 127
#define UCHAR_MAX 255
#ifdef __CHAR_UNSIGNED__
/* Plain char follows the compiler's setting: 0 to 255 when it is unsigned, otherwise -128 to 127. */
#define CHAR_MIN 0
#define CHAR_MAX UCHAR_MAX
#else
#define CHAR_MIN SCHAR_MIN
#define CHAR_MAX SCHAR_MAX
#endif
#define SHRT_MIN (-32767 - 1)
#define SHRT_MAX 32767
#define USHRT_MAX 65535
/* Written as a subtraction because C has no negative literals: 2147483648 does not fit an int, so
   -2147483648 would have another type. */
#define INT_MIN (-2147483647 - 1)
#define INT_MAX 2147483647
#define UINT_MAX 4294967295U
#define LONG_MIN (-2147483647L - 1L)
#define LONG_MAX 2147483647L
#define ULONG_MAX 4294967295UL
#define LLONG_MIN (-9223372036854775807LL - 1LL)
#define LLONG_MAX 9223372036854775807LL
#define ULLONG_MAX 18446744073709551615ULL
#define LONG_LONG_MIN LLONG_MIN
#define LONG_LONG_MAX LLONG_MAX
#define ULONG_LONG_MAX ULLONG_MAX
#define QUAD_MIN LLONG_MIN
#define QUAD_MAX LLONG_MAX
#define UQUAD_MAX ULLONG_MAX

#define CHAR_WIDTH 8
#define SCHAR_WIDTH 8
#define UCHAR_WIDTH 8
#define SHRT_WIDTH 16
#define USHRT_WIDTH 16
#define INT_WIDTH 32
#define UINT_WIDTH 32
#define LONG_WIDTH 32
#define ULONG_WIDTH 32
#define LLONG_WIDTH 64
#define ULLONG_WIDTH 64

/* The longest multibyte character of any supported character set (the JIS
 * escapes take 8 bytes). */
#define MB_LEN_MAX 8

#define SSIZE_MAX 2147483647
#define SIZE_T_MAX 4294967295U

/* Path names are translated into 1,024-byte records. */
#define PATH_MAX 1024
#define NAME_MAX 255
#define MAXPATHLEN PATH_MAX
/* Fixed limits (sysconf and pathconf give the same values). */
#define ARG_MAX 65536
#define OPEN_MAX 64
#define TZNAME_MAX 6
#define HOST_NAME_MAX 64
#define PIPE_BUF 512
#define TTY_NAME_MAX 12
#define IOV_MAX 1024
#define NL_ARGMAX 9

/* Portable minimums, not this system's values: OPEN_MAX, for instance, is 64 here, while a
   portable program may count on 20. */
#define _POSIX_ARG_MAX 4096
#define _POSIX_CHILD_MAX 25
#define _POSIX_LINK_MAX 8
#define _POSIX_MAX_CANON 255
#define _POSIX_MAX_INPUT 255
#define _POSIX_NAME_MAX 14
#define _POSIX_NGROUPS_MAX 8
#define _POSIX_OPEN_MAX 20
#define _POSIX_PATH_MAX 256
#define _POSIX_PIPE_BUF 512
#define _POSIX_SSIZE_MAX 32767
#define _POSIX_STREAM_MAX 8
#define _POSIX_TZNAME_MAX 6
#define _POSIX_HOST_NAME_MAX 255
#define _POSIX_LOGIN_NAME_MAX 9
#define _POSIX_TTY_NAME_MAX 9
#define _POSIX2_LINE_MAX 2048
#define _POSIX2_RE_DUP_MAX 255
#define _XOPEN_IOV_MAX 16
#define _XOPEN_NAME_MAX 255
#define _XOPEN_PATH_MAX 1024

#endif
