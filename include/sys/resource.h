/* Resource limits, usage and priorities. */
#ifndef _SYS_RESOURCE_H
#define _SYS_RESOURCE_H

#include <kelto/cdefs.h>
#include <sys/types.h>
#include <kelto/time_types.h>

typedef unsigned long rlim_t;
#define RLIM_INFINITY ((rlim_t)-1)
#define RLIM_SAVED_MAX RLIM_INFINITY
#define RLIM_SAVED_CUR RLIM_INFINITY

/* Resources. CPU, FSIZE, NOFILE and NPROC are unlimited; CORE is 0; DATA
 * is the free memory; STACK the caller's stack size. */
#define RLIMIT_CPU 1
#define RLIMIT_CORE 2
#define RLIMIT_FSIZE 3
#define RLIMIT_DATA 4
#define RLIMIT_AS RLIMIT_DATA
#define RLIMIT_NOFILE 5
#define RLIMIT_NPROC 6
#define RLIMIT_STACK 7
#define RLIM_NLIMITS 8

struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};

#define RUSAGE_SELF 0
#define RUSAGE_CHILDREN (-1)

struct rusage {
    struct timeval ru_utime;
    struct timeval ru_stime;
    long ru_maxrss;
    long ru_ixrss;
    long ru_idrss;
    long ru_isrss;
    long ru_minflt;
    long ru_majflt;
    long ru_nswap;
    long ru_inblock;
    long ru_oublock;
    long ru_msgsnd;
    long ru_msgrcv;
    long ru_nsignals;
    long ru_nvcsw;
    long ru_nivcsw;
};

/* Priorities are exec task priorities, -127 to 127; which is not used. */
#define PRIO_PROCESS 0
#define PRIO_PGRP 1
#define PRIO_USER 2
#define PRIO_MIN (-127)
#define PRIO_MAX 127

__KELTO_BEGIN_DECLS
int getrlimit(int resource, struct rlimit *rlim);
int setrlimit(int resource, const struct rlimit *rlim);
int getrusage(int who, struct rusage *usage);
int getpriority(int which, id_t who);
int setpriority(int which, id_t who, int priority);
__KELTO_END_DECLS

#endif
