/* Delays on the program's timer: sleep, usleep, nanosleep and
 * clock_nanosleep wait at least the time asked, refuse bad requests, and
 * answer the break signals of the sleeping task: Ctrl-C ends a delay early
 * and stays pending for the next break check, Ctrl-E (the default action of
 * SIGALRM) ends it with 4. pause wakes on the default SIGALRM. */
#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "kelto_test.h"
#include "../../platform/include/os/exec.h"

extern "C" ExecIFace *__sdk_IExec;

namespace {

long long now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void arm_once_us(long us)
{
    struct itimerval v = {{0, 0}, {0, us}};
    setitimer(ITIMER_REAL, &v, NULL);
}

void unblock_alarm()
{
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &s, NULL);
}

// Waits until the timer process has gone, so that a test leaves none behind.
void wait_timer_gone()
{
    for (int i = 0; i < 100 && __sdk_IExec->FindTask(__sdk_IExec, "ITIMER_TASK"); i++)
        usleep(10000);
}

} // namespace

KT_TEST(delays_last_at_least_the_time_asked)
{
    long long t0 = now_us();
    KT_EQ_INT(usleep(30000), 0);
    long long t1 = now_us();
    KT_CHECK(t1 - t0 >= 30000);

    struct timespec req = {0, 40000000};
    struct timespec rem = {123, 456};
    KT_EQ_INT(nanosleep(&req, &rem), 0);
    long long t2 = now_us();
    KT_CHECK(t2 - t1 >= 40000);
    KT_EQ_INT(rem.tv_sec, 123); /* the remainder is not written */
    KT_EQ_INT(rem.tv_nsec, 456);

    /* microseconds past one second are a delay of more than a second */
    t0 = now_us();
    KT_EQ_INT(usleep(1020000), 0);
    KT_CHECK(now_us() - t0 >= 1020000);

    t0 = now_us();
    KT_EQ_INT(sleep(0), 0);
    KT_CHECK(now_us() - t0 < 1000000);
    KT_EQ_INT(sleep(1), 0);
    KT_CHECK(now_us() - t0 >= 1000000);
}

KT_TEST(clock_nanosleep_relative_and_absolute)
{
    long long t0 = now_us();
    struct timespec req = {0, 30000000};
    KT_EQ_INT(clock_nanosleep(CLOCK_MONOTONIC, 0, &req, NULL), 0);
    KT_CHECK(now_us() - t0 >= 30000);

    /* an absolute deadline on either clock */
    static const clockid_t ids[] = {CLOCK_MONOTONIC, CLOCK_REALTIME};
    KT_FOR_CASES(i, ids)
    {
        struct timespec start, deadline, end;
        clock_gettime(ids[i], &start);
        deadline = start;
        deadline.tv_nsec += 60000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_nsec -= 1000000000;
            deadline.tv_sec += 1;
        }
        KT_EQ_INT(clock_nanosleep(ids[i], TIMER_ABSTIME, &deadline, NULL), 0);
        clock_gettime(ids[i], &end);
        KT_CHECK(end.tv_sec > deadline.tv_sec ||
                 (end.tv_sec == deadline.tv_sec && end.tv_nsec >= deadline.tv_nsec));
    }

    /* a deadline that has passed, or is the present, returns at once */
    struct timespec past;
    clock_gettime(CLOCK_MONOTONIC, &past);
    past.tv_sec -= 5;
    t0 = now_us();
    KT_EQ_INT(clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &past, NULL), 0);
    struct timespec present;
    clock_gettime(CLOCK_MONOTONIC, &present);
    KT_EQ_INT(clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &present, NULL), 0);
    KT_CHECK(now_us() - t0 < 1000000); /* not the five seconds of the past deadline */
}

KT_TEST(bad_requests)
{
    static const struct {
        clockid_t clock;
        int flags;
        long sec, nsec;
        int null_request;
    } cases[] = {
        {CLOCK_MONOTONIC, 0, 0, 1000000000, 0},
        {CLOCK_MONOTONIC, 0, 0, -1, 0},
        {CLOCK_MONOTONIC, 0, -1, 0, 0},
        {CLOCK_REALTIME, TIMER_ABSTIME, 0, 1000000000, 0},
        {2, 0, 0, 1000, 0},
        {4, 0, 0, 1000, 0},
        {-1, 0, 0, 1000, 0},
        {CLOCK_MONOTONIC, 2, 0, 1000, 0},
        {CLOCK_MONOTONIC, 3, 0, 1000, 0},
        {CLOCK_MONOTONIC, 0, 0, 0, 1},
    };
    long long t0 = now_us();
    KT_FOR_CASES(i, cases)
    {
        struct timespec req = {cases[i].sec, cases[i].nsec};
        errno = 0;
        KT_EQ_INT(clock_nanosleep(cases[i].clock, cases[i].flags,
                                  cases[i].null_request ? NULL : &req, NULL),
                  -1);
        KT_EQ_INT(errno, EINVAL);
    }
    /* nanosleep refuses what would be a delay of many years */
    static const struct timespec bad[] = {{0, 1000000000}, {0, -5}, {-1, 0}};
    KT_FOR_CASES(i, bad)
    {
        errno = 0;
        KT_EQ_INT(nanosleep(&bad[i], NULL), -1);
        KT_EQ_INT(errno, EINVAL);
    }
    errno = 0;
    KT_EQ_INT(nanosleep(NULL, NULL), -1);
    KT_EQ_INT(errno, EINVAL);
    KT_CHECK(now_us() - t0 < 1000000); /* refused without sleeping */
}

namespace {

Task *main_task;
volatile int sigint_seen;

void send_break(int)
{
    __sdk_IExec->Signal(__sdk_IExec, main_task, SIGBREAKF_CTRL_C);
}

void on_sigint(int sig)
{
    sigint_seen = sig;
}

} // namespace

KT_TEST(ctrl_c_ends_a_delay_and_stays_pending)
{
    main_task = __sdk_IExec->FindTask(__sdk_IExec, NULL);
    /* the SIGALRM handler runs on the timer process and sends the break */
    signal(SIGALRM, send_break);
    long long t0 = now_us();
    arm_once_us(50000);
    KT_EQ_INT(usleep(3000000), 0);
    long long took = now_us() - t0;
    KT_CHECK(took >= 45000 && took < 1500000);
    KT_CHECK((__sdk_IExec->SetSignal(__sdk_IExec, 0, 0) & SIGBREAKF_CTRL_C) != 0);

    /* the next delay's break check raises SIGINT */
    signal(SIGINT, on_sigint);
    sigint_seen = 0;
    KT_EQ_INT(usleep(1000), 0);
    KT_EQ_INT(sigint_seen, SIGINT);
    KT_EQ_UINT(__sdk_IExec->SetSignal(__sdk_IExec, 0, 0) & SIGBREAKF_CTRL_C, 0);
    signal(SIGINT, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    wait_timer_gone();
}

KT_TEST(ctrl_e_ends_a_delay_with_4)
{
    /* SIGALRM at its default action wakes the program with Ctrl-E */
    signal(SIGALRM, SIG_DFL);
    long long t0 = now_us();
    arm_once_us(50000);
    KT_EQ_INT(usleep(3000000), 4);
    long long took = now_us() - t0;
    KT_CHECK(took >= 45000 && took < 1500000);
    /* Ctrl-E was taken by the delay */
    KT_EQ_UINT(__sdk_IExec->SetSignal(__sdk_IExec, 0, 0) & SIGBREAKF_CTRL_E, 0);

    struct timespec req = {3, 0};
    unblock_alarm(); /* the default action blocked SIGALRM */
    wait_timer_gone();
    t0 = now_us();
    arm_once_us(50000);
    KT_EQ_INT(nanosleep(&req, NULL), 4);
    KT_CHECK(now_us() - t0 < 1500000);
    unblock_alarm();
    wait_timer_gone();
}

KT_TEST(pause_wakes_on_default_sigalrm)
{
    signal(SIGALRM, SIG_DFL);
    long long t0 = now_us();
    arm_once_us(60000);
    errno = 0;
    KT_EQ_INT(pause(), -1);
    KT_EQ_INT(errno, EINTR);
    long long took = now_us() - t0;
    KT_CHECK(took >= 55000 && took < 1500000);
    unblock_alarm();
    wait_timer_gone();
}

KT_MAIN(delays_last_at_least_the_time_asked, clock_nanosleep_relative_and_absolute, bad_requests,
        ctrl_c_ends_a_delay_and_stays_pending, ctrl_e_ends_a_delay_with_4,
        pause_wakes_on_default_sigalrm)
