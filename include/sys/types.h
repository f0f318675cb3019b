/* The system's basic data types. */
#ifndef _SYS_TYPES_H
#define _SYS_TYPES_H

#include <kelto/types.h>
#define __need_size_t
#define __need_NULL
#include <stddef.h>

#ifndef __KELTO_DEF_ssize_t
#define __KELTO_DEF_ssize_t
/* Gives the basic system types their public names as aliases of the __kelto_ types. A name that
   other headers may define too sits behind a __KELTO_DEF_ guard: the first header to reach it
   defines it and later ones skip it, as time.h does for clock_t. The unsigned short forms further
   down have no such guard and rely on this header's include guard alone. sys/select.h comes last,
   when the types above already exist. */
typedef __kelto_ssize_t ssize_t;
#endif
#ifndef __KELTO_DEF_off_t
#define __KELTO_DEF_off_t
typedef __kelto_off_t off_t;
/* The same type as off_t, so lseek and lseek64 take equal ranges. It shares the off_t guard: a
   header that sets that guard must define both names. */
typedef __kelto_off_t off64_t;
#endif
#ifndef __KELTO_DEF_time_t
#define __KELTO_DEF_time_t
typedef __kelto_time_t time_t;
#endif
#ifndef __KELTO_DEF_clock_t
#define __KELTO_DEF_clock_t
typedef __kelto_clock_t clock_t;
#endif
#ifndef __KELTO_DEF_clockid_t
#define __KELTO_DEF_clockid_t
typedef __kelto_clockid_t clockid_t;
#endif
#ifndef __KELTO_DEF_suseconds_t
#define __KELTO_DEF_suseconds_t
typedef __kelto_suseconds_t suseconds_t;
#endif
#ifndef __KELTO_DEF_useconds_t
#define __KELTO_DEF_useconds_t
typedef __kelto_useconds_t useconds_t;
#endif
#ifndef __KELTO_DEF_pid_t
#define __KELTO_DEF_pid_t
typedef __kelto_pid_t pid_t;
#endif
#ifndef __KELTO_DEF_uid_t
#define __KELTO_DEF_uid_t
typedef __kelto_uid_t uid_t;
#endif
#ifndef __KELTO_DEF_gid_t
#define __KELTO_DEF_gid_t
typedef __kelto_gid_t gid_t;
#endif
#ifndef __KELTO_DEF_id_t
#define __KELTO_DEF_id_t
typedef __kelto_id_t id_t;
#endif
#ifndef __KELTO_DEF_mode_t
#define __KELTO_DEF_mode_t
typedef __kelto_mode_t mode_t;
#endif
#ifndef __KELTO_DEF_dev_t
#define __KELTO_DEF_dev_t
typedef __kelto_dev_t dev_t;
#endif
#ifndef __KELTO_DEF_ino_t
#define __KELTO_DEF_ino_t
typedef __kelto_ino_t ino_t;
#endif
#ifndef __KELTO_DEF_nlink_t
#define __KELTO_DEF_nlink_t
typedef __kelto_nlink_t nlink_t;
#endif
#ifndef __KELTO_DEF_blksize_t
#define __KELTO_DEF_blksize_t
typedef __kelto_blksize_t blksize_t;
/* Covered by the blksize_t guard, so the two names must be defined together. */
typedef __kelto_blkcnt_t blkcnt_t;
#endif
#ifndef __KELTO_DEF_fsblkcnt_t
#define __KELTO_DEF_fsblkcnt_t
typedef __kelto_fsblkcnt_t fsblkcnt_t;
typedef __kelto_fsfilcnt_t fsfilcnt_t;
#endif
#ifndef __KELTO_DEF_key_t
#define __KELTO_DEF_key_t
typedef __kelto_key_t key_t;
#endif
#ifndef __KELTO_DEF_quad_t
#define __KELTO_DEF_quad_t
typedef __kelto_quad_t quad_t;
typedef __kelto_u_quad_t u_quad_t;
#endif
#ifndef __KELTO_DEF_caddr_t
#define __KELTO_DEF_caddr_t
typedef __kelto_caddr_t caddr_t;
#endif

typedef long daddr_t;
typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef unsigned long u_long;
typedef unsigned short ushort;
typedef unsigned int uint;
typedef unsigned long ulong;

#include <stdint.h>
/* Built on the compiler's own exact-width types, so the widths hold whatever the size of int or
   long. */
typedef __UINT8_TYPE__ u_int8_t;
typedef __UINT16_TYPE__ u_int16_t;
typedef __UINT32_TYPE__ u_int32_t;
typedef __UINT64_TYPE__ u_int64_t;

/* Descriptor sets (fd_set and the FD_ macros) come with the select call. */
#include <sys/select.h>

#endif
