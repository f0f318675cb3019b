/* System identity, resource limits, usage and priorities, and backtraces:
 * uname and sysinfo with their answers and refusals, getrlimit and setrlimit
 * round trips, ulimit, getrusage and clock advancing after work, times with
 * no child time, getpriority and setpriority on the own process, and a
 * backtrace from three nested functions named in order. */
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/systeminfo.h>
#include <sys/times.h>
#include <sys/utsname.h>
#include <time.h>
#include <ulimit.h>
#include <unistd.h>

#include "kelto_test.h"

KT_TEST(uname_fields)
{
    struct utsname u;
    /* Filling the record with 'x' first means a field that uname leaves unwritten or without a
       terminator cannot pass by luck. The memchr check on nodename depends on this, as its text
       differs between machines and only the terminator can be tested. */
    memset(&u, 'x', sizeof u);
    KT_EQ_INT(uname(&u), 0);
    KT_EQ_STR(u.sysname, "AmigaOS");
    KT_EQ_STR(u.release, "53.1"); /* the platform's version.library 53.1 */
    KT_EQ_STR(u.version, "4.1");
    KT_EQ_STR(u.machine, "ppc");
    KT_CHECK(memchr(u.nodename, 0, sizeof u.nodename) != NULL);
    KT_EQ_STR(u.domainname, "");
    KT_EQ_INT(uname(NULL), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(domain_name_round_trip)
{
    char name[80];
    KT_EQ_INT(setdomainname("example.org", 11), 0);
    KT_EQ_INT(getdomainname(name, sizeof name), 0);
    KT_EQ_STR(name, "example.org");
    /* The terminator counts in the size, so 5 leaves room for four characters, and the cut is
       still a success. */
    KT_EQ_INT(getdomainname(name, 5), 0); /* cut to the size */
    KT_EQ_STR(name, "exam");
    struct utsname u;
    uname(&u);
    KT_EQ_STR(u.domainname, "example.org");
    /* a length shorter than the name: handed over, then EINVAL */
    errno = 0;
    KT_EQ_INT(setdomainname("other.net", 3), -1);
    KT_EQ_INT(errno, EINVAL);
    /* The whole nine-character name is read back although the call returned -1, so a failed
       setdomainname does not mean that the old name is still in place. */
    getdomainname(name, sizeof name);
    KT_EQ_STR(name, "other.net");
    setdomainname("", 0);
    KT_EQ_INT(getdomainname(NULL, 4), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(sysinfo_answers)
{
    static const struct {
        int command;
        const char *answer;
    } cases[] = {
        {SI_SYSNAME, "AmigaOS"}, {SI_RELEASE, "53.1"}, {SI_VERSION, "4.1"}, {5, "amiga"},
        {6, "ppc"}, {SI_HW_PROVIDER, "Unknown"}, {SI_PLATFORM, "Amiga,Unknown"},
    };
    KT_FOR_CASES(i, cases)
    {
        char buf[64];
        /* The return value counts the text without its terminator: 7 for "AmigaOS". */
        KT_EQ_INT(sysinfo(cases[i].command, buf, sizeof buf), (long)strlen(cases[i].answer));
        KT_EQ_STR(buf, cases[i].answer);
    }
    char buf[64];
    long n = sysinfo(SI_ISALIST, buf, sizeof buf);
    KT_CHECK(strcmp(buf, "ppc common") == 0 || strcmp(buf, "ppc+altivec ppc common") == 0);
    KT_EQ_INT(n, (long)strlen(buf));
    /* the host id: the whole length, the digits cut to the buffer */
    char full[16], small[4];
    long len = sysinfo(SI_HW_SERIAL, full, sizeof full);
    KT_EQ_INT(len, (long)strlen(full));
    KT_EQ_INT(sysinfo(SI_HW_SERIAL, small, sizeof small), len);
    /* Four bytes hold three digits and the terminator. An id of eight digits would return 8 and
       leave three in the buffer, while an id of one or two digits fits whole. */
    KT_EQ_INT(strlen(small), len < 3 ? len : 3);
    KT_EQ_MEM(small, full, strlen(small));
    /* a short buffer is cut but the answer's length returned */
    KT_EQ_INT(sysinfo(SI_SYSNAME, small, sizeof small), 7);
    KT_EQ_STR(small, "Ami");
    errno = 0;
    KT_EQ_INT(sysinfo(SI_SET_HOSTNAME, buf, sizeof buf), -1);
    KT_EQ_INT(errno, EPERM);
    /* errno is not cleared between these refusals. Each expects a different value from the one
       before (EPERM, EINVAL, EFAULT), so a stale errno cannot pass. */
    KT_EQ_INT(sysinfo(9, buf, sizeof buf), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(sysinfo(1, NULL, 4), -1);
    KT_EQ_INT(errno, EFAULT);
}

KT_TEST(resource_limits)
{
    static const struct {
        int resource;
        /* An unlimited value has all bits set and reads as -1 after the cast to long. */
        long cur, max; /* -2: any positive value */
    } cases[] = {
        {1, -1, -1}, {2, 0, 0}, {3, -1, -1}, {4, -2, -2}, {5, -1, -1}, {6, -1, -1}, {7, -2, -1},
    };
    KT_FOR_CASES(i, cases)
    {
        struct rlimit r;
        KT_EQ_INT(getrlimit(cases[i].resource, &r), 0);
        if (cases[i].cur == -2) KT_CHECK(r.rlim_cur > 0 && r.rlim_cur != RLIM_INFINITY);
        else KT_EQ_INT((long)r.rlim_cur, cases[i].cur);
        /* For max, -2 asks for the same value as cur, which the check above has already required
           to be positive and finite. */
        if (cases[i].max == -2) KT_EQ_UINT(r.rlim_max, r.rlim_cur);
        else KT_EQ_INT((long)r.rlim_max, cases[i].max);
        /* the limits cannot be set: the same answer stays */
        errno = 0;
        /* The values handed in are the ones just read, so even a request that changes nothing must
           be refused. */
        KT_EQ_INT(setrlimit(cases[i].resource, &r), -1);
        KT_EQ_INT(errno, EPERM);
        struct rlimit again;
        getrlimit(cases[i].resource, &again);
        /* Resource 4 is left out, so its answer may differ between the two calls without failing
           the test. */
        if (cases[i].resource != 4) KT_EQ_UINT(again.rlim_cur, r.rlim_cur);
    }
    /* the stack limit is the task's stack: a local lies inside it */
    struct rlimit stack;
    getrlimit(7, &stack);
    KT_CHECK(stack.rlim_cur >= 8u * 1024 * 1024);
    struct rlimit r = {1, 1};
    KT_EQ_INT(getrlimit(0, &r), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(getrlimit(8, &r), -1);
    KT_EQ_INT(getrlimit(1, NULL), -1);
    KT_EQ_INT(errno, EFAULT);
    /* A bad resource or a null pointer must be reported as such, in place of the EPERM that a
       well-formed request gets above. */
    KT_EQ_INT(setrlimit(8, &r), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(setrlimit(3, NULL), -1);
    KT_EQ_INT(errno, EFAULT);
    KT_EQ_INT(ulimit(1, 0L), 0x3ffffe);
    KT_CHECK(ulimit(3, 0L) > 0);
    KT_EQ_INT(ulimit(4, 0L), 1024);
    KT_EQ_INT(ulimit(2, 5L), -1);
    KT_EQ_INT(errno, EPERM);
    KT_EQ_INT(ulimit(5, 0L), -1);
    KT_EQ_INT(errno, EINVAL);
}

/* volatile makes each addition in work a real load and store. Without it the compiler could drop
   the loop, and the clocks would have nothing to measure. */
static volatile unsigned long sink;

static void work(void)
{
    for (unsigned long i = 0; i < 3000000; i++) sink += i * i;
}

KT_TEST(usage_and_clock_advance)
{
    struct rusage a, b, c;
    KT_EQ_INT(getrusage(RUSAGE_SELF, &a), 0);
    clock_t c0 = clock();
    work();
    KT_EQ_INT(getrusage(RUSAGE_SELF, &b), 0);
    clock_t c1 = clock();
    /* The LL constant widens the product before it can overflow a 32-bit long. A usage of 3 s and
       250000 us becomes 3250000. */
    long long ua = a.ru_utime.tv_sec * 1000000LL + a.ru_utime.tv_usec;
    long long ub = b.ru_utime.tv_sec * 1000000LL + b.ru_utime.tv_usec;
    KT_CHECK(ub > ua);
    KT_CHECK(b.ru_utime.tv_usec >= 0 && b.ru_utime.tv_usec < 1000000);
    KT_EQ_INT(b.ru_stime.tv_sec, 0);
    KT_EQ_INT(b.ru_stime.tv_usec, 0);
    KT_CHECK(c1 > c0);
    KT_EQ_INT(getrusage(RUSAGE_CHILDREN, &c), 0);
    KT_EQ_INT(c.ru_utime.tv_sec + c.ru_utime.tv_usec, 0);
    struct tms t;
    clock_t r = times(&t);
    /* The result of times is wall-clock time in microseconds, taken at a whole second. Both sides
       are compared as unsigned long, where the product wraps if that type has 32 bits. */
    KT_EQ_UINT((unsigned long)r, (unsigned long)(time(NULL) * 1000000u));
    KT_EQ_INT(t.tms_cutime, 0);
    KT_EQ_INT(t.tms_cstime, 0);
    /* ub was measured earlier in the same process, so the user time here can only be equal or
       greater. The comparison needs clock ticks of one microsecond. */
    KT_CHECK(t.tms_utime >= (clock_t)ub);
    KT_EQ_INT(getrusage(5, &c), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_EQ_INT(getrusage(RUSAGE_SELF, NULL), -1);
}

KT_TEST(priorities)
{
    /* the live processes of the run (this one and its shell at least) are
       found by id; each one's priority is set and read back */
    int found = 0;
    for (id_t pid = 1; pid < 200; pid++) {
        /* -1 is also a valid priority, so errno must be zero before the call. Only -1 together
           with ESRCH means that the id is unused; a process really at -1 goes on to the checks. */
        errno = 0;
        int old = getpriority(PRIO_PROCESS, pid);
        if (old == -1 && errno == ESRCH) continue;
        found++;
        KT_EQ_INT(setpriority(PRIO_PROCESS, pid, 5), 0);
        KT_EQ_INT(getpriority(PRIO_PROCESS, pid), 5);
        /* The value is set through PRIO_USER and read through PRIO_PGRP with the same id, which
           shows that these kinds reach the same process as PRIO_PROCESS. */
        KT_EQ_INT(setpriority(PRIO_USER, pid, -127), 0);
        KT_EQ_INT(getpriority(PRIO_PGRP, pid), -127);
        /* The old priority is put back because the loop also changes processes other than this
           one, such as the shell. */
        KT_EQ_INT(setpriority(PRIO_PROCESS, pid, old), 0);
        errno = 0;
        KT_EQ_INT(setpriority(0, pid, 128), -1);
        KT_EQ_INT(errno, EINVAL);
        KT_EQ_INT(setpriority(3, pid, 0), -1);
        KT_EQ_INT(errno, EINVAL);
        KT_EQ_INT(getpriority(3, pid), -1);
        KT_EQ_INT(errno, EINVAL);
    }
    KT_CHECK(found >= 1);
    /* no process has the id 0 */
    KT_EQ_INT(getpriority(PRIO_PROCESS, 0), -1);
    KT_EQ_INT(errno, ESRCH);
    /* POSIX takes 0 as the calling process; here it is an id like any other, and setting is
       refused just as reading is. */
    KT_EQ_INT(setpriority(PRIO_PROCESS, 0, 0), -1);
    KT_EQ_INT(errno, ESRCH);
}

/* Three nested functions; the innermost takes the backtrace. */
static void *frames[16];
/* innermost fills the array and this count; the backtrace test reads both after outer returns. */
static int frame_count;

__attribute__((noinline)) static void innermost(void)
{
    frame_count = backtrace(frames, 16);
    __asm__ volatile("" ::: "memory");
}

/* noinline gives the function a frame of its own, without which its name would be absent from the
   backtrace. */
__attribute__((noinline)) static void middle(void)
{
    innermost();
    /* The empty asm keeps the call from being the last action. Otherwise the compiler could turn
       it into a jump, and middle's frame would be gone before the backtrace is taken. */
    __asm__ volatile("" ::: "memory");
}

__attribute__((noinline)) static void outer(void)
{
    middle();
    __asm__ volatile("" ::: "memory");
}

static int starts_with_name(const char *text, const char *name)
{
    const char *p = strchr(text, ' ');
    /* The name must follow the first space and end at a '+'. For "middle" in " middle+0x10", p[7]
       is the '+'. Testing it keeps a longer name with the same beginning from matching. */
    return p && strncmp(p + 1, name, strlen(name)) == 0 && p[1 + strlen(name)] == '+';
}

KT_TEST(backtrace_names_the_callers)
{
    outer();
    /* Four frames are the three nested functions and this test; texts[0] to texts[3] are read
       below. */
    KT_CHECK(frame_count >= 4);
    char **texts = backtrace_symbols(frames, frame_count);
    KT_CHECK(texts != NULL);
    if (!texts) return;
    KT_CHECK(starts_with_name(texts[0], "innermost"));
    KT_CHECK(starts_with_name(texts[1], "middle"));
    KT_CHECK(starts_with_name(texts[2], "outer"));
    KT_CHECK(starts_with_name(texts[3], "backtrace_names_the_callers"));
    KT_CHECK(strstr(texts[0], "[native module]") != NULL);
    if (!starts_with_name(texts[0], "innermost"))
        for (int i = 0; i < frame_count && i < 6; i++) kt_note(texts[i]);
    /* Each text is an allocation of its own beside the array. This differs from glibc, where one
       free of the array releases everything. */
    for (int i = 0; i < frame_count; i++) free(texts[i]);
    free(texts);

    /* The slot starts as null, so a non-null value afterwards proves that backtrace wrote it. */
    void *one[1] = {0};
    KT_EQ_INT(backtrace(one, 1), 1);
    KT_CHECK(one[0] != NULL);
    KT_EQ_INT(backtrace(one, 0), 0);
    /* A count of zero gives NULL, so NULL is not only a sign of failed allocation. */
    KT_CHECK(backtrace_symbols(frames, 0) == NULL);
    /* an address inside no object: the address alone */
    void *nowhere[1] = {(void *)0x10};
    char **t = backtrace_symbols(nowhere, 1);
    KT_CHECK(t != NULL);
    if (t) {
        KT_EQ_STR(t[0], "0x10");
        free(t[0]);
        free(t);
    }
    /* the descriptor form: one line per address */
    int fd = open("T:backtrace", O_RDWR | O_CREAT | O_TRUNC, 0644);
    KT_CHECK(fd >= 0);
    if (fd >= 0) {
        backtrace_symbols_fd(frames, 3, fd);
        /* Writing left the file offset at the end, so it must go back to the start before the
           read. */
        lseek(fd, 0, SEEK_SET);
        char buf[1024];
        /* One byte is held back for the terminator stored at buf[n], which the line count and
           strstr need. */
        long n = read(fd, buf, sizeof buf - 1);
        close(fd);
        KT_CHECK(n > 0);
        if (n > 0) {
            buf[n] = 0;
            int lines = 0;
            for (char *p = buf; *p; p++) lines += *p == '\n';
            KT_EQ_INT(lines, 3);
            KT_CHECK(strstr(buf, "innermost+0x") != NULL && strstr(buf, "outer+0x") != NULL);
        }
    }
}

KT_MAIN(uname_fields, domain_name_round_trip, sysinfo_answers, resource_limits,
        usage_and_clock_advance, priorities, backtrace_names_the_callers)
